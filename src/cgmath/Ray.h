// A half-line from an origin along a direction.
#pragma once

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"

namespace cgmath {

/// The direction need not be unit length: its length is the unit of ray parameters.
/// Hits whose parameter lies below `start` are ignored by ray casters.
template <typename T>
struct Ray {
  Point3<T> origin{};
  Vector3<T> direction{};
  T start{};

  friend bool operator==(const Ray&, const Ray&) = default;
  constexpr Point3<T> At(T parameter) const { return origin + direction * parameter; }
};

}  // namespace cgmath
