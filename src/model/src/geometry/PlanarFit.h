// Whether the points of a polygon set lie in one plane within the distance tolerance.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

/// A point of a polygon set: its loop and its place in that loop.
struct PolygonSetPoint {
  std::size_t loop = 0;
  std::size_t point = 0;
};

/// Nothing when some plane holds every point of `polygons` within `tolerance`; otherwise the
/// point farthest from the outer loop's plane (PlaneOfPolygon), or from the flattest plane
/// found where the outer loop has no Newell normal. The planes tried: the plane of the outer
/// loop (PlaneOfPolygon, so whatever the model's own planarity tests accept passes); along
/// the outer loop's Newell normal and along the normal across its longest reach, the plane
/// midway between the extreme points (a sliver's or needle's rounded Newell normal tilts far
/// more than its points lie off a plane); near the tolerance, those normals tilted to the
/// least spread. Points all on one line, or a set whose offsets do not come out finite, lie
/// in a plane as far as this can tell.
[[nodiscard]] std::optional<PolygonSetPoint> FindPointOffFlattestPlane(
    const PolygonSet& polygons, double tolerance = cgmath::kDistanceTolerance);

/// The first test of FindPointOffFlattestPlane, on loops laid out one after another in
/// `points` (the outer loop first, its first `outerCount` points): the outer loop has three
/// points or more and a Newell normal, and every point lies in its plane (PlaneOfPolygon,
/// Plane::Contains). When this holds, FindPointOffFlattestPlane of the same loops finds
/// nothing; when it does not, that search decides.
[[nodiscard]] bool LiesInOuterLoopPlane(std::span<const cgmath::Point3<double>> points, std::size_t outerCount);
/// LiesInOuterLoopPlane with the outer loop's NewellSum worked out already (read only when
/// the outer loop has three points or more).
[[nodiscard]] bool LiesInOuterLoopPlane(std::span<const cgmath::Point3<double>> points, std::size_t outerCount,
                                        const cgmath::Vector3<double>& outerSum);

/// A plane a polygon set's points lie near: a point of it, its unit normal, and the largest
/// distance of a point of the set from it.
struct PlaneFit {
  cgmath::Point3<double> origin;
  cgmath::Vector3<double> normal;
  double spread = 0.0;
};

/// The flattest plane the search of FindPointOffFlattestPlane finds, the tilts always tried
/// when the points lie within 1e-6 of a plane. Nothing for fewer than three outer points or
/// points all on one line.
[[nodiscard]] std::optional<PlaneFit> FitFlattestPlane(const PolygonSet& polygons);

}  // namespace model::detail
