// The edges between many vertex pairs of a context at once, without building the context's
// edge topology when one pass over its edges costs less.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/src/state/VertexPairLists.h"

namespace model::detail {

class ModelState;

/// EdgesBetweenPairs passes over the edges instead of building the topology part when the
/// pairs number at least one for so many listed edges.
inline constexpr std::size_t kEdgesPerPairScan = 8;

/// The edges between the two vertices of each of `pairs` as ModelState::EdgesBetween lists
/// them; pairs not asked about may be answered too. With the edge topology part unbuilt and
/// pairs enough to pay for it, one pass over the context's live listed edges answers them and
/// the part stays unbuilt; otherwise the part answers.
[[nodiscard]] VertexPairLists EdgesBetweenPairs(ModelState& state, std::uint64_t context,
                                                std::span<const VertexPair> pairs);

}  // namespace model::detail
