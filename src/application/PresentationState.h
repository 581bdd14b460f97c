// What the interface draws each frame: the presentation state the session builds (menus, tool
// bar, status line, panels, dialogs and viewport labels) and the view model that pairs it with
// the viewport's frame snapshot. Plain values: copies and shared references, no pointers into
// the session, so the interface may keep the record for the whole frame.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/RequestFields.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Scene.h"
#include "model/Selection.h"
#include "model/UnitSettings.h"
#include "plugincontract/PluginEntry.h"
#include "plugincontract/PluginInstallPreview.h"
#include "render/FrameSnapshot.h"
#include "render/ImageBitmap.h"
#include "tools/IconView.h"
#include "tools/Tool.h"
#include "tools/ToolId.h"

namespace application {

/// The selection is exactly one 3D text component instance: the instance and its settings.
struct SelectedText3d {
  model::ComponentInstance instance;
  Text3dPreview settings;  ///< the default font (empty) when the stored settings name none
};

/// A textured face under a right click: its "Texture" submenu.
struct ContextTextureRecord {
  model::DrawingElement face;
  ContextMenuHit hit;
  bool resetAllowed = false;

  friend bool operator==(const ContextTextureRecord&, const ContextTextureRecord&) = default;
};

/// The viewport context menu while it is open: the session's target record completed with
/// what the menu's entries need to know.
struct ViewportMenuState {
  std::uint64_t serial = 0;      ///< a new value for each opening of the menu
  std::array<float, 2> point{};  ///< the menu's position, interface units
  /// The group or component "Edit Group" / "Edit Component" opens; none hides the entry.
  std::optional<model::InstancePath> openTarget;
  std::string openLabel;   ///< "Edit Group" or "Edit Component"; empty without a target
  std::string closeLabel;  ///< "Close Group" or "Close Component"; empty at the root
  bool canHide = false;
  bool canUnhide = false;
  bool hiddenElementsExist = false;  ///< Unhide Last has something to show
  bool someCandidateHidden = false;  ///< Unhide All has something to show
  bool sectionPlaneSelected = false;
  bool sectionPlaneActive = false;
  /// Where the pick ray met a textured face's plane (world space), valid only with `hitValid`.
  std::array<double, 3> hitPoint{};
  bool hitValid = false;
  /// The Position Texture tool's mode when its pin mode opened the menu.
  std::optional<std::uint8_t> textureMode;
  bool fixedPins = false;  ///< the Position Texture tool keeps its pins fixed
  std::optional<ContextTextureRecord> texture;

  friend bool operator==(const ViewportMenuState&, const ViewportMenuState&) = default;
};

/// The drawing context the user works in and its selection.
struct ActiveContext {
  model::InstancePath path;  ///< the edit context, else the model root; empty without a model
  /// A copy of the document's selection, shared while the selection is unchanged; null
  /// without a document.
  std::shared_ptr<const model::Selection> selection;
  bool editable = false;
};

/// The view's display switches.
struct DisplayFlags {
  bool hiddenGeometry = false;
  bool hiddenObjects = false;
  bool guides = true;
  bool perspective = true;  ///< the camera's projection
  bool axes = true;
  bool sectionPlanes = true;
  bool sectionCuts = true;   ///< sections cut the model
  bool sectionFills = true;  ///< cut fills show

  friend bool operator==(const DisplayFlags&, const DisplayFlags&) = default;
};

struct HistoryLimits {
  std::uint64_t entries = 500;
  std::uint64_t bytes = 0x10000000;  ///< 256 MiB
};

/// The last script file run, as the shell keeps it.
struct LastScriptRun {
  std::uint64_t runCount = 0;  ///< raised by every run of a script file
  std::filesystem::path path;
  std::optional<std::uint32_t> errorLine;  ///< 1-based, only when the run failed at a known line
  std::string errorText;                   ///< UTF-8; set together with the line
};

/// One tool of the tool bar.
struct ToolbarEntry {
  tools::ToolId id = 0;
  std::string label;
  std::string shortcut;  ///< such as "Space"; empty without one
  bool active = false;
  tools::IconView icon;  ///< views into the descriptor's static icon data
  tools::IconView cursor;
  std::int32_t order = 0;
  std::uint8_t startsGroup = 0;  ///< the first tool of a run of related tools
};

/// A pointer picture for the window, under the id that a cursor request names (a tool's id):
/// RGBA8 pixels with their hot spot for the window's pointer and, optionally, pixels for a
/// texture.
struct CursorDescription {
  std::uint32_t id = 0;
  std::optional<drawing::ImageBitmap> texture;
  std::optional<drawing::ImageBitmap> cursor;
  std::int32_t hotX = 0;
  std::int32_t hotY = 0;
  friend bool operator==(const CursorDescription&, const CursorDescription&) = default;
};

/// A text drawn over the viewport.
struct ViewportLabel {
  cgmath::Point2<float> position{};  ///< view units
  std::string text;
  std::array<float, 4> color{0.0f, 0.0f, 0.0f, 1.0f};

