// The state every command wrapper runs on (clipboard, Make Component prompt) and the wrappers
// of the history, units and component-prompt requests.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "application/CommandFramework.h"
#include "application/EditHost.h"
#include "application/HistoryCommands.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Model.h"
#include "model/UnitSettings.h"

namespace application {

/// Steps the history of the context's document one operation in `direction`: "There is no
/// model operation in that history direction" (code 5) leaves everything alone; otherwise the
/// tool operation is cancelled, the step runs and the session synchronises.
[[nodiscard]] std::expected<void, document::DocumentError> StepHistory(CommandContext& context, EditHost& host,
                                                                      HistoryDirection direction);

/// "Component#" and the first number from 1 on that no component definition is named with.
[[nodiscard]] std::string NextComponentName(const model::Model& model);

/// A member of the session; every optional starts empty.
struct EditState {
  std::optional<ClipboardContent> clipboard;
  std::optional<std::string> componentName;  ///< set while the Make Component prompt is open

  void CloseComponentPrompt() { componentName.reset(); }
  [[nodiscard]] bool HasClipboard() const { return clipboard.has_value(); }
  [[nodiscard]] const std::optional<std::string>& ComponentPrompt() const { return componentName; }
  /// At shutdown: drops the clipboard and closes the prompt.
  void Reset();

  [[nodiscard]] std::expected<void, document::DocumentError> Undo(CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> Redo(CommandContext& context, EditHost& host);
  /// One undo step "Change model units"; nothing at all for the model's current settings.
  [[nodiscard]] std::expected<void, document::DocumentError> ChangeModelUnits(const model::UnitSettings& wanted,
                                                                             CommandContext& context,
                                                                             EditHost& host);
  /// With a selection in the edit context: cancels the tool operation and proposes a name.
  [[nodiscard]] std::expected<void, document::DocumentError> OpenComponentPrompt(
      const document::EditContext& editContext, CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> CancelComponentPrompt();
};

}  // namespace application
