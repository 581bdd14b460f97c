// The checks of every command that acts on the selection, and the body that erases it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/Selection.h"

namespace application {

/// A valid leafless edit path, the selection's context equal to it, a non-empty selection and
/// every selected element directly in the edit path's drawing context. The last is the fact the
/// selection keeps, walked only when the selection or its model changed since it was known.
[[nodiscard]] bool SelectionInEditPath(const document::EditContext& edit);

/// False for an empty selection, true for one in the edit path, else code 5 "Selection is
/// outside the active drawing context".
[[nodiscard]] std::expected<bool, document::DocumentError> CheckEditSelection(const document::EditContext& edit);

/// The selected groups and component instances, from the selection's kind counts.
[[nodiscard]] std::uint64_t SelectedContainers(const model::Selection& selection);

/// Code 5 "Could not delete selection: " and the model's message.
[[nodiscard]] document::DocumentError DeleteSelectionError(const model::ModelError& error);

/// Erases `elements` from the edit path's context in one operation named `name`, healing
/// faces, then clears the selection (keeping its context). A refusal changes nothing.
[[nodiscard]] std::expected<void, document::DocumentError> EraseSelection(
    model::Model& model, document::EditContext& edit, std::span<const model::DrawingElement> elements,
    const std::string& name);

}  // namespace application
