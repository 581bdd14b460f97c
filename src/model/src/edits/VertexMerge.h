// What merging vertices shares with other face edits: the edge ids of a face's outer loop.
#pragma once

#include <set>

#include "model/Id.h"

namespace model::detail {

class MutationWriter;

/// The edge ids of the uses of `face`'s first loop, read through `writer`.
[[nodiscard]] std::set<EntityId> OuterLoopEdgeIds(MutationWriter& writer, EntityId face);

}  // namespace model::detail
