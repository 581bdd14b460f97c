// Preparing a face for push/pull: the analysis of its neighbours, junctions and the parallel
// faces in its way, done once before planning, and the stamped record planning reads
// (PrepareExtrusion itself is declared in model/FaceExtrusion.h).
#pragma once

#include <expected>
#include <memory>

#include "cgmath/Affine3.h"
#include "model/Entity.h"
#include "model/FaceExtrusion.h"
#include "model/ModelError.h"
#include "model/src/extrusion/ExtrusionRecords.h"

namespace model::detail {

/// A finished preparation: the analysed planner state and the stamp of the model it was made
/// from. It holds no raw pointer into the model (`analysis.state`, `analysis.faceCache` and
/// `analysis.cacheHandle.state` are null); planning locks `analysis.model` and takes the face
/// cache again. Immutable once shared.
struct ExtrudePreparationData {
  ExtrudePlannerState analysis;
  EntityId faceId;
  PreparationStamp stamp;
};

/// `face`'s loops mapped by `state.toWorld` with the face's attributes, memoised in
/// `state.worldPolygons`. Reads the face cache `state.faceCache`; a face the cache lacks
/// raises std::out_of_range. The reference stays valid while `state` lives.
const TopologyPolygon& WorldPolygon(ExtrudePlannerState& state, EntityId face);

/// Fills the analysis of `analysis.face` (state, model, face and `toWorld` filled in, the
/// rest as a fresh preparation leaves it). The first refusal ends it.
[[nodiscard]] std::expected<void, ModelError> AnalyzeExtrusionFace(ExtrudePlannerState& analysis);

}  // namespace model::detail
