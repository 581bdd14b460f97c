// Undo and redo on the model.
#include "application/HistoryCommands.h"

#include <optional>
#include <string>

#include "application/CommandErrors.h"
#include "application/src/commands/CommandRefusal.h"

namespace application {

// Turns a direction number into undo or redo, where 0 is undo and any other value is redo, and
// takes one such step on the model. Both the availability query and the step itself treat the
// presence of a step name as proof that there is a step, so the two agree as long as the history
// does not change between them.
HistoryDirection HistoryDirectionFrom(std::uint32_t direction) {
  return direction == 0 ? HistoryDirection::Undo : HistoryDirection::Redo;
}

bool HasHistoryStep(const model::Model& model, HistoryDirection direction) {
  return direction == HistoryDirection::Undo ? model.GetUndoName().has_value()
                                             : model.GetRedoName().has_value();
}

std::expected<void, document::DocumentError> UndoOrRedo(model::Model& model, HistoryDirection direction) {
  const bool undo = direction == HistoryDirection::Undo;
  // The name is taken before stepping, since it describes the step about to be taken and a failure
  // message needs it, as in "Could not undo Add layer: " followed by the model's error.
  const std::optional<std::string> name = undo ? model.GetUndoName() : model.GetRedoName();
  if (!name) return detail::Refuse(undo ? "There is no model operation to undo" : "There is no model operation to redo");
  const auto stepped = undo ? model.Undo() : model.Redo();
  if (!stepped) return std::unexpected(PrefixModelError((undo ? "Could not undo " : "Could not redo ") + *name + ": ", stepped.error()));
  return {};
}

}  // namespace application
