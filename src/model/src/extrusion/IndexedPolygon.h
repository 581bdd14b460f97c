// A polygon set with many edges prepared for repeated point tests near it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/detail/BoxTree.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/geometry/PolygonLocator.h"

namespace model::detail::extrusion {

/// Sets with more edges than this are worth indexing.
inline constexpr std::size_t kIndexedPolygonEdges = 32;

/// The number of edges of every loop of `set`.
[[nodiscard]] std::size_t EdgeCount(const PolygonSet& set);

/// The pad that takes a box past PointOnSegment's 1e-9 and the rounding of its coordinates.
[[nodiscard]] double ReachPad(const cgmath::BBox3<double>& box);

/// One set's loops projected for containment and its edges' boxes (widened by ReachPad) in a
/// tree. Answers exactly as PointOnPolygonBoundary and PointInPolygonSet do.
class IndexedPolygon {
 public:
  IndexedPolygon(const PolygonSet& set, const Plane& plane);

  /// PointOnPolygonBoundary(set, point).
  [[nodiscard]] bool OnBoundary(const cgmath::Point3<double>& point) const;
  /// PointInPolygonSet(set, plane, q).
  [[nodiscard]] bool Contains(const cgmath::Point2<double>& q) const { return inside_.Contains(0, q); }

  /// Calls `visit(a, b)` for each edge a → b whose widened box overlaps `box`, in no set order.
  template <typename Visit>
  void ForEachEdgeNear(const cgmath::BBox3<double>& box, Visit&& visit) const {
    std::vector<std::uint64_t> stack;
    edges_.AnyMatching([&](const cgmath::BBox3<double>& edge) { return edge.Overlaps(box); },
                       [&](std::uint64_t e) {
                         visit(segments_[e].first, segments_[e].second);
                         return false;
                       },
                       stack);
  }

 private:
  PolygonSetLocator inside_;
  std::vector<std::pair<cgmath::Point3<double>, cgmath::Point3<double>>> segments_;
  BoxTree edges_;
};

}  // namespace model::detail::extrusion
