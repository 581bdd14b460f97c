// The common failure tail of operations whose refusals are code 4.
#include "model/ModelError.h"

namespace model::detail {

void OperationError(ModelError& error, std::string message) {
  error.code = ModelError::kInvalidOperation;
  error.message = std::move(message);
  error.entities.clear();
  error.contexts.clear();
}

}  // namespace model::detail
