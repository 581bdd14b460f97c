// Axis-aligned boxes given by their minimum and maximum corner.
#pragma once

#include <algorithm>
#include <limits>

#include "cgmath/Point3.h"

namespace cgmath {

/// A default box is empty: minimum +infinity and maximum −infinity on every axis, so
/// extending it by anything gives that thing's box.
template <typename T>
struct BBox3 {
  Point3<T> min{std::numeric_limits<T>::infinity(), std::numeric_limits<T>::infinity(),
                std::numeric_limits<T>::infinity()};
  Point3<T> max{-std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
                -std::numeric_limits<T>::infinity()};

  friend bool operator==(const BBox3&, const BBox3&) = default;

  static constexpr BBox3 FromPoint(const Point3<T>& p) { return {p, p}; }

  /// True when the minimum exceeds the maximum on some axis (or a coordinate is NaN).
  constexpr bool IsEmpty() const {
    return !(min.x <= max.x && min.y <= max.y && min.z <= max.z);
  }
  constexpr void Extend(const Point3<T>& p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
  /// Unites `box` into this one; an empty `box` changes nothing.
  constexpr void Extend(const BBox3& box) {
    if (box.IsEmpty()) return;
    Extend(box.min);
    Extend(box.max);
  }
  /// Bounds included; exact comparisons.
  constexpr bool Contains(const Point3<T>& p) const {
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z &&
           p.z <= max.z;
  }
  /// Touching counts as overlapping; exact comparisons.
  constexpr bool Overlaps(const BBox3& b) const {
    return !(b.min.x > max.x || min.x > b.max.x || b.min.y > max.y || min.y > b.max.y ||
             b.min.z > max.z || min.z > b.max.z);
  }
  /// Corner `i` in 0..7: bit 0 picks max x, bit 1 max y, bit 2 max z.
  constexpr Point3<T> Corner(int i) const {
    return {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
  }
  /// The box grown by `pad` on every side.
  constexpr BBox3 Widened(T pad) const {
    return {{min.x - pad, min.y - pad, min.z - pad}, {max.x + pad, max.y + pad, max.z + pad}};
  }
  constexpr Point3<T> Center() const { return Midpoint(min, max); }
  constexpr Vector3<T> Diagonal() const { return max - min; }
};

}  // namespace cgmath
