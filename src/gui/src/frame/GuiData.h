// Gui::Data: the GUI's private state. Which file holds which group:
//   Gui.cpp        construction, Initialize, setters, NewFrame, Render, Shutdown, queries
//   GuiEvents.cpp  HandleEvent, HasModal, GetInputCapture, IsIdle, cursors
//   GuiDraw.cpp    Draw and its steps
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "gui/ComponentDialogs.h"
#include "gui/DockLayout.h"
#include "gui/ExportDialogs.h"
#include "gui/FileDialogs.h"
#include "gui/Gui.h"
#include "gui/GuiTextures.h"
#include "gui/IconAtlas.h"
#include "gui/ImFeedback.h"
#include "gui/ImMaterials.h"
#include "gui/ImUpdates.h"
#include "gui/ImportOptionsDialog.h"
#include "gui/MenuEntry.h"
#include "gui/Outliner.h"
#include "gui/PanelState.h"
#include "gui/Panels.h"
#include "gui/PluginSurfaces.h"
#include "gui/Properties.h"
#include "gui/RecoveryDialog.h"
#include "gui/ScriptConsole.h"
#include "gui/ScriptEditor.h"
#include "gui/src/frame/ClickTiming.h"
#include "gui/src/layout/WindowSettingsIndex.h"
#include "gui/Extensions.h"
#include "gui/PluginNotice.h"
#include "gui/Shortcuts.h"
#include "gui/Text3dDialog.h"
#include "gui/ToolBar.h"
#include "gui/ViewportContextMenu.h"
#include "gui/WidgetGallery.h"

struct ImGuiContext;

namespace gui {

/// The window names of the docked panels: icon glyph, two spaces, title, "###", id.
inline constexpr const char* kOutlinerWindow = ImOutliner::kWindowName;
inline constexpr const char* kDiagnosticsWindow = "\xEE\x80\x81  Diagnostics###Model viewer";
inline constexpr const char* kScenesWindow = ImScenes::kWindowName;
inline constexpr const char* kLayersWindow = ImLayers::kWindowName;
inline constexpr const char* kPropertiesWindow = ImProperties::kWindowName;
inline constexpr const char* kMaterialsWindow = ImMaterials::kWindowName;
inline constexpr const char* kSoftenEdgesWindow = ImSoftenEdges::kWindowName;
/// The window over the view's area while the view cannot be drawn.
inline constexpr const char* kViewUnavailableWindow = "##View unavailable";

/// The status bar's height and the tool bar's, below the menu bar.
inline constexpr float kStatusBarHeight = 34.0f;
inline constexpr float kToolBarHeight = 60.0f;

/// Forwards to the uploader Initialize chose; refuses everything before.
class UploaderSwitch final : public TextureUploader {
 public:
  TextureUploader* target = nullptr;
  [[nodiscard]] std::optional<TextureHandle> Upload(const drawing::ImageBitmap& image) override {
    return target != nullptr ? target->Upload(image) : std::nullopt;
  }
  void Destroy(TextureHandle handle) override {
    if (target != nullptr) target->Destroy(handle);
  }
};

struct Gui::Data {
  // Members in construction order.
  GuiOptions options;
  std::filesystem::path layoutFile;
  bool saveLayout = true;
  LayoutWriter layoutWriter;
  WindowHost* host = nullptr;

  bool extensionsOpen = false;
  bool modelSettingsOpen = false;
  bool diagnosticsOpen = false;
  drawing::Environment environment{drawing::Backdrop::Studio, {0xC9, 0xCC, 0xCF}};
  bool backdropColorOpen = false;
  std::uint32_t themeMode = 0;
  bool systemUsesLight = false;
  bool themeChangePending = false;
  std::map<std::string, std::string> shortcuts;
  ImShortcuts shortcutsPanel;
  std::vector<ShortcutCommand> shortcutCommands;  ///< rebuilt or emptied each frame
  bool resetLayout = false;
  DockRect viewportRect;
  bool viewportValid = false;
  std::string viewUnavailable;  ///< why the 3D view cannot be drawn; empty while it can

  struct CursorEntry {
    std::optional<platform::CustomCursor> cursor;
    std::optional<TextureHandle> texture;
  };
  std::unordered_map<std::uint32_t, CursorEntry> cursors;
  int cursorSlotsUsed = 0;