  friend bool operator==(const ViewportLabel&, const ViewportLabel&) = default;
};

/// Four screen points (view units) in order, each with its texture coordinate.
struct ImageQuad {
  std::array<cgmath::Point2<float>, 4> points{};
  std::array<cgmath::Point2<float>, 4> uv{};

  friend bool operator==(const ImageQuad&, const ImageQuad&) = default;
};

/// An image drawn over the viewport: an 8 by 8 grid of cells for world corners (only the cells
/// whose four points project), one quad for screen corners.
struct ViewportImage {
  std::shared_ptr<const drawing::ImageBitmap> image;
  std::vector<ImageQuad> quads;
  float opacity = 1.0f;  ///< 0 to 1

  friend bool operator==(const ViewportImage&, const ViewportImage&) = default;
};

/// One of the current tool's switchable modes.
struct ToolToggle {
  std::string label;
  bool on = false;

  friend bool operator==(const ToolToggle&, const ToolToggle&) = default;
};

/// A sample value the status area offers, with what it means.
struct ValueSample {
  std::string example;
  std::string label;

  friend bool operator==(const ValueSample&, const ValueSample&) = default;
};

/// The current tool's guidance, copied out of the tool.
struct ToolGuidanceText {
  std::string prompt;
  std::vector<tools::KeyHint> keyHints;  ///< views into static text
  std::vector<std::string> stepNames;
  std::uint64_t currentStep = 0;
  std::vector<ValueSample> sampleValues;
  std::vector<ToolToggle> toggles;  ///< up to three, those with a label
  bool warning = false;             ///< the prompt is a message (a refusal or a failed event)
  std::string message;
};

/// Everything the interface reads in a frame; a default record is the state without a session.
struct PresentationState {
  /// @name Selected 3D text and the context menu
  /// @{
  std::optional<SelectedText3d> selectedText3d;
  bool text3dSettingsReadable = false;
  std::optional<ViewportMenuState> contextMenu;
  /// @}

  /// @name Units and paint
  /// @{
  model::UnitSettings modelUnits;
  model::UnitSettings newModelUnits;
  std::optional<RgbaColor> paintColor;  ///< none: paint without a colour
  std::optional<model::Material> paintMaterial;
  bool paintToolActive = false;  ///< Paint (17) or Pick material (23) is the active tool
  bool pickingMaterial = false;
  bool sessionEditable = false;
  /// @}

  /// @name The edit context and the selection texts
  /// @{
  ActiveContext activeContext;
  std::string contextPathText = "Model";  ///< "Model / Wall / Door"
  std::string selectionSummary;           ///< "2 faces, 1 edge"; empty for no selection
  std::uint64_t modelId = 0;              ///< 0 without a document
  /// @}

  /// @name Availability and the document prompts
  /// @{
  bool ready = false;
  bool hasDocument = false;
  bool modified = false;
  /// A replacement waits for the unsaved-changes answer; the shell may clear or raise it
  /// while it asks its own questions (quitting, saving first).
  bool unsavedChangesPrompt = false;
  /// The UTF-8 file name the "Replace project?" prompt names; the prompt is open while set.
  std::string replaceProjectName;
  bool canImport = false;           ///< editable
  bool canEdit = false;             ///< editable
  bool canExport = false;           ///< editable
  bool scriptingAvailable = false;  ///< set by the shell
  /// @}

  /// @name Script console (set by the shell)
  /// @{
  std::shared_ptr<const std::string> consoleText;  ///< may be null
  std::uint64_t consoleRevision = 0;
  bool consoleContinuation = false;  ///< an unfinished multi-line input is open
  LastScriptRun lastScriptRun;
  /// @}

