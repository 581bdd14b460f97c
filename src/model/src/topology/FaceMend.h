// Mending faces whose corners lie a rounding off one plane: the one repair that the project
// reader, the save and the edits share.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/FaceMends.h"
#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;
class MutationWriter;

/// The farthest a face's corners may lie from its flattest plane for it to be mended.
inline constexpr double kFaceMendReach = 1e-7;

/// The face passes the validator's planarity test (every vertex within 1e-9 of one plane).
[[nodiscard]] bool FaceLiesInPlane(const ModelState& state, EntityId face);
/// The same, reading the face's points into `scratch`, kept from face to face.
[[nodiscard]] bool FaceLiesInPlane(const ModelState& state, EntityId face,
                                   std::vector<std::vector<cgmath::Point3<double>>>& scratch);

/// Mends each live face of `faces` (faces of `context`) that fails FaceLiesInPlane: snaps
/// its stray vertices onto its own or its flattest plane when that leaves every other face at
/// those vertices as planar as it was, and otherwise splits it into planar faces over its own
/// vertices. Returns how many faces were mended. Code 1 "entity N lies out of plane and
/// cannot be mended", nothing of that face written, for a face whose corners lie farther
/// than 1e-7 from every plane or that no split covers. Writes only through `writer`.
[[nodiscard]] std::expected<std::uint64_t, ModelError> MendOutOfPlaneFaces(ModelState& state, MutationWriter& writer,
                                                                           std::uint64_t context,
                                                                           std::span<const EntityId> faces);

/// Mends each live face of `faces` (faces of `context`) whose holes the complete hole check
/// refuses in the two ways that drawing between vertices a rounding apart along the normal
/// leaves: a face whose outline lies inside one of its holes covers nothing and is deleted; a
/// hole that lies inside the outline but touches or runs along it, apart from the other holes
/// and filled by a face of its own (one loop over the same edges), goes back to the face, and
/// the face that filled it is deleted, so that the face covers the area the two covered.
/// Returns how many faces were deleted; edges and vertices stay, and any other fault is left
/// as it was. Writes only through `writer`.
/// Gives back, per face, all such holes in one write.
[[nodiscard]] std::uint64_t MendHoleFaults(ModelState& state, MutationWriter& writer, std::uint64_t context,
                                           std::span<const EntityId> faces);

/// MendHoleFaults one hole at a time, checking the face again after each: the same result,
/// at a cost that grows with the square of a face's holes. The batch falls back on it where
/// it cannot tell the order (two holes filled by one face).
[[nodiscard]] std::uint64_t MendHoleFaultsOneByOne(ModelState& state, MutationWriter& writer, std::uint64_t context,
                                                   std::span<const EntityId> faces);

/// While `context` holds a coplanar overlap (FindCoplanarOverlap), deletes the face of the
/// pair that the other covers whole (its edges and vertices stay): every point of it lies in
/// the other or within 1e-9 of its outline, and no corner of the other lies inside it.
/// Returns how many faces were deleted. Code 1 "entity A and entity B overlap in one plane
/// and cannot be mended" where neither covers the other. Writes only through `writer`.
[[nodiscard]] std::expected<std::uint64_t, ModelError> MendCoplanarOverlaps(ModelState& state, MutationWriter& writer,
                                                                            std::uint64_t context);

/// MendCoplanarOverlaps for the overlaps beside `edges` alone (FindCoplanarOverlapAtEdges).
[[nodiscard]] std::expected<std::uint64_t, ModelError> MendCoplanarOverlapsAtEdges(ModelState& state,
                                                                                   MutationWriter& writer,
                                                                                   std::uint64_t context,
                                                                                   std::span<const EntityId> edges);

/// Both mends over `context`: its out-of-plane faces, then its coplanar overlaps, counted
/// into `mended`. The first refusal of either is returned.
[[nodiscard]] std::expected<void, ModelError> MendContextFaces(ModelState& state, MutationWriter& writer,
                                                               std::uint64_t context, FaceMends& mended);

}  // namespace model::detail
