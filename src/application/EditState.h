// The state every command wrapper runs on (clipboard, Make Component prompt) and the wrappers
// of the history, units and component-prompt requests.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "application/AppRequest.h"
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

/// The model and revision that the last Soften Edges change left.
struct SoftenRecord {
  std::uint64_t modelId = 0;
  std::uint64_t revision = 0;
};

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

  // Geometry commands on the selection (GeometryWrappers.cpp).
  std::optional<SoftenRecord> softenRecord;  ///< lets consecutive panel changes share a step
  std::vector<model::DrawingElement> softenSelection;

  [[nodiscard]] std::expected<void, document::DocumentError> MakeFaces(document::EditContext& edit,
                                                                      CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> DivideEdges(const DivideEdgesAction& action,
                                                                        document::EditContext& edit,
                                                                        CommandContext& context, EditHost& host);
  /// Amends the previous change's step while the model, its revision and the selection are
  /// the ones that change left.
  [[nodiscard]] std::expected<void, document::DocumentError> SoftenEdges(const SoftenEdgesAction& action,
                                                                        document::EditContext& edit,
                                                                        CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> SetEdgeFlags(const SetEdgesSoftAction& action,
                                                                         document::EditContext& edit,
                                                                         CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> IntersectFaces(const IntersectFacesAction& action,
                                                                           document::EditContext& edit,
                                                                           CommandContext& context, EditHost& host);
  /// From the menu, a selection that does not fit or is no set of solids starts the tool.
  [[nodiscard]] std::expected<void, document::DocumentError> CombineSolids(const CombineSolidsAction& action,
                                                                          document::EditContext& edit,
                                                                          CommandContext& context, EditHost& host);
};

}  // namespace application
