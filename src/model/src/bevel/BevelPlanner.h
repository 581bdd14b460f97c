// The bevel planner: a whole fillet, chamfer or angled bevel of selected edges, computed in
// measurement space without changing the model and handed back in context coordinates.
#pragma once

#include <expected>
#include <span>

#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/bevel/BevelRecords.h"

namespace model::detail {

/// Checks the options, gathers the faces and edges around `edges` (valid edges of the
/// context, no duplicates), makes each edge's cross-section, plans every end vertex, checks
/// the cuts of the unbevelled edges, builds the strips, rebuilds the faces around the
/// corners and converts the result. `referenceFaces` is empty unless the profile is Bevel,
/// then one per edge. The plan's stamp names only the context; the caller stamps the rest.
///
/// Every refusal has code 1 and no context ids; in the order they can arise:
/// "Bevel distance must be positive.", "Fillet segments must be between 1 and 64.",
/// "Bevel requires an invertible measurement transform.", "Select edges to bevel.",
/// "Bevel needs edges that join exactly two faces.", "Bevel cannot round a zero-length edge.",
/// "Bevel cannot round an edge between coplanar faces.", "Bevel cannot round an edge between
/// folded faces.", "Bevel reference faces must be adjacent to their edges.", "Bevel angle must
/// be less than N degrees for these faces.", the corner planner's refusals, "Bevel distance is
/// too large for the adjacent edges." (naming the cut edge), "Bevel distance is too large for
/// this edge's length." (naming the bevelled edge), the face rebuild's refusals and "Bevel
/// would create an invalid face; try a smaller distance.".
[[nodiscard]] std::expected<BevelPlanData, ModelError> PlanBevel(BevelPlanningState& state,
                                                                 std::span<const EntityId> edges,
                                                                 std::span<const EntityId> referenceFaces);

}  // namespace model::detail
