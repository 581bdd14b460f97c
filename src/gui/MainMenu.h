// The main menu as a tree of entries, built each frame from the presentation state and the
// interface switches it reads and flips.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "application/PresentationState.h"
#include "gui/Gui.h"
#include "gui/MenuEntry.h"
#include "render/Environment.h"

namespace gui {

/// The window titles of the panels the Window menu lists: icon glyph, two spaces, title, id.
inline constexpr const char* kModelSettingsWindow = "\xEE\x80\x80  Model Settings###Model Settings";

/// What the main menu reads and changes besides the presentation state. Every pointer must
/// stay valid while the menu's entries live; callables may be empty (the item does nothing).
struct MainMenuContext {
  GuiOptions options;
  drawing::Environment* environment = nullptr;
  std::uint32_t* theme = nullptr;
  bool* themeChangePending = nullptr;
  std::optional<bool>* recoveryFiles = nullptr;
  std::optional<bool>* usageStatistics = nullptr;
  bool* modelSettingsOpen = nullptr;
  bool* diagnosticsOpen = nullptr;
  bool* propertiesOpen = nullptr;
  bool* materialsOpen = nullptr;
  bool* backdropColorOpen = nullptr;
  bool* resetLayout = nullptr;
  /// Outliner, Scenes, Layers and Soften Edges, in that order.
  std::vector<MenuEntry> panelEntries;
  std::vector<MenuEntry> pluginPanelEntries;
  /// The Scripting menu's entries and the Extensions menu's, used while scripting is available.
  std::vector<MenuEntry> scriptingEntries;
  std::vector<MenuEntry> extensionsEntries;
  /// Help's update entries.
  std::vector<MenuEntry> updateEntries;
  bool feedbackAvailable = false;
  std::function<void()> openFeedback;
  /// Export Image with the last frame's size and the largest image side.
  std::function<void(std::int32_t width, std::int32_t height, std::int32_t largest)> openExportImage;
  std::function<void(std::int32_t width, std::int32_t height)> openExportAnimation;
  FrameDescription lastFrame;
  std::int32_t largestImage = 8192;
  std::function<void()> showScriptConsole;  ///< opens the console with its input focused
  std::function<void()> openNewText3d;
  std::function<void()> openText3d;  ///< on the selected editable 3D text
  std::function<void()> openDivide;
  std::function<void()> openShortcuts;
  std::function<void()> openAbout;
};

/// File, Edit, View, Window, then Scripting and Extensions while scripting is available, and
/// Help, each a submenu entry.
[[nodiscard]] std::vector<MenuEntry> BuildMainMenu(MainMenuContext& context,
                                                   const application::PresentationState& state, RequestList& requests);

/// The Scenes submenu's children: one toggle per scene, "Add Scene", then Play or Stop.
[[nodiscard]] std::vector<MenuEntry> GetSceneEntries(const application::PresentationState& state,
                                                     RequestList& requests);
/// The scene name as a label: "##" never follows on, so "###" shows as "# # #".
[[nodiscard]] std::string SceneLabel(std::string_view name);

}  // namespace gui
