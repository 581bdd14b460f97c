// The gate every planned face outline passes: a proper planar polygon with holes.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "model/ModelError.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

/// Checks, in order, stopping at the first failure (all code 1, no ids):
/// "extrusion produces a degenerate polygon": no loop, fewer than three outer points, or an
///   outer loop without a Newell normal;
/// "extrusion produces invalid loop winding": a loop without a Newell normal, or a hole not
///   wound against the outer loop;
/// "extrusion produces nonfinite or nonplanar geometry": a non-finite point or one farther
///   than 1e-9 from the outer loop's plane (each loop's checks run before the next loop's);
/// "extrusion produces intersecting polygon boundaries": IsSimplePolygonSet refuses the set.
[[nodiscard]] std::expected<void, ModelError> ValidateExtrusionPolygons(const PolygonSet& polygons);
/// ValidateExtrusionPolygons that also gives the plane it checked the points against
/// (PlaneOfPolygon of the set), set whenever the outer loop has a Newell normal.
[[nodiscard]] std::expected<void, ModelError> ValidateExtrusionPolygons(const PolygonSet& polygons, Plane& plane);

namespace extrusion {

/// SelectRegions, then every region through ValidateExtrusionPolygons; the first refusal is
/// returned unchanged. An empty selection is an empty success.
[[nodiscard]] std::expected<std::vector<PolygonSet>, ModelError> MakeValidPolygons(
    std::span<const PolygonSet> polygonSets, const Plane& plane, const RegionRule& keep);

}  // namespace extrusion
}  // namespace model::detail
