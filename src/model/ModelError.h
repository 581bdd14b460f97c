// The error value of every model operation.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/Id.h"

namespace model {

/// The kind of a model failure. The numbers are stable: files, scripts and peers see them.
enum class ModelErrorCode : std::uint32_t {
  kInvalidEntity = 0,     // invalid, deleted or foreign entity or context
  kGeometry = 1,          // geometry or topology cannot be made
  kTransform = 2,         // transform, numeric value or range refused
  kDefinitionCycle = 3,   // a definition would contain itself
  kInvalidOperation = 4,  // operation, state or setting refused
  kNothingToUndo = 5,     // undo or redo has nothing to do now
};

/// The code's number, for messages and for peers that speak numbers.
constexpr std::uint32_t CodeNumber(ModelErrorCode code) {
  return static_cast<std::uint32_t>(code);
}

/// `message` is a lower-case phrase without a final period in the model operations.
/// `entities` names the entities the failure is about, `contexts` the drawing-context
/// indexes; both are often empty.
struct ModelError {
  static constexpr ModelErrorCode kInvalidEntity = ModelErrorCode::kInvalidEntity;
  static constexpr ModelErrorCode kGeometry = ModelErrorCode::kGeometry;
  static constexpr ModelErrorCode kTransform = ModelErrorCode::kTransform;
  static constexpr ModelErrorCode kDefinitionCycle = ModelErrorCode::kDefinitionCycle;
  static constexpr ModelErrorCode kInvalidOperation = ModelErrorCode::kInvalidOperation;
  static constexpr ModelErrorCode kNothingToUndo = ModelErrorCode::kNothingToUndo;

  ModelError(ModelErrorCode code, std::string message, std::vector<EntityId> entities = {},
             std::vector<std::uint64_t> contexts = {})
      : code(code),
        message(std::move(message)),
        entities(std::move(entities)),
        contexts(std::move(contexts)) {}

  friend bool operator==(const ModelError&, const ModelError&) = default;

  ModelErrorCode code;
  std::string message;
  std::vector<EntityId> entities;
  std::vector<std::uint64_t> contexts;
};

/// A geometry or topology refusal: code 1, `message`, no ids. The public name of the planar
/// kernel's detail::GeometryError, for callers outside the model's private folders.
[[nodiscard]] inline ModelError MakeModelError(std::string message) {
  return ModelError(ModelError::kGeometry, std::move(message));
}

namespace detail {

/// Fills `error` with code 4, `message`, and no entities or contexts.
void OperationError(ModelError& error, std::string message);

/// A code 4 error with `message` and no ids.
[[nodiscard]] inline ModelError OperationError(std::string message) {
  return ModelError(ModelError::kInvalidOperation, std::move(message));
}

}  // namespace detail
}  // namespace model
