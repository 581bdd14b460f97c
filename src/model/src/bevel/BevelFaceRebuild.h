// The faces around planned corners get their new loops, and corner patches are turned to
// meet the strips and rebuilt faces with consistent orientation.
#pragma once

#include <expected>

#include "model/ModelError.h"
#include "model/src/bevel/BevelRecords.h"

namespace model::detail {

/// For every face of `state.cornerFaces`, ascending: each corner becomes its corner point, its
/// corner profile, the existing vertex (no bevelled edge there), or the cuts along its
/// unbevelled edge up to the bevel's section; appends one rebuilt working face per face.
/// Refuses (code 1, no ids) "Bevel does not support this corner." and "Bevel distance is too
/// large for an adjacent face." (samples closer than 1e-8, or an outer loop turned over).
[[nodiscard]] std::expected<void, ModelError> RebuildCornerFaces(BevelPlanningState& state);

/// Reverses every corner patch that has a side running the same way as a side of a strip or
/// rebuilt face.
void OrientCornerPatches(BevelPlanningState& state);

}  // namespace model::detail
