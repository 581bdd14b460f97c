// The checks every edit makes before it looks at its arguments: the model still exists and
// the given operation is that model's open operation.
#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "model/Entities.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"

namespace model::detail {

class ModelState;

/// Steps 1 and 2 of a drawing-context edit: the context's model, to be held until the edit
/// returns, when `operation` reaches that very model and names its open operation (a serial
/// of 0 never does). Otherwise code 4 "{subject} requires the active operation for this
/// model", such as "guide creation requires the active operation for this model".
[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> LockContextForEdit(
    const Entities& context, const ModelOperation& operation, std::string_view subject);

/// Steps 1 to 3 of an edit through an entity handle: the handle's model, when `operation`
/// belongs to it and is active. Otherwise code 4 with the family's message, such as
/// "invalid visibility operation".
[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> LockEntityForEdit(
    const std::weak_ptr<ModelState>& handleState, const ModelOperation& operation,
    std::string_view familyMessage);

}  // namespace model::detail
