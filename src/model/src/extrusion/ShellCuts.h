// Tests between planar faces in any planes: where two polygon sets cross, whether they
// intersect, and whether a list of faces forms a closed, consistently oriented shell.
#pragma once

#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/Point3.h"
#include "model/ModelError.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

/// The plane of a polygon set whose outer loop has a Newell normal; otherwise the set's
/// validation refusal ("extrusion produces a degenerate polygon").
[[nodiscard]] std::expected<Plane, ModelError> RequirePolygonPlane(const PolygonSet& polygons);

/// The point lies within 1e-9 of an edge of some loop (PointOnSegment).
[[nodiscard]] bool PointOnPolygonBoundary(std::span<const PointLoop> loops,
                                          const cgmath::Point3<double>& point);

/// Appends where the loops' edges meet `plane`: every point within 1e-9 of it, and the
/// crossing of every edge whose ends lie more than 1e-9 on either side.
void PlaneCrossings(std::vector<cgmath::Point3<double>>& points, std::span<const PointLoop> loops,
                    const Plane& plane);

/// The pieces of the line where the two planes cross that lie in both polygon sets (inside or
/// on the boundary), as two-point loops in order along the line. Empty for parallel planes.
[[nodiscard]] std::vector<PointLoop> CrossingSegments(const PolygonSet& a, const Plane& planeA,
                                                      const PolygonSet& b, const Plane& planeB);

namespace extrusion {
class IndexedPolygon;
}

/// CrossingSegments with `a` prepared as `indexedA`, built over `a` in `planeA`: the same
/// pieces, each located in `a` through the index.
[[nodiscard]] std::vector<PointLoop> CrossingSegments(const PolygonSet& a, const Plane& planeA,
                                                      const extrusion::IndexedPolygon& indexedA,
                                                      const PolygonSet& b, const Plane& planeB);

/// Coplanar sets (either facing) intersect when their interiors overlap; others when a piece
/// of their crossing line runs through the interior of either while lying in both. Faces that
/// only share an edge or a corner do not intersect; a set without a plane intersects nothing.
[[nodiscard]] bool PolygonsIntersect(const PolygonSet& a, const PolygonSet& b);

/// Storage PolygonsIntersect reuses from call to call.
struct CrossingScratch {
  std::vector<cgmath::Point3<double>> candidates;
  std::vector<std::pair<double, cgmath::Point3<double>>> ordered;
};

/// PolygonsIntersect of two sets with planes, given their PlaneOfPolygon planes.
[[nodiscard]] bool PolygonsIntersect(const PolygonSet& a, const Plane& planeA, const PolygonSet& b,
                                     const Plane& planeB, CrossingScratch& scratch);

namespace extrusion {

/// Every face a valid outline (its first refusal is returned) and every piece of every edge,
/// split at every vertex lying on it, used exactly twice in opposite directions; otherwise
/// "extrusion intersecting cuts require a closed, consistently oriented shell". An empty list
/// passes.
[[nodiscard]] std::expected<void, ModelError> IntersectCuts(std::span<const PolygonSet> faces);

}  // namespace extrusion
}  // namespace model::detail
