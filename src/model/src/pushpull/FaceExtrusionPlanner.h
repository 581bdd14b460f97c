// The steps of planning one face's push/pull, each working on the planner state. Which file
// holds which step:
//   FaceExtrusionPlan.cpp          PlanFaceExtrusion (the driver), CarryTexturePlacement
//   FaceExtrusionPlanLimits.cpp    CheckCollisionLimits, ScanObstructions
//   FaceExtrusionPlanWalls.cpp     BuildOrdinaryExtrusion
//   FaceExtrusionPlanShellCut.cpp  CutShell
//   FaceExtrusionPlanMerge.cpp     PreparePreviewAndReplacements
// All geometry is in world coordinates (the face's context mapped by `toWorld`) until the
// last step maps the planned faces back. Nothing here writes to the model.
#pragma once

#include <expected>
#include <optional>

#include "cgmath/Vector3.h"
#include "model/ModelError.h"
#include "model/UvTransform.h"
#include "model/src/extrusion/ExtrusionRecords.h"

namespace model::detail {

/// A requested distance this close to a stop's distance lands on the stop.
inline constexpr double kStopSnapDistance = 1e-6;

/// Plans `state.face` pushed or pulled by `distance` along its normal and moves the plan out
/// of `state`, which is spent afterwards. `state` holds a copy of a preparation with
/// `state.state` and `state.cacheHandle.state` set to the live model. Refusals are code 1.
[[nodiscard]] std::expected<ExtrusionPlan, ModelError> PlanFaceExtrusion(ExtrudePlannerState& state,
                                                                         double distance);

/// @name Collision limits and obstructions
/// Takes the context's face cache, snaps `distance` onto the first stop within
/// kStopSnapDistance, fills `consumedFaces` with the parallel faces the cap meets exactly, and
/// enforces the limits: "extrusion encounters a partially overlapping opposite face",
/// "extrusion distance exceeds the opposite face".
[[nodiscard]] std::expected<void, ModelError> CheckCollisionLimits(ExtrudePlannerState& state);

/// What the sweep of the face met besides parallel, side and consumed faces.
enum class SweepObstruction { None, ObliqueNeighbour };

/// The nonparallel faces the moving face sweeps through: an isolated face ignores them, an
/// oblique neighbour is reported, anything else is "extrusion encounters a nonparallel
/// obstruction". Only for distances beyond the tolerance.
[[nodiscard]] std::expected<SweepObstruction, ModelError> ScanObstructions(ExtrudePlannerState& state);

/// @name Building the planned faces
/// Base, cap or what is left of the faces the cap lands on, walls, partition strips and the
/// side faces grown or shrunk by their walls.
[[nodiscard]] std::expected<void, ModelError> BuildOrdinaryExtrusion(ExtrudePlannerState& state);

/// The face's closed shell trimmed by the push/pull (the face runs into an oblique
/// neighbour): changed shell faces are replaced by their pieces, the cap and new walls added.
[[nodiscard]] std::expected<void, ModelError> CutShell(ExtrudePlannerState& state);

/// Merges planned faces with each other and with connected existing coplanar faces of equal
/// attributes, checks every planned face, fills the preview and maps the planned faces into
/// the drawing context ("extrusion produces nonfinite geometry").
[[nodiscard]] std::expected<void, ModelError> PreparePreviewAndReplacements(ExtrudePlannerState& state);

/// @name Planned-face attributes
/// Which way a copy of the face faces.
enum class CopyFacing { Same, Reversed };

/// The texture placement a copy of the face moved by `translation` (world coordinates) needs
/// so that its texture stays on it; the face's own placement when it has no texture to carry.
[[nodiscard]] std::optional<UvTransform> CarryTexturePlacement(ExtrudePlannerState& state,
                                                               const cgmath::Vector3<double>& translation,
                                                               CopyFacing facing);

/// `loops` with every hole wound against the outer loop, as the region kernels expect of a
/// face's loops (the model also keeps holes wound with it).
[[nodiscard]] PolygonSet WithHolesAgainstOuter(PolygonSet loops);

/// `loops` with every attribute of `source`.
[[nodiscard]] TopologyPolygon WithAttributesOf(const TopologyPolygon& source, PolygonSet loops);

/// `loops` as a new wall of the face: its material and layer, shown, no texture placement
/// and no plugin data.
[[nodiscard]] TopologyPolygon WallOf(ExtrudePlannerState& state, PolygonSet loops);

}  // namespace model::detail
