// An orthonormal basis of the plane perpendicular to a unit vector, built without branches
// on the vector's direction, so that it turns smoothly with the vector.
#pragma once

#include <cmath>
#include <utility>

#include "cgmath/Vector3.h"

namespace tools {

/// Two unit vectors b1, b2 perpendicular to the unit `n` and to each other, with b1 × b2 = n.
/// Only the sign of n.z is read (−0 counts as negative).
[[nodiscard]] inline std::pair<cgmath::Vector3<double>, cgmath::Vector3<double>> PlaneBasis(
    const cgmath::Vector3<double>& n) {
  const double s = std::copysign(1.0, n.z);
  const double a = -1.0 / (s + n.z);
  const double b = n.x * n.y * a;
  return {{1.0 + s * n.x * n.x * a, s * b, -s * n.x}, {b, s + n.y * n.y * a, -n.y}};
}

}  // namespace tools
