// Vertex moves that keep faces planar: the planarity test, a face's loop uses, and the split
// of a face that a move warped into planar faces over the same vertices.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>

#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/topology/WarpedFaceSplit.h"

namespace model::detail {

class ModelState;
class MutationWriter;

/// Every vertex of every loop lies within 1e-9 of the plane through the outer loop's first
/// vertex with the outer loop's Newell normal; false for a face without loops or with a
/// degenerate outer loop. Reads the stored positions only.
[[nodiscard]] bool IsFacePlanar(const ModelState& state, EntityId face);

/// Per loop (outer first), per edge use: (edge, the vertex where the use starts).
[[nodiscard]] FaceLoopUseList FaceLoopUses(const ModelState& state, EntityId face);

/// Code 1 "move would warp a face that cannot be split into planar faces", naming the face
/// and its context.
[[nodiscard]] ModelError MakeWarpedFaceError(EntityId face, std::uint64_t context);

/// The single-corner case: exactly one moved convex corner of a face without holes is cut
/// off along the diagonal between its neighbours, so the rest keeps its old plane. Nothing
/// when the case does not apply.
[[nodiscard]] std::optional<FaceSplitPlan> PlanCornerCut(const ModelState& state,
                                                         const FaceLoopUseList& uses,
                                                         const OldPositions& oldPositions);

/// Validates every planned face first (the warped-face error on any refusal, nothing
/// written); then replaces `face` by the planned faces, reusing the face's own edges and the
/// context's edges between planned neighbours, and creating plain edges where none exists.
/// The new faces carry the old face's material, hidden flag, texture placement, layer and
/// the same shared plugin-data map.
[[nodiscard]] std::expected<void, ModelError> ApplyFaceSplitPlan(ModelState& state,
                                                                 MutationWriter& writer,
                                                                 std::uint64_t context,
                                                                 EntityId face,
                                                                 const FaceLoopUseList& uses,
                                                                 const FaceSplitPlan& plan);

/// Replaces the warped `face` of `context` by planar faces: the corner cut when it applies,
/// otherwise the triangle-region planner. The records already hold the new positions;
/// `oldPositions` holds every moved vertex's position before the move. Fails with the
/// warped-face error, having written nothing, when the face has no loops, meets a vertex
/// twice, or no valid plan is found. Writes only through `writer` and neither commits nor
/// records change categories.
[[nodiscard]] std::expected<void, ModelError> MoveVerticesSplittingWarpedFaces(
    ModelState& state, MutationWriter& writer, std::uint64_t context, EntityId face,
    const OldPositions& oldPositions);

/// The procedure the vertex-moving operations share: lists the planar faces of `context` at
/// the moved vertices, writes the new positions through `writer`, and splits every listed
/// face the move warped. On an error the caller drops its writer, which undoes everything.
[[nodiscard]] std::expected<void, ModelError> MoveVerticesKeepingFacesPlanar(
    ModelState& state, MutationWriter& writer, std::uint64_t context,
    const std::map<EntityId, cgmath::Point3<double>>& newPositions);

}  // namespace model::detail
