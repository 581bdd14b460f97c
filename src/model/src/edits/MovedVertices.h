// The follow-up that transforming and moving vertices share: what the moved vertices touch,
// the edges and faces a move must not collapse, the faces it warps and the arcs it breaks.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "cgmath/Vector3.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/edits/FaceBoundaries.h"
#include "model/src/state/DenseIdSet.h"
#include "model/src/state/SortedIdMap.h"
#include "model/src/state/ModelState.h"
#include "model/src/topology/WarpedFaceSplit.h"

namespace model::detail {

class MutationWriter;

/// Ascending ids without repeats: kept in sorted vectors, since a large move touches tens of
/// thousands of them.
using SortedIds = std::vector<EntityId>;

/// An edge's ends and curve as read while gathering the touched edges.
struct TouchedEdgeEnds {
  EntityId start;
  EntityId end;
  std::optional<EntityId> curve;
};

/// The edges of `context` at the moved vertices and the faces that use those edges.
struct TouchedGeometry {
  SortedIds edges;
  SortedIds faces;
  /// Per edge, its ends and curve when the gathering read its record (a pass over the lists);
  /// empty when the edges came from the index unread.
  std::vector<TouchedEdgeEnds> ends;
};

/// Reads only; `vertices` are live vertices of `context`.
[[nodiscard]] TouchedGeometry GatherTouched(ModelState& state, std::uint64_t context,
                                            const SortedIds& vertices);

/// Each vertex's stored position.
[[nodiscard]] OldPositions PriorPositions(const ModelState& state,
                                          const SortedIds& vertices);

/// Code 1 "move would collapse an edge" for a touched edge at most 1e-9 long after the
/// move; otherwise the arc curves the touched edges belong to. The edges' records must be
/// as they were when `touched` was gathered.
[[nodiscard]] std::expected<SortedIds, ModelError> ArcsOfMovedEdges(const ModelState& state,
                                                                   const TouchedGeometry& touched);

/// Code 1 "move would degenerate a face" for a touched face without a normal after the
/// move; otherwise the complete hole check of each touched face, its error unchanged. On
/// success, each face's outer loop normal after the move, in the faces' order. `faces` must
/// still describe the faces' loops.
[[nodiscard]] std::expected<std::vector<cgmath::Vector3<double>>, ModelError> CheckMovedFaces(
    const ModelState& state, std::uint64_t context, const FaceBoundaries& faces);

/// The same for faces whose boundaries are still to be read.
[[nodiscard]] std::expected<void, ModelError> CheckMovedFaces(const ModelState& state,
                                                              std::uint64_t context,
                                                              const SortedIds& faces);

/// Replaces each candidate that is no longer planar by planar faces.
[[nodiscard]] std::expected<void, ModelError> SplitWarpedFaces(
    ModelState& state, MutationWriter& writer, std::uint64_t context,
    const std::vector<EntityId>& candidates, const OldPositions& prior);

/// The arc's edges become plain edges and the arc is deleted.
void DissolveArcCurve(MutationWriter& writer, EntityId arc);

}  // namespace model::detail
