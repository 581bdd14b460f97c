// Welding pieces of loose geometry whose faces overlap in one plane: the smaller pieces are
// merged into the largest one of each overlapping group.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <utility>

#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;

/// `pairs` are faces of `context` (given with the identity) that lie in one plane and
/// overlap, in the order found. Pieces are sets of vertices joined by the context's edges
/// and faces; of every group of pieces that overlap each other the piece with the most
/// edges stays (on a tie the one named by the smaller vertex id) and every other piece is
/// put back through the face-set merge in intersect mode. True when something was welded;
/// the merge's error is passed on. Runs inside the caller's open writer.
[[nodiscard]] std::expected<bool, ModelError> WeldCoplanarLooseGeometry(
    const std::shared_ptr<ModelState>& state, std::uint64_t context,
    std::span<const std::pair<EntityId, EntityId>> pairs);

}  // namespace model::detail
