// A whole sweep worked out without changing the model: the faces it deletes and the faces it
// writes, with the through-cut of an opposite face, trimmed path sheets and the overlap check.
#pragma once

#include <expected>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/extrusion/ExtrusionRecords.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/sweep/SweepContext.h"

namespace model::detail {

class ModelState;

/// What topology publication receives for one sweep.
struct SweepPlan {
  /// Always the profile and its hole-filling faces; a through-cut face; trimmed path sheets.
  std::set<EntityId> replacedFaces;
  /// The faces replacing a through-cut face, then the swept faces in the surface's order,
  /// then the faces replacing trimmed path sheets (sheet by sheet, ascending id).
  std::vector<TopologyPolygon> faces;
  /// Some path sheet was trimmed: publication then accepts tee junctions.
  bool integratesPathSheet = false;
};

/// Every point of every loop lies within 1e-9 of `plane` (Plane::Contains).
[[nodiscard]] bool PolygonsInPlane(const PolygonSet& polygons, const Plane& plane);

/// Plans sweeping `profile` along `path` in `state` (the profile's model; may be empty).
/// Reads the model only. Refusals are code 1: "Sweep requires a live profile face.", "Choose
/// a connected path with 1 to 4095 segments.", those of the context analysis and the swept
/// surface, "Sweep cannot integrate a path sheet with an open swept shell.", "Sweep cannot
/// check an existing face: …", "Sweep would intersect existing geometry. Choose a path with a
/// clear exit.", the messages of the through-cut's and the sheets' polygon operations, and
/// FaceBoundary's errors unchanged. `reach` says how much of the context is read; the plan is
/// the same either way.
[[nodiscard]] std::expected<SweepPlan, ModelError> PlanSweep(const Face& profile,
                                                             const std::shared_ptr<ModelState>& state,
                                                             std::span<const cgmath::Point3<double>> path,
                                                             SweepReach reach = SweepReach::Reached);

}  // namespace model::detail