  /// @name Command enablement
  /// @{
  bool canUndo = false;
  bool canRedo = false;
  bool hasSelection = false;      ///< a non-empty selection inside the edit context, editable
  bool canZoomSelection = false;  ///< the selection has bounds
  bool hasSelectedViewItems = false;
  bool canCopy = false;
  bool canCut = false;
  bool canPaste = false;
  bool canGroup = false;
  bool canExplode = false;
  bool canMakeUnique = false;
  bool canMakeFaces = false;
  bool canDivide = false;
  bool canSoften = false;
  bool canUnsoften = false;
  bool canIntersect = false;
  bool canOuterShell = false;
  bool canUnion = false;
  bool canSubtract = false;
  std::string solidMessage;  ///< why the solid operations cannot run; empty for none
  bool holdsEdgeOrFace = false;
  bool holdsFace = false;
  bool holdsPainted = false;  ///< some selected element has a material
  bool canMakeComponent = false;
  /// @}

  /// The name the open Make Component prompt proposes.
  std::optional<std::string> pendingComponentName;

  /// @name View, camera and scenes
  /// @{
  DisplayFlags display;
  model::Camera camera;
  std::vector<std::string> sceneNames;
  std::vector<bool> sceneSavesLayers;
  std::optional<std::uint64_t> currentScene;  ///< the first scene whose camera is the view's
  bool scenesPlaying = false;
  bool sceneTransitionMoving = false;  ///< a scene transition moves the camera
  std::optional<std::uint64_t> playedScene;
  double transitionSeconds = 0.0;  ///< the moving transition's length; 0 when none moves
  model::SceneTransition sceneTransition;
  /// @}

  /// @name History
  /// @{
  std::string undoName;
  std::string redoName;
  std::uint64_t undoCount = 0;
  std::uint64_t undoBytes = 0;
  HistoryLimits historyLimits;
  /// @}

  /// @name Document, loading and messages
  /// @{
  bool loading = false;          ///< a load or an import placement is in progress
  std::string documentFileName;  ///< UTF-8; empty for an unsaved document
  std::string loadingFileName;   ///< UTF-8
  std::string windowTitle = "Plenora";
  std::string message;
  std::uint64_t messageSerial = 0;
  std::uint64_t selectionClicks = 0;
  std::uint64_t textEditRequests = 0;
  std::vector<std::string> importWarnings;
  /// @}

  /// @name Tool bar
  /// @{
  std::vector<ToolbarEntry> toolbar;
  /// The current tool's own pointer, when it has one.
  std::vector<CursorDescription> cursors;
  bool scenePresented = false;
  /// The scene keeper's record, copied unchanged while it is presented.
  std::optional<std::array<std::uint64_t, 4>> sceneStatistics;
  /// @}

  /// @name Viewport overlay
  /// @{
  std::vector<ViewportLabel> viewportLabels;
  std::vector<ViewportImage> viewportImages;
  std::string cursorTooltip;
  cgmath::Point2<float> pointer{};  ///< view units
  /// @}

  /// @name Current tool
  /// @{
  std::string toolLabel;
  ToolGuidanceText guidance;
  std::string statusText;  ///< "Label: status"
  std::string valueLabel = "Distance";
  std::string valueText;
  std::string valueSuffix;  ///< shown after the value inside the box; empty for none
  bool copyMode = false;
  std::string inferenceLock = "none";
  std::uint32_t valueBoxState = 0;  ///< 1 showing, 2 typing, 3 refused, else 0
  std::string valueMessage;
  /// @}

  /// @name Plugins (set by the plugin coordinator, last)
  /// @{
  std::vector<extensions::PluginEntry> plugins;  ///< in plugin order
  std::vector<extensions::PluginSurfaceView> pluginSurfaces;  ///< drawn this frame
  std::string pluginsFolder;  ///< UTF-8; "" without one
  bool reloadPluginsOnChange = false;
  /// The package waiting for the user's confirmation; none while nothing waits.
  std::optional<extensions::PluginInstallPreview> installPreview;
  std::string pluginCatalogUrl;
  std::string pluginCatalogError;   ///< "" when the last read did not fail
  std::string pluginCatalogSource;  ///< the catalog's host once read; "" before
  std::string pluginNotice;         ///< the latest plugin notice
  std::uint64_t pluginNoticeCount = 0;  ///< raised by one per notice
  /// @}
};

/// What BuildViewModel returns: the state for the interface and the frame for the renderer.
struct ViewModel {
  PresentationState presentation;
  drawing::FrameSnapshot frame;
};

}  // namespace application
