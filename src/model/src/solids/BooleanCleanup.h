// Removing what a solid boolean leaves behind in its target context: faces that exist
// twice, seams between coplanar pieces of one surface, edges that bound nothing and
// vertices no edge uses.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"
#include "model/src/solids/SurfacePolygons.h"

namespace model::detail {

class ModelState;
class MutationWriter;

/// Faces with the same sorted edge-id list: a group with faces turned against each other
/// (an inner double wall) goes whole, any other group keeps its first face.
[[nodiscard]] std::expected<void, ModelError> RemoveDuplicateFaces(Entities context,
                                                                   ModelOperation& operation);

/// Heals the edge between two coplanar faces alike in normal side, material and texture
/// placement that come from different operand surfaces, when the healed face's area is the
/// sum of theirs (within kSeamAreaRatio); every other attempt is rolled back. Never fails.
void MergeCoplanarSeams(ModelState& state, ModelOperation& operation, Entities context,
                        const std::array<OperandSurface, 2>& surfaces);

/// Erases the edges of `context` that bound no face (nothing to do: success, no writer).
[[nodiscard]] std::expected<void, ModelError> EraseLooseEdges(ModelState& state,
                                                              ModelOperation& operation,
                                                              Entities context);

/// Erases the edges, healing the faces around them, after splitting their curves so that
/// the rest of each curve stays. All or nothing.
[[nodiscard]] std::expected<void, ModelError> EraseEdgeSet(ModelState& state,
                                                           ModelOperation& operation,
                                                           Entities context,
                                                           std::span<const Edge> edges);

/// Deletes, through `writer`, every vertex of the context no edge starts or ends at, and
/// records geometry change categories for the context under `serial` (also when none went).
void DeleteOrphanVertices(ModelState& state, std::uint64_t serial, std::uint64_t contextIndex,
                          MutationWriter& writer, Entities context);

}  // namespace model::detail
