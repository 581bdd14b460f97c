// Edge erasure's steps and the face comparison of the collinear merge, for the operations
// of Erasure.cpp and CollinearMerge.cpp and for tests that replace the merge step.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <set>
#include <span>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;

/// Clears `faces` and fills it with the faces of the edge uses of `edge` in `context`.
void EdgeFaceIds(ModelState& state, std::uint64_t context, std::set<EntityId>& faces,
                 EntityId edge);

/// The collinear merge at the vertices that erased edges freed; EraseEdges passes
/// Entities::MergeCollinearEdges.
using CollinearMergeStep = std::function<std::expected<std::uint64_t, ModelError>(
    Entities& context, ModelOperation& operation, std::span<const Vertex> vertices)>;

/// EraseEdges with `merge` as its merge step: healing, the merge and the removal of vertices
/// left without edges run in one writer, nested in any open one, so a failing step leaves
/// nothing of the erasure behind.
[[nodiscard]] std::expected<void, ModelError> EraseEdgesWith(Entities& context,
                                                             ModelOperation& operation,
                                                             std::span<const Edge> edges,
                                                             const CollinearMergeStep& merge);

}  // namespace model::detail
