// The state every command wrapper runs on (paint settings, clipboard, Make Component prompt)
// and the wrappers of the edit requests: each validates, cancels the tool operation, runs its
// body in one named model operation and finishes through the host.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "application/AppRequest.h"
#include "application/CommandFramework.h"
#include "application/EditHost.h"
#include "application/HistoryCommands.h"
#include "application/LayerCommands.h"
#include "application/PaintSettings.h"
#include "application/SceneCommands.h"
#include "application/SectionState.h"
#include "application/SessionDocument.h"
#include "application/VisibilityCommands.h"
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

/// The model and revision that the last Soften Edges change left.
struct SoftenRecord {
  std::uint64_t modelId = 0;
  std::uint64_t revision = 0;
};

/// The material and the revision the last colour edit left, so that a drag makes one step.
struct ColorEditRecord {
  std::uint64_t modelId = 0;
  std::uint64_t revision = 0;
  std::uint64_t materialId = 0;
};

/// Whether a clipboard command keeps the selection (copy) or deletes it (cut).
enum class ClipboardAction : bool { Copy = false, Cut = true };

/// A member of the session; every optional starts empty.
struct EditState {
  PaintSettings paint;
  std::optional<ColorEditRecord> colorEditRecord;  ///< consecutive colour edits share a step
  std::optional<ClipboardContent> clipboard;
  std::optional<std::string> componentName;  ///< set while the Make Component prompt is open
  std::optional<ShowSceneMemo> showSceneMemo;  ///< the last show with a change, for amending

  void CloseComponentPrompt() { componentName.reset(); }
  [[nodiscard]] bool HasClipboard() const { return clipboard.has_value(); }
  [[nodiscard]] const std::optional<std::string>& ComponentPrompt() const { return componentName; }
  /// At shutdown: drops the clipboard, closes the prompt, forgets the paint material and
  /// the last Show Scene and Soften Edges changes (nothing after it amends their steps).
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
  /// Starts the Change Axes tool for the one selected component instance; otherwise code 5
  /// "Select one component to change its axes".
  [[nodiscard]] std::expected<void, document::DocumentError> ChangeAxes(const document::EditContext& editContext,
                                                                        EditHost& host);

  using Result = std::expected<void, document::DocumentError>;

  // Deleting, hiding and the clipboard (SelectionWrappers.cpp).
  /// "Delete selection".
  [[nodiscard]] Result DeleteSelectionRequest(document::EditContext& edit, CommandContext& context, EditHost& host);
  [[nodiscard]] Result DeleteSelection(document::EditContext& edit, CommandContext& context, EditHost& host,
                                       const std::string& name);
  [[nodiscard]] Result ApplySelectionVisibility(SessionDocument& record, CommandContext& context, EditHost& host);
  [[nodiscard]] Result UnhideRequest(std::uint32_t mode, SessionDocument& record, CommandContext& context,
                                     EditHost& host);
  [[nodiscard]] Result SetTargetVisibility(const SetHiddenAction& action, SessionDocument& record,
                                           CommandContext& context, EditHost& host);
  /// Drops what is already in the wanted state; nothing left does nothing at all.
  [[nodiscard]] Result ApplyVisibility(SessionDocument& record, CommandContext& context, EditHost& host,
                                       std::expected<VisibilityRequest, document::DocumentError> request);
  [[nodiscard]] Result CopySelection(document::EditContext& edit, CommandContext& context, EditHost& host);
  [[nodiscard]] Result CutSelection(document::EditContext& edit, CommandContext& context, EditHost& host);
  [[nodiscard]] Result CopyOrCut(ClipboardAction action, document::EditContext& edit, CommandContext& context,
                                 EditHost& host);
  [[nodiscard]] Result Paste(CommandContext& context, EditHost& host);
  [[nodiscard]] Result PasteInPlace(document::EditContext& edit, CommandContext& context, EditHost& host);

  // Selecting (SelectionWrappers.cpp); no model operation, no synchronisation.
  [[nodiscard]] Result SelectNone(document::EditContext& edit, EditHost& host);
  [[nodiscard]] Result SelectAll(document::EditContext& edit, CommandContext& context, EditHost& host);
  [[nodiscard]] Result InvertSelection(document::EditContext& edit, EditHost& host);
  [[nodiscard]] Result SelectRelated(std::uint32_t mode, document::EditContext& edit, EditHost& host);

  // Containers (ContainerWrappers.cpp).
  [[nodiscard]] Result MakeGroup(document::EditContext& edit, CommandContext& context, EditHost& host);
  /// The prompt's name, trimmed; a refusal keeps the prompt open.
  [[nodiscard]] Result MakeComponent(const MakeComponentAction& action, document::EditContext& edit,
                                     CommandContext& context, EditHost& host);
  [[nodiscard]] Result Explode(document::EditContext& edit, CommandContext& context, EditHost& host);
  [[nodiscard]] Result MakeUnique(document::EditContext& edit, CommandContext& context, EditHost& host);

  // Properties, guides and texts (PropertyWrappers.cpp).
  [[nodiscard]] Result Rename(const RenameAction& action, CommandContext& context, EditHost& host);
  [[nodiscard]] Result SetFacesCamera(const SetFacingCameraAction& action, CommandContext& context, EditHost& host);
  [[nodiscard]] Result DeleteGuides(document::EditContext& edit, CommandContext& context, EditHost& host);
  [[nodiscard]] Result EditText(const SetAnnotationTextAction& action, CommandContext& context, EditHost& host);
  [[nodiscard]] Result ChangeTextStyle(const SetTextStyleAction& action, CommandContext& context, EditHost& host);
  /// Builds the text and hands it to the Paste tool; sets only `handled`.
  [[nodiscard]] Result BeginText3dPlacement(const Place3dTextAction& action, CommandContext& context,
                                            EditHost& host);
  [[nodiscard]] Result RebuildText3d(const Edit3dTextAction& action, CommandContext& context, EditHost& host);

  // Paint and materials (MaterialWrappers.cpp).
  [[nodiscard]] Result SetPaintColor(const SetPaintColorAction& action, CommandContext& context, EditHost& host);
  [[nodiscard]] Result PaintWithMaterial(const SelectPaintMaterialAction& action, CommandContext& context,
                                         EditHost& host);
  [[nodiscard]] Result EditMaterialColor(const EditMaterialColorAction& action, CommandContext& context,
                                         EditHost& host);
  /// The material keeps its colour; the image is stored as PNG.
  [[nodiscard]] Result EditMaterialTexture(const EditMaterialTextureAction& action, CommandContext& context,
                                           EditHost& host);
  [[nodiscard]] Result RenameMaterial(const RenameMaterialAction& action, CommandContext& context, EditHost& host);
  [[nodiscard]] Result DeleteMaterial(const DeleteMaterialAction& action, CommandContext& context, EditHost& host);
  [[nodiscard]] Result RemoveUnusedMaterials(CommandContext& context, EditHost& host);
  /// In the current paint colour (white without one), then paints with it.
  [[nodiscard]] Result CreateMaterial(const CreateMaterialAction& action, CommandContext& context, EditHost& host);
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
