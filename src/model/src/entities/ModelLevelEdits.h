// Shared steps of the model-level edits of model::Model: the operation check, the unused
// materials, and keeping scenes free of erased layers and section planes.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "model/Id.h"
#include "model/ModelError.h"

namespace model {
class ModelOperation;
}  // namespace model

namespace model::detail {

class ModelState;
class MutationWriter;

/// Code 4 "invalid model operation" unless `op` belongs to `state` and is its open operation.
[[nodiscard]] std::expected<void, ModelError> CheckModelOperation(const ModelState& state,
                                                                  const ModelOperation& op);

/// The materials of the model's list, in list order, that no live edge, face, group or
/// component instance of any context's element list uses.
[[nodiscard]] std::vector<EntityId> UnusedMaterialIds(const ModelState& state);

/// Takes the ids in `erased` (ascending) out of every scene's hidden layers and active
/// section planes, through `writer`; writes nothing when no scene names one.
void DropErasedFromScenes(MutationWriter& writer, std::span<const EntityId> erased);

}  // namespace model::detail
