// Breaking curves where an edge insertion met them, so that every curve stays one chain of
// edges that no other edge joins in its interior.
#pragma once

#include <cstdint>
#include <set>

#include "model/Id.h"

namespace model::detail {

class ModelState;
class MutationWriter;

/// For each curve with a vertex of `vertices` where an edge outside the curve meets it, the
/// curve is replaced by plain curves over its runs between those vertices (a run of one edge
/// gets none). A closed curve met at one inner vertex only stays as it is. Cannot fail.
void SplitCurvesAtCrossings(MutationWriter& writer, ModelState& state, std::uint64_t context,
                            const std::set<EntityId>& vertices);

}  // namespace model::detail
