// The error value of every model operation.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/Id.h"

namespace model {

/// `message` is a lower-case phrase without a final period in the model operations.
/// `entities` names the entities the failure is about, `contexts` the drawing-context
/// indexes; both are often empty.
struct ModelError {
  static constexpr std::uint32_t kInvalidEntity = 0;   // invalid, deleted or foreign entity or context
  static constexpr std::uint32_t kGeometry = 1;        // geometry or topology cannot be made
  static constexpr std::uint32_t kTransform = 2;       // transform, numeric value or range refused
  static constexpr std::uint32_t kDefinitionCycle = 3; // a definition would contain itself
  static constexpr std::uint32_t kInvalidOperation = 4;  // operation, state or setting refused
  static constexpr std::uint32_t kNothingToUndo = 5;   // undo or redo has nothing to do now

  ModelError(std::uint32_t code, std::string message, std::vector<EntityId> entities = {},
             std::vector<std::uint64_t> contexts = {})
      : code(code),
        message(std::move(message)),
        entities(std::move(entities)),
        contexts(std::move(contexts)) {}

  friend bool operator==(const ModelError&, const ModelError&) = default;

  std::uint32_t code;
  std::string message;
  std::vector<EntityId> entities;
  std::vector<std::uint64_t> contexts;
};

namespace detail {

/// Fills `error` with code 4, `message`, and no entities or contexts.
void OperationError(ModelError& error, std::string message);

/// A code 4 error with `message` and no ids.
inline ModelError OperationError(std::string message) {
  return ModelError(ModelError::kInvalidOperation, std::move(message));
}

}  // namespace detail
}  // namespace model
