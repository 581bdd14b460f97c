// The geometry the bevel's stages share, in measurement space: faces read once with their
// corners and normal, the corner of a face at a vertex, the direction into a face away from a
// bevelled edge, a bevelled edge's section in a plane, and where two bevels meet in a face.
#pragma once

#include <expected>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/bevel/BevelRecords.h"

namespace model::detail {

/// The face's record, made on first use and kept in `state.faceRecords` (the pointer stays
/// valid while `state` lives). Refuses "Bevel cannot use a degenerate face." when the mapped
/// outer loop has no Newell normal; nothing is kept then.
[[nodiscard]] std::expected<const BevelFaceRecord*, ModelError> GetBevelFaceRecord(
    BevelPlanningState& state, EntityId face);

/// The one corner of `face` at `vertex`. Refuses "Bevel cannot round a corner that a face
/// touches twice." and "Bevel found an inconsistent face corner." (no corner there).
[[nodiscard]] std::expected<FaceCorner, ModelError> FindFaceCorner(BevelPlanningState& state,
                                                                   EntityId face, EntityId vertex);

/// The unit vector in the face's plane, square to the edge, pointing into the face (the face
/// keeps to the left of its loops). An edge along the face's normal has no such direction and
/// is refused as a degenerate face.
[[nodiscard]] std::expected<cgmath::Vector3<double>, ModelError> InwardFaceDirection(
    BevelPlanningState& state, const BevelEdgePlan& edge, const BevelFaceUse& use);

/// The edge's profile lines (parallel to it, one per profile offset) cut by the plane through
/// `point` with unit normal `normal`: n + 1 samples without vertex, from face A's side.
/// Refuses "Bevel cannot end an edge that lies in its end corner's plane." when the edge runs
/// within 1e-9 (as a cosine) of the plane, and a sample that is not finite.
[[nodiscard]] std::expected<SampleLoop, ModelError> EndSection(BevelPlanningState& state,
                                                               const BevelEdgePlan& edge,
                                                               const cgmath::Point3<double>& point,
                                                               const cgmath::Vector3<double>& normal);

/// The closest approach of the two bevels' offset lines on `face` (each through its profile
/// point on that face, along its edge): the midpoint. Refuses "Bevel does not yet join
/// collinear beveled edges." for parallel edges, and a point that is not finite.
[[nodiscard]] std::expected<cgmath::Point3<double>, ModelError> JoinPoint(
    BevelPlanningState& state, EntityId face, const BevelEdgePlan& first, const BevelEdgePlan& second);

}  // namespace model::detail
