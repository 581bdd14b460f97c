// Bevel publication: a plan's faces written by their plan vertices and edges, all or nothing.
#pragma once

#include <cstdint>
#include <expected>

#include "model/ModelError.h"
#include "model/src/bevel/BevelRecords.h"

namespace model::detail {

class ModelState;

/// Writes `plan`, current for `context`, inside the open operation `operationSerial` through
/// one writer committed only when everything succeeded: deletes the replaced faces; creates
/// each plan vertex and edge when publication first reaches it (per loop side, the side's
/// end before its start, then its edge) and each face; checks every edge that lost or gained
/// uses; removes the edges of the replaced faces left without use (their curves dissolve)
/// and the vertices left without edges; marks the context with categories 9.
///
/// Refusals, after which the model is as before: code 0 "face is deleted or expired" (the
/// face's id) for a replaced face that is no live face of the context; code 1 "Bevel would
/// create an invalid face; try a smaller distance." for a loop left with fewer than three
/// edges or passing a vertex twice, and for an edge that ends up with three or more uses
/// unless two flat surfaces cross there or an edge there had as many uses before.
[[nodiscard]] std::expected<void, ModelError> PublishBevelPlan(ModelState& state, std::uint64_t context,
                                                               const BevelPlanData& plan,
                                                               std::uint64_t operationSerial);

}  // namespace model::detail
