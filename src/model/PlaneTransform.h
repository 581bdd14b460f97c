// Carrying a plane (a point and a unit normal) through an affine transformation.
#pragma once

#include <optional>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"

namespace model {

/// The point transformed and the normal carried by the inverse transpose of the linear part,
/// normalised. Empty for a singular linear part, a non-finite result, or a normal that does
/// not come out unit length within 1e-9 (squared).
[[nodiscard]] std::optional<cgmath::Plane3<double>> TransformPlane(
    const cgmath::Plane3<double>& plane, const cgmath::Affine3<double>& transformation);

}  // namespace model
