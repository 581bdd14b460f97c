// The requests the interface, the agent and plugins hand to the application: one variant,
// its alternatives in a fixed order that access rules and routing key on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/RequestFields.h"
#include "model/Entity.h"
#include "model/ImageTexture.h"
#include "model/InstancePath.h"
#include "model/Scene.h"
#include "model/UnitSettings.h"
#include "plugincontract/PluginWidgetEvents.h"
#include "tools/ToolId.h"

namespace application {

// Materials and paint.
struct SetPaintColorAction {
  // An empty optional is a value of its own, distinct from black or a fully transparent colour, so
  // it has to be tested before it is read. This struct is the variant's first alternative, so a
  // default-constructed AppRequest is exactly this request with no colour.
  std::optional<RgbaColor> color;
};
struct SelectPaintMaterialAction {
  std::optional<model::Material> material;
};
struct EditMaterialColorAction {
  model::Material material;
  RgbaColor color{};
};
/// The image file's bytes are stored as given; no texture removes the material's one.
struct EditMaterialTextureAction {
  model::Material material;
  std::optional<model::ImageTexture> texture;
  // A request that sets only material and texture carries 1 in all four components, opaque white.
  // EditMaterialColorAction's empty braces instead leave the starting colour to RgbaColor itself.
  RgbaColor color{1.0f, 1.0f, 1.0f, 1.0f};
};
struct RenameMaterialAction {
  model::Material material;
  std::string name;
};
struct DeleteMaterialAction {
  model::Material material;
};
// Carries no data: the type alone is the message. Each such request needs its own struct, because
// the variant tells alternatives apart by type and position.
struct RemoveUnusedMaterialsAction {};
struct CreateMaterialAction {
  NewMaterial material;
};
struct PickPaintMaterialAction {};

// Units, visibility and properties.
struct SetUnitSettingsAction {
  model::UnitSettings units;
};
// Has the same payload as SetUnitSettingsAction. Only the separate type keeps the two apart, so a
// visitor must not treat a UnitSettings payload as enough to identify the request.
struct SetNewModelUnitsAction {
  model::UnitSettings units;
};
struct HideSelectionAction {};
struct UnhideAction {
  std::uint32_t scope = 0;
};  ///< 0 selected, 1 last, 2 all
struct SetHiddenAction {
  // A path rather than an element, because one element can appear through several instances and
  // the path says which occurrence is meant.
  model::InstancePath path;
  bool hidden = false;
};
struct RenameAction {
  model::DrawingElement element;
  std::string name;
};
struct SetFacingCameraAction {
  model::DrawingElement definition;
  bool facesCamera = false;
};
struct SetAnnotationTextAction {
  model::DrawingElement element;
  std::string text;
};
struct SetTextStyleAction {
  // The style fields below are independently optional, so one request can carry a size of 14 for
  // every label listed while saying nothing about font or colour.
  std::vector<model::Text> labels;
  std::optional<std::string> font;
  std::optional<double> sizePixels;
  std::optional<RgbaColor> color;
};
struct Place3dTextAction {
  Text3dPreview text;
};
struct Edit3dTextAction {
  model::DrawingElement component;
  Text3dPreview text;
};
struct RevealHiddenAction {
  // A plain bool has no state for "unchanged": a flag the sender leaves out reads as false. To
  // alter one of the three, fill in the other two with their current values.
  bool hiddenGeometry = false;
  bool hiddenObjects = false;
  bool guides = false;
};
struct DeleteGuidesAction {};

// Documents and files.
struct NewDocumentAction {};
struct RequestOpenAction {};
struct RequestSaveAction {
  bool saveAs = false;
};
struct ResolveDiscardAction {
  // The default is to save, so an answer built without setting the choice does not discard the
  // user's work.
  std::uint32_t choice = 0;
};  ///< 0 save, 1 discard, 2 cancel
struct ConfirmOverwriteAction {
  // Starts as a refusal, so replacing an existing file takes an explicit true.
  bool overwrite = false;
};
struct RequestImportAction {};
struct ImportFileAction {
  std::filesystem::path path;
  ImportOptions options;
};  ///< the file's own bytes
struct ExportImageAction {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool includeGuides = false;
  bool transparentBackground = false;
  std::uint32_t format = 0;  ///< 0 PNG, 1 JPEG
  // PNG is lossless, so a quality matters only with format 1. The default is 0, so a sender
  // choosing JPEG has to set this as well.
  std::uint32_t jpegQuality = 0;
};
struct ExportAnimationAction {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // A frame lasts 1 / framesPerSecond seconds, so 25 gives 0.04 s. The default 0 has no frame
  // length, so the sender must supply a rate.
  std::uint32_t framesPerSecond = 0;
};
struct RequestExportGltfAction {};
struct RequestRunScriptAction {};
struct RunScriptFileAction {
  std::filesystem::path path;
};

// Plugins.
struct RunPluginCommandAction {
  // Both identifiers are plain strings, so swapping them in a braced initialiser still compiles.
  // Keep the order plugin first, command second.
  std::string pluginId;
  std::string commandId;
};
struct SetPluginEnabledAction {
  std::string pluginId;
  bool enabled = false;
};
struct SetPluginReloadAction {
  bool reloadOnChange = false;
};
struct SetPluginPermissionsAction {
  std::string pluginId;
  // Permission starts as denied; granting it takes an explicit true.
  bool allowed = false;
};
struct RequestPluginFormatAction {
  std::string pluginId;
  std::string formatId;
  bool isExport = false;
};
struct RequestPluginInstallAction {};
struct ConfirmPluginInstallAction {
  bool install = false;
};
struct SetPluginCatalogAction {
  std::string address;
};
struct PluginUiInputAction {
  std::string pluginId;
  std::string surfaceId;
  // Lets an event from a surface drawn before a plugin restart be told from a current one. If the
  // surface was drawn at generation 3 and the plugin now runs at 4, the numbers differ, and the
  // event may name widgets the new start never made.
  std::uint64_t generation = 0;  ///< the plugin's start generation when the surface was drawn
  plugincontract::PluginWidgetEvent event;
};
struct SetPluginSurfaceOpenAction {
  std::string pluginId;
  std::string surfaceId;
  // States the wanted end state instead of asking for a toggle, so sending the same request twice
  // asks for the same result.
  bool open = false;
};

// Scripting console and preferences.
struct RunInConsoleAction {
  std::string script;
};
struct SubmitConsoleLineAction {
  std::string line;
};
struct ClearConsoleAction {};
struct RequestFeedbackAction {};
struct SetUsageStatisticsAction {
  bool on = false;
};
struct SetRecoveryFilesAction {
  bool on = false;
};
struct SetInterfaceThemeAction {
  std::uint8_t theme = 0;
};  ///< 0 dark, 1 light, 2 match the system
struct ResolveRecoveryAction {
  std::string recoveryId;
  // As with ResolveDiscardAction, the default 0 is the choice that keeps the data.
  std::uint32_t choice = 0;
};  ///< 0 restore, 1 discard
struct SetEnvironmentAction {
  std::uint32_t backdrop = 0;  ///< 0 studio, 1 sky, 2 plain
  // The channels are bytes from 0 to 255, unlike the float components of RgbaColor. Converting to
  // a 0 to 1 scale means dividing by 255, so 51 becomes 0.2.
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
struct SetFeedbackEmailAction {
  std::string email;
};
struct SetCustomShortcutsAction {
  // A map holds one value per key and iterates in key order, whatever order the entries were added
  // in. Inserting a key that is already present keeps the old value, so replacing one needs
  // assignment.
  std::map<std::string, std::string> shortcuts;
};

// Editing.
struct UndoAction {};
struct RedoAction {};
struct DeleteSelectionAction {};
struct CopyAction {};
struct CutAction {};
struct PasteAction {};
struct PasteInPlaceAction {};
struct MakeGroupAction {};
struct ExplodeSelectionAction {};
struct MakeUniqueAction {};
struct MakeFacesAction {};
struct DivideEdgesAction {
  // Cutting an edge into n segments takes n - 1 new points: 4 segments need 3. The default 0
  // describes no division, so the sender must set a count.
  std::uint32_t segments = 0;
};
struct SoftenEdgesAction {
  // The standard trigonometric functions take radians, so this needs converting before use: 20
  // degrees is about 0.349.
  double angleDegrees = 0.0;
  bool smoothNormals = false;
  bool softenCoplanar = false;
};
struct SetEdgesSoftAction {
  // Three states: unset, false and true. Testing the optional itself only asks whether a value is
  // present, so an explicit false passes that test; dereference it to get the setting.
  std::optional<bool> soft;
  std::optional<bool> smooth;
};
struct IntersectFacesAction {
  std::uint32_t scope = 0;
};  ///< 0 model, 1 selection, 2 context
struct CombineSolidsAction {
  std::uint32_t combination = 0;
  bool fromMainMenu = false;
};
struct RequestMakeComponentAction {};
struct CancelMakeComponentAction {};
struct MakeComponentAction {
  // Holds whatever text it is given. Trimming, the UTF-8 check and the search for an equal name
  // belong to ValidateComponentName, which returns the trimmed copy to use.
  std::string name;
};
struct SetDialogPreviewAction {
  // Empty means that there is no preview, so this one request type covers both showing a preview
  // and having none.
  std::optional<DialogPreview> preview;
};

// Camera and display.
struct ZoomExtentsAction {};
struct ZoomSelectionAction {};
struct SetStandardViewAction {
  // The numbers match those of StandardView, which turns anything outside 1 to 6 into the
  // isometric view. Both the default 0 and a stray 7 would therefore end there.
  std::uint32_t view = 0;
};  ///< 0 iso, 1 top, ... 6 right
struct SetProjectionAction {
  // Defaults to a parallel projection, the opposite of CameraSnapshot, whose perspective flag
  // starts true.
  bool perspective = false;
};
struct ShowAxesAction {
  bool shown = false;
};
struct ShowSectionDisplayAction {
  bool sectionPlanes = false;
  bool sectionCuts = false;
  bool sectionFill = false;
};
// Carries no wanted state, unlike ShowAxesAction, so its effect depends on the state found when it
// is handled. Repeating it is not harmless in the way repeating a set request is.
struct ToggleSectionCutAction {};
struct ReverseSectionPlaneAction {};
struct SetSectionSymbolAction {
  model::DrawingElement sectionPlane;
  std::string symbol;
};
struct AlignViewToSectionAction {};

// Scenes.
struct AddSceneAction {};
struct ShowSceneAction {
  // A position, not a lasting identity. After scene 1 of four is deleted, the scene that was at 2
  // is at 1, so an index taken before a deletion or move can name another scene.
  std::uint64_t index = 0;
  // Empty differs from 0.0, which ValidateGlideTime accepts as a time in its own right. Test for
  // presence, not for a nonzero value.
  std::optional<double> glideSeconds;
};
struct RenameSceneAction {
  std::uint64_t index = 0;
  std::string name;
};
struct UpdateSceneAction {
  std::uint64_t index = 0;
};
struct SetSceneSavesLayersAction {
  std::uint64_t index = 0;
  bool savesLayers = false;
};
struct DeleteSceneAction {
  std::uint64_t index = 0;
};
struct MoveSceneAction {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};
struct SetSceneTransitionAction {
  model::SceneTransition transition;
};
struct PlayScenesAction {};
struct StopScenesAction {};

// Layers.
struct AddLayerAction {};
struct RenameLayerAction {
  model::Layer layer;
  std::string name;
};
struct SetLayerColorAction {
  model::Layer layer;
  RgbaColor color{};
};
struct SetLayerVisibleAction {
  model::Layer layer;
  bool visible = false;
};
struct DeleteLayerAction {
  model::Layer layer;
};
struct SetSelectionLayerAction {
  // An empty optional is a request without a layer and must be told apart before the handle is
  // used.
  std::optional<model::Layer> layer;
};

// Tools, textures and components.
struct SelectToolAction {
  tools::ToolId tool = 0;
};
struct PositionTextureAction {
  model::DrawingElement face;
  ContextMenuHit hit;
};
struct ResetTexturePositionAction {
  model::DrawingElement face;
};
struct TexturePositionCommandAction {
  std::uint32_t command = 0;
};
struct ChangeComponentAxesAction {};

// Outliner, contexts and selection.
struct SelectOutlinerItemAction {
  model::InstancePath path;
  // Test the bits with a mask, not by equality: Ctrl is 1, Shift is 2 and both together are 3.
  // Read as an OutlinerClickMode, those numbers would mean add, toggle and remove, and any further
  // bit would give 4 or more, where only the selection's context moves.
  std::uint32_t modifiers = 0;
};  ///< bit 0 Ctrl, bit 1 Shift
struct OpenOutlinerMenuAction {
  model::InstancePath path;
  float x = 0.0f;
  float y = 0.0f;
};
struct EnterContextAction {
  // ContextNavigation::ResolveTarget yields a plan only for a valid path without a leaf, walked
  // from the root. The root itself is allowed when entering, though not in Outliner mode.
  model::InstancePath path;
};
struct LeaveContextAction {};
struct ClearSelectionAction {};
struct SelectAllAction {};
struct InvertSelectionAction {};
struct SelectRelatedAction {
  std::uint32_t relation = 0;
};
struct DismissContextMenuAction {};
struct ExitAction {};

}  // namespace application

namespace gui {

using AppRequest = std::variant<
    application::SetPaintColorAction, application::SelectPaintMaterialAction, application::EditMaterialColorAction,
    application::EditMaterialTextureAction, application::RenameMaterialAction, application::DeleteMaterialAction,
    application::RemoveUnusedMaterialsAction, application::CreateMaterialAction, application::PickPaintMaterialAction,
    application::SetUnitSettingsAction, application::SetNewModelUnitsAction, application::HideSelectionAction,
    application::UnhideAction, application::SetHiddenAction, application::RenameAction,
    application::SetFacingCameraAction, application::SetAnnotationTextAction, application::SetTextStyleAction,
    application::Place3dTextAction, application::Edit3dTextAction, application::RevealHiddenAction,
    application::DeleteGuidesAction, application::NewDocumentAction, application::RequestOpenAction,
    application::RequestSaveAction, application::ResolveDiscardAction, application::ConfirmOverwriteAction,
    application::RequestImportAction, application::ImportFileAction, application::ExportImageAction,
    application::ExportAnimationAction, application::RequestExportGltfAction, application::RequestRunScriptAction,
    application::RunScriptFileAction, application::RunPluginCommandAction, application::SetPluginEnabledAction,
    application::SetPluginReloadAction, application::SetPluginPermissionsAction, application::RequestPluginFormatAction,
    application::RequestPluginInstallAction, application::ConfirmPluginInstallAction,
    application::SetPluginCatalogAction, application::PluginUiInputAction, application::SetPluginSurfaceOpenAction,
    application::RunInConsoleAction, application::SubmitConsoleLineAction, application::ClearConsoleAction,
    application::RequestFeedbackAction, application::SetUsageStatisticsAction, application::SetRecoveryFilesAction,
    application::SetInterfaceThemeAction, application::ResolveRecoveryAction, application::SetEnvironmentAction,
    application::SetFeedbackEmailAction, application::SetCustomShortcutsAction, application::UndoAction,
    application::RedoAction, application::DeleteSelectionAction, application::CopyAction, application::CutAction,
    application::PasteAction, application::PasteInPlaceAction, application::MakeGroupAction,
    application::ExplodeSelectionAction, application::MakeUniqueAction, application::MakeFacesAction,
    application::DivideEdgesAction, application::SoftenEdgesAction, application::SetEdgesSoftAction,
    application::IntersectFacesAction, application::CombineSolidsAction, application::RequestMakeComponentAction,
    application::CancelMakeComponentAction, application::MakeComponentAction, application::SetDialogPreviewAction,
    application::ZoomExtentsAction, application::ZoomSelectionAction, application::SetStandardViewAction,
    application::SetProjectionAction, application::ShowAxesAction, application::ShowSectionDisplayAction,
    application::ToggleSectionCutAction, application::ReverseSectionPlaneAction, application::SetSectionSymbolAction,
    application::AlignViewToSectionAction, application::AddSceneAction, application::ShowSceneAction,
    application::RenameSceneAction, application::UpdateSceneAction, application::SetSceneSavesLayersAction,
    application::DeleteSceneAction, application::MoveSceneAction, application::SetSceneTransitionAction,
    application::PlayScenesAction, application::StopScenesAction, application::AddLayerAction,
    application::RenameLayerAction, application::SetLayerColorAction, application::SetLayerVisibleAction,
    application::DeleteLayerAction, application::SetSelectionLayerAction, application::SelectToolAction,
    application::PositionTextureAction, application::ResetTexturePositionAction,
    application::TexturePositionCommandAction, application::ChangeComponentAxesAction,
    application::SelectOutlinerItemAction, application::OpenOutlinerMenuAction, application::EnterContextAction,
    application::LeaveContextAction, application::ClearSelectionAction, application::SelectAllAction,
    application::InvertSelectionAction, application::SelectRelatedAction, application::DismissContextMenuAction,
    application::ExitAction>;

// Stops the build when an alternative is added or removed, a reminder to revisit whatever keys on
// the positions 0 to 115. It checks only the count: swapping two alternatives still compiles but
// changes their indices, and a struct declared above but not listed in the variant goes unnoticed.
static_assert(std::variant_size_v<AppRequest> == 116);

}  // namespace gui
