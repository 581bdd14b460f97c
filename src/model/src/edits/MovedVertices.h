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
#include "model/src/state/ModelState.h"
#include "model/src/topology/WarpedFaceSplit.h"

namespace model::detail {

class MutationWriter;

/// Ascending ids without repeats: kept in sorted vectors, since a large move touches tens of
/// thousands of them.
using SortedIds = std::vector<EntityId>;

/// Sorts and drops repeats.
void SortIds(SortedIds& ids);

/// The edges of `context` at the moved vertices and the faces that use those edges.
struct TouchedGeometry {
  SortedIds edges;
  SortedIds faces;
};

/// Calls `visit` with the vertex where each edge use of each loop of `face` starts. A
/// reference to a record of another kind raises std::bad_variant_access for the operation's
/// edge to turn into an error.
template <typename Visit>
void ForEachLoopStart(const ModelState& state, EntityId face, Visit&& visit) {
  for (EntityId loop : std::get<FaceData>(state.RecordAt(face).payload).loops) {
    for (EntityId use : std::get<LoopData>(state.RecordAt(loop).payload).edge_uses) {
      const EdgeUseData& data = std::get<EdgeUseData>(state.RecordAt(use).payload);
      const EdgeData& edge = std::get<EdgeData>(state.RecordAt(data.edge).payload);
      visit(data.reversed ? edge.end : edge.start);
    }
  }
}

/// The outer loop's Newell normal as the face stands; none for a degenerate outer loop.
[[nodiscard]] std::optional<cgmath::Vector3<double>> OuterLoopNormal(const ModelState& state,
                                                                     EntityId face);

/// Reads only; `vertices` are live vertices of `context`.
[[nodiscard]] TouchedGeometry GatherTouched(ModelState& state, std::uint64_t context,
                                            const SortedIds& vertices);

/// Each vertex's stored position.
[[nodiscard]] OldPositions PriorPositions(const ModelState& state,
                                          const SortedIds& vertices);

/// Code 1 "move would collapse an edge" for a touched edge at most 1e-9 long after the
/// move; otherwise the arc curves the touched edges belong to.
[[nodiscard]] std::expected<SortedIds, ModelError> ArcsOfMovedEdges(const ModelState& state,
                                                                   const SortedIds& edges);

/// Code 1 "move would degenerate a face" for a touched face without a normal after the
/// move; otherwise the complete hole check of each touched face, its error unchanged.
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
