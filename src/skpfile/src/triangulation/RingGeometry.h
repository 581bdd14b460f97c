// Predicates on projected rings shared by the hole bridging and the ear clipping.
#pragma once

#include <cmath>
#include <cstddef>

#include "skpfile/Triangulation.h"

namespace skpfile::detail {

/// A corner is convex (an ear candidate) when its cross product exceeds this.
inline constexpr double kEarCross = 1e-12;
/// A point lies inside or on a triangle when each edge value is at least −kEarCross.
inline constexpr double kOnEdge = 1e-12;
/// A corner whose cross product is smaller than this in magnitude is collinear.
inline constexpr double kCollinearCross = 1e-10;

/// (b − a) × (c − a): positive when a, b, c turn counter-clockwise.
[[nodiscard]] inline double Cross(const ProjectedPoint& a, const ProjectedPoint& b,
                                  const ProjectedPoint& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

/// Half the shoelace sum; positive for a counter-clockwise ring.
[[nodiscard]] inline double SignedArea(const ProjectedRing& ring) {
  double sum = 0.0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const ProjectedPoint& p = ring[i];
    const ProjectedPoint& q = ring[(i + 1) % ring.size()];
    sum += p.x * q.y - q.x * p.y;
  }
  return 0.5 * sum;
}

/// Even-odd crossing test.
[[nodiscard]] inline bool PointInRing(double x, double y, const ProjectedRing& ring) {
  bool inside = false;
  for (std::size_t i = 0, prev = ring.size() - 1; i < ring.size(); prev = i++) {
    const ProjectedPoint& a = ring[i];
    const ProjectedPoint& b = ring[prev];
    if ((a.y > y) != (b.y > y)) {
      const double crossing = (y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x;
      if (x < crossing) inside = !inside;
    }
  }
  return inside;
}

/// Axis-aligned box of a ring, for cheap rejection before the crossing test.
struct RingBox {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  [[nodiscard]] bool Contains(double x, double y) const {
    return x >= minX && x <= maxX && y >= minY && y <= maxY;
  }
  [[nodiscard]] bool Overlaps(const RingBox& o) const {
    return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY;
  }
};

[[nodiscard]] inline RingBox BoxOf(const ProjectedRing& ring) {
  RingBox box;
  for (const ProjectedPoint& p : ring) {
    box.minX = std::fmin(box.minX, p.x);
    box.minY = std::fmin(box.minY, p.y);
    box.maxX = std::fmax(box.maxX, p.x);
    box.maxY = std::fmax(box.maxY, p.y);
  }
  return box;
}

[[nodiscard]] inline bool IsFinite(const ProjectedRing& ring) {
  for (const ProjectedPoint& p : ring) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  return true;
}

}  // namespace skpfile::detail
