// Undo and redo of one model operation: the check and the body that the session's undo and redo
// wrappers run between cancelling the tool and synchronising.
#pragma once

#include <cstdint>
#include <expected>

#include "document/DocumentError.h"
#include "model/Model.h"

namespace application {

/// The step a history request takes.
enum class HistoryDirection : std::uint32_t { Undo = 0, Redo = 1 };

/// Request values: 0 undo, anything else redo.
[[nodiscard]] HistoryDirection HistoryDirectionFrom(std::uint32_t direction);

/// The model has an operation to undo (or redo).
[[nodiscard]] bool HasHistoryStep(const model::Model& model, HistoryDirection direction);

/// Undoes or redoes the named operation; a refusal names it ("Could not undo Erase: …").
[[nodiscard]] std::expected<void, document::DocumentError> UndoOrRedo(model::Model& model,
                                                                     HistoryDirection direction);

}  // namespace application
