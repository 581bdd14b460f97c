// An open, named model operation: the handle that edits pass on and that commits, amends
// or abandons the operation.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "model/ModelChangeSet.h"
#include "model/ModelError.h"

namespace model {

class Model;

namespace detail {
class ModelState;
}  // namespace detail

/// Movable, not copyable. Destroying or move-assigning over an open operation aborts it,
/// restoring the model. The serial is 0 once committed, aborted or moved from.
class ModelOperation {
 public:
  ModelOperation(ModelOperation&& other) noexcept;
  ModelOperation& operator=(ModelOperation&& other) noexcept;
  ModelOperation(const ModelOperation&) = delete;
  ModelOperation& operator=(const ModelOperation&) = delete;
  ~ModelOperation();

  /// The model still exists and its open operation has this handle's serial.
  bool IsActive() const;
  /// Active and some change category was recorded.
  bool HasChanges() const;
  /// Makes the operation one undoable step (none when it recorded nothing).
  [[nodiscard]] std::expected<ModelChangeSet, ModelError> Commit();
  /// Commits into the newest history entry, which must have produced `revision` with
  /// nothing undone since.
  [[nodiscard]] std::expected<ModelChangeSet, ModelError> Amend(std::uint64_t revision);
  /// Abandons the operation; the model returns to its state before it.
  void Abort();
  /// Writes back, inside this fresh operation, the before-state of the newest history
  /// entry, which must have produced `revision`.
  [[nodiscard]] std::expected<void, ModelError> RevertLastCommitted(std::uint64_t revision);

  std::uint64_t Serial() const { return serial_; }
  const std::weak_ptr<detail::ModelState>& State() const { return state_; }

 private:
  friend class Model;
  ModelOperation(std::weak_ptr<detail::ModelState> state, std::uint64_t serial)
      : state_(std::move(state)), serial_(serial) {}

  [[nodiscard]] std::expected<ModelChangeSet, ModelError> CommitImpl(std::optional<std::uint64_t> amend);

  std::weak_ptr<detail::ModelState> state_;
  std::uint64_t serial_ = 0;
};

}  // namespace model
