// The common entry checks of edits.
#include "model/src/entities/EditFrame.h"

#include <fmt/format.h>

#include "model/src/state/ModelState.h"

namespace model::detail {

[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> LockContextForEdit(
    const Entities& context, const ModelOperation& operation, std::string_view subject) {
  std::shared_ptr<ModelState> state = context.State().lock();
  const std::shared_ptr<ModelState> operationState = operation.State().lock();
  // `state` is tested first because two expired models both lock to null and would compare equal,
  // and because the last test dereferences it.
  if (!state || operationState != state || !state->IsOperationActive(operation.Serial())) {
    return std::unexpected(
        OperationError(fmt::format("{} requires the active operation for this model", subject)));
  }
  return state;
}

[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> LockEntityForEdit(
    const std::weak_ptr<ModelState>& handleState, const ModelOperation& operation,
    std::string_view familyMessage) {
  std::shared_ptr<ModelState> state = handleState.lock();
  if (!state) return std::unexpected(OperationError(std::string(familyMessage)));
  {
    // The inner block drops this second strong reference as soon as the models are compared.
    const std::shared_ptr<ModelState> operationState = operation.State().lock();
    if (operationState != state) return std::unexpected(OperationError(std::string(familyMessage)));
  }
  // Asked only after the models match, since an operation that is active on another model must not
  // pass.
  if (!operation.IsActive()) return std::unexpected(OperationError(std::string(familyMessage)));
  return state;
}

}  // namespace model::detail
