// The checks of every command that acts on the selection, and the body that erases it.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Entity.h"
#include "model/Model.h"

namespace application {

/// A valid leafless edit path, the selection's context equal to it, a non-empty selection and
/// every selected element directly in the edit path's drawing context.
[[nodiscard]] bool SelectionInEditPath(const document::EditContext& edit);

/// False for an empty selection, true for one in the edit path, else code 5 "Selection is
/// outside the active drawing context".
[[nodiscard]] std::expected<bool, document::DocumentError> CheckEditSelection(const document::EditContext& edit);

/// While alive, CheckEditSelection on `edit` answers from one walk of the selection made here
/// instead of walking it again per call. For a run of read-only checks on an unchanging edit
/// context (the facts of one frame); one per thread at a time.
class EditSelectionWalkedOnce {
 public:
  explicit EditSelectionWalkedOnce(const document::EditContext& edit);
  ~EditSelectionWalkedOnce();
  EditSelectionWalkedOnce(const EditSelectionWalkedOnce&) = delete;
  EditSelectionWalkedOnce& operator=(const EditSelectionWalkedOnce&) = delete;
  /// SelectionInEditPath(edit), walked once.
  [[nodiscard]] bool InEditPath() const { return inEditPath_; }
  /// Whether this walk was made on `edit`.
  [[nodiscard]] bool Walked(const document::EditContext& edit) const { return &edit == edit_; }

 private:
  const document::EditContext* edit_;
  bool inEditPath_;
  const EditSelectionWalkedOnce* outer_;
};

/// Code 5 "Could not delete selection: " and the model's message.
[[nodiscard]] document::DocumentError DeleteSelectionError(const model::ModelError& error);

/// Erases `elements` from the edit path's context in one operation named `name`, healing
/// faces, then clears the selection (keeping its context). A refusal changes nothing.
[[nodiscard]] std::expected<void, document::DocumentError> EraseSelection(
    model::Model& model, document::EditContext& edit, std::span<const model::DrawingElement> elements,
    const std::string& name);

}  // namespace application
