// Faces that lie in one plane on the same side of an edge they share: they cover each other
// beside that edge. The validator refuses them and the face mend removes one that the other
// covers whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/Id.h"

namespace model::detail {

class ModelState;

struct CoplanarOverlap {
  EntityId first;   ///< the lower face id
  EntityId second;  ///< the higher one
  EntityId edge;
};

/// The first live edge of `context` (in list order) with two faces into which it leads the
/// same way, each face's corners within 1e-9 of the other's plane (its outer loop's normal
/// through the edge's start). The faces must pass the validator's face checks.
[[nodiscard]] std::optional<CoplanarOverlap> FindCoplanarOverlap(const ModelState& state, std::uint64_t context);

/// FindCoplanarOverlap over `edges` of `context` alone, in the given order: the cost follows
/// those edges and the faces along them, not the context's size. Ids that are not live edges
/// are passed over.
[[nodiscard]] std::optional<CoplanarOverlap> FindCoplanarOverlapAtEdges(ModelState& state, std::uint64_t context,
                                                                        std::span<const EntityId> edges);

}  // namespace model::detail
