// A plane as a point on it and a normal, with side classification of points.
#pragma once

#include <cmath>
#include <optional>

#include "cgmath/Point3.h"
#include "cgmath/Tolerance.h"
#include "cgmath/Vector3.h"

namespace cgmath {

enum class Side { Below, On, Above };

/// The normal is unit length wherever the model makes a plane; it is used as stored.
template <typename T>
struct Plane3 {
  Point3<T> origin{};
  Vector3<T> normal{T{0}, T{0}, T{1}};

  friend bool operator==(const Plane3&, const Plane3&) = default;

  /// Signed distance of `p` along the normal (exact for a unit normal).
  constexpr T SignedDistance(const Point3<T>& p) const { return Dot(normal, p - origin); }
  /// The foot of `p` on the plane (for a unit normal).
  constexpr Point3<T> Project(const Point3<T>& p) const { return p - normal * SignedDistance(p); }
  /// Above/Below on the normal's side or the other; On within `tolerance`.
  constexpr Side Classify(const Point3<T>& p, T tolerance = T(kDistanceTolerance)) const {
    const T d = SignedDistance(p);
    if (d > tolerance) return Side::Above;
    if (d < -tolerance) return Side::Below;
    return Side::On;
  }
};

/// The plane through three points, normal (b − a) × (c − a) normalised; empty when the
/// points are collinear or not finite.
template <typename T>
std::optional<Plane3<T>> PlaneThrough(const Point3<T>& a, const Point3<T>& b, const Point3<T>& c) {
  const auto normal = Normalized(Cross(b - a, c - a));
  if (!normal) return std::nullopt;
  return Plane3<T>{a, *normal};
}

}  // namespace cgmath
