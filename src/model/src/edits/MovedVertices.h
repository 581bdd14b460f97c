// The follow-up that transforming and moving vertices share: what the moved vertices touch,
// the edges and faces a move must not collapse, the faces it warps and the arcs it breaks.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <vector>

#include "cgmath/Vector3.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/topology/WarpedFaceSplit.h"

namespace model::detail {

class ModelState;
class MutationWriter;

/// The edges of `context` at the moved vertices and the faces that use those edges.
struct TouchedGeometry {
  std::set<EntityId> edges;
  std::set<EntityId> faces;
};

/// Per loop of `face` (outer first), the vertex where each edge use starts. A reference to
/// a record of another kind raises std::bad_variant_access for the operation's edge to turn
/// into an error.
[[nodiscard]] std::vector<std::vector<EntityId>> LoopStartVertices(const ModelState& state,
                                                                   EntityId face);

/// The outer loop's Newell normal as the face stands; none for a degenerate outer loop.
[[nodiscard]] std::optional<cgmath::Vector3<double>> OuterLoopNormal(const ModelState& state,
                                                                     EntityId face);

/// Reads only; `vertices` are live vertices of `context`.
[[nodiscard]] TouchedGeometry GatherTouched(ModelState& state, std::uint64_t context,
                                            const std::set<EntityId>& vertices);

/// Each vertex's stored position.
[[nodiscard]] OldPositions PriorPositions(const ModelState& state,
                                          const std::set<EntityId>& vertices);

/// Code 1 "move would collapse an edge" for a touched edge at most 1e-9 long after the
/// move; otherwise the arc curves the touched edges belong to.
[[nodiscard]] std::expected<std::set<EntityId>, ModelError> ArcsOfMovedEdges(
    const ModelState& state, const std::set<EntityId>& edges);

/// Code 1 "move would degenerate a face" for a touched face without a normal after the
/// move; otherwise the complete hole check of each touched face, its error unchanged.
[[nodiscard]] std::expected<void, ModelError> CheckMovedFaces(const ModelState& state,
                                                              std::uint64_t context,
                                                              const std::set<EntityId>& faces);

/// Replaces each candidate that is no longer planar by planar faces.
[[nodiscard]] std::expected<void, ModelError> SplitWarpedFaces(
    ModelState& state, MutationWriter& writer, std::uint64_t context,
    const std::vector<EntityId>& candidates, const OldPositions& prior);

/// The arc's edges become plain edges and the arc is deleted.
void DissolveArcCurve(MutationWriter& writer, EntityId arc);

}  // namespace model::detail