  bool initialized = false;
  bool loading = false;
  bool propertiesOpen = true;
  bool materialsOpen = false;
  PanelState panelState;
  DockLayout layout;
  detail::WindowSettingsIndex windowSettings;
  ImOutliner outliner{&layout};
  ImScenes scenes{&layout};
  ImLayers layers{&layout};
  ImSoftenEdges softenEdges{&layout};
  ImProperties properties{&layout};
  ImPluginSurfaces pluginSurfaces;
  ImCreateComponentDialog createComponent;
  ImDivideDialog divide;
  ImExportImageDialog exportImage;
  ImExportAnimationDialog exportAnimation;
  ImImportOptionsDialog importOptions;
  ImText3dDialog text3d;
  ImRecoveryDialog recovery;
  std::optional<application::DialogPreview> lastPreview;  ///< the last one queued
  ImScriptConsole console;
  ImScriptEditor editor;
  ImWidgetGallery gallery;
  std::uint64_t lastTextEditRequests = 0;
  GlTextureUploader glUploader;
  MemoryTextureUploader memoryUploader;
  UploaderSwitch uploader;  ///< the GL uploader with a GPU layer, else the memory one
  IconAtlas icons{&uploader};
  GuiTextureCache textures{&uploader};
  ToolBarIcons toolBarIcons{&uploader, &icons};
  ViewportContextMenu contextMenu;
  std::optional<bool> recoveryFilesEnabled;
  std::optional<bool> usageStatisticsEnabled;
  ImFeedback feedback{&uploader};
  ImUpdates updates;
  ImMaterials materials{&uploader, &layout};
  PluginNotice pluginNotice;
  ImExtensions extensions;
  FrameDescription lastFrame;

  FileDialogService fileDialog;
  bool aboutRequested = false;
  std::string aboutLinkFailure;  ///< why the About dialog's last licence link did not open

  ImGuiContext* context = nullptr;
  ClickTiming clicks;
  std::uint64_t inputQueued = 0;   ///< ImGui input events fed so far
  std::uint64_t inputHandled = 0;  ///< of those, handled by ImGui's frames
  /// Frames begun since one handled input or saw the display change size.
  int framesSinceInput = 0;
  ImVec2 lastDisplaySize{};
  /// The keyboard capture a panel asked of the frame being drawn (ImGui forgets it when the
  /// next frame starts): -1 none asked, 0 or 1.
  int keyboardAsked = -1;
  /// This frame's Escape closed menus: it goes no further.
  bool escapeClosedMenus = false;
  bool rendererReady = false;
  float fontDensity = 1.0f;  ///< the display scale the font atlas was made for
  bool environmentChanged = false;
  std::uint64_t lastErrorShown = 0;

  // GuiDraw.cpp
  void DrawPrompts(const application::PresentationState& state, std::vector<AppRequest>& requests);
  void DrawViewportOverlay(const application::PresentationState& state);
  void DrawDockSpace();
  /// Over the view's area while the view cannot be drawn: the reason, centred.
  void DrawViewUnavailable();
  void DrawDiagnostics(const application::PresentationState& state);
  void DrawPanels(const application::PresentationState& state, const model::Model* model,
                  std::vector<AppRequest>& requests);
  /// The modal dialogs over the 3D view, then the preview request when it changed; true
  /// while a preview shows.
  bool DrawDialogs(const application::PresentationState& state, const model::Model* model,
                   std::vector<AppRequest>& requests);
  /// Opens the 3D Text dialog on the selected 3D text; empty without one.
  [[nodiscard]] std::function<void()> EditText3dCall(const application::PresentationState& state);
  void DrawAgentPointer(const std::optional<AutomationPresentation>& automation);
  void SaveLayoutIfDue();

  // GuiMenus.cpp
  [[nodiscard]] std::vector<MenuEntry> GetMenuBarMenus(const application::PresentationState& state,
                                                       std::vector<AppRequest>& requests);
  void DrawMenus(const application::PresentationState& state, std::vector<AppRequest>& requests,
                 const std::optional<AutomationPresentation>& automation);
  /// Tool bar, status bar, Model Settings, Backdrop Color, context menu and error popup.
  void DrawBars(const application::PresentationState& state, std::vector<AppRequest>& requests);

  // GuiEvents.cpp
  void RegisterCursor(const CursorDescription& description);
  /// Escape closes the open menus and lists, above any modal dialog, when the frame starts.
  void CloseMenusOnEscape();
  void ReleaseCursors();
};

/// ImGui's key for a GLFW key value; ImGuiKey_None for keys it has no name for.
[[nodiscard]] int ImGuiKeyFor(int glfwKey);

}  // namespace gui
