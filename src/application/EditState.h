// The state every command wrapper runs on (clipboard, Make Component prompt) and the wrappers
// of the history, units and component-prompt requests.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "application/CommandFramework.h"
#include "application/EditHost.h"
#include "application/HistoryCommands.h"
#include "application/LayerCommands.h"
#include "application/SceneCommands.h"
#include "application/SectionState.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Model.h"
#include "model/Scene.h"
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
  std::optional<ShowSceneMemo> showSceneMemo;  ///< the last show with a change, for amending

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

  // Scenes (SceneWrappers.cpp): each list edit is one step, a list that would not change
  // does nothing at all.
  [[nodiscard]] std::expected<void, document::DocumentError> AddScene(const model::Camera& camera,
                                                                      const SectionState& sections,
                                                                      CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> UpdateScene(std::uint64_t index,
                                                                         const model::Camera& camera,
                                                                         const SectionState& sections,
                                                                         CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> SaveSceneLayers(const SceneLayersRequest& request,
                                                                             CommandContext& context,
                                                                             EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> RenameScene(const SceneRenameRequest& request,
                                                                         CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> DeleteScene(std::uint64_t index,
                                                                         CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> MoveScene(const SceneMoveRequest& request,
                                                                       CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> SetSceneTransition(
      const model::SceneTransition& transition, CommandContext& context, EditHost& host);
  /// "Show scene"; consecutive shows with nothing else in between share one step.
  [[nodiscard]] std::expected<void, document::DocumentError> ShowScene(std::uint64_t index, CommandContext& context,
                                                                       EditHost& host);

  // Layers (LayerWrappers.cpp).
  [[nodiscard]] std::expected<void, document::DocumentError> AddLayer(CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> RenameLayer(const LayerNameRequest& request,
                                                                         CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> SetLayerColor(const LayerColorRequest& request,
                                                                           CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> SetLayerVisible(const LayerVisibilityRequest& request,
                                                                             CommandContext& context,
                                                                             EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> DeleteLayer(const model::Layer& layer,
                                                                         CommandContext& context, EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> MoveSelectionToLayer(
      const std::optional<model::Layer>& layer, const document::EditContext& edit, CommandContext& context,
      EditHost& host);

  // Section planes (SectionPlaneWrappers.cpp).
  [[nodiscard]] std::expected<void, document::DocumentError> ToggleSectionPlane(document::EditContext& edit,
                                                                                CommandContext& context,
                                                                                EditHost& host);
  [[nodiscard]] std::expected<void, document::DocumentError> ReverseSectionPlane(document::EditContext& edit,
                                                                                 CommandContext& context,
                                                                                 EditHost& host);
  /// A symbol that is not valid UTF-8 is refused.
  [[nodiscard]] std::expected<void, document::DocumentError> SetSectionSymbol(const model::DrawingElement& plane,
                                                                              const std::string& symbol,
                                                                              CommandContext& context,
                                                                              EditHost& host);
};

}  // namespace application
