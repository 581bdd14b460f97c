// Plugin surfaces in the window: a plugin's widget list drawn through the shared controls, each
// change turned into a widget event; its panels as floating windows, its dialogs centred (modal
// ones nested in the order they opened), its Properties sections and its tool's options in the
// viewport's corner, and the Window menu's panel toggles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "gui/MenuEntry.h"
#include "model/UnitSettings.h"
#include "plugincontract/PluginEntry.h"
#include "plugincontract/PluginWidgetEvents.h"
#include "plugincontract/PluginWidgets.h"

namespace gui {

class GuiTextureCache;

/// @name Bounds of what a plugin asks ImGui for
/// @{
/// Columns of one table or grid: ImGui's tables take fewer than 512.
inline constexpr std::size_t kMostPluginColumns = 511;
/// The largest width, height or line count a plugin widget or window gets.
inline constexpr float kMostPluginExtent = 16384.0f;
/// @}

/// A plugin's size made safe: not finite or negative gives 0, and at most kMostPluginExtent.
[[nodiscard]] float PluginExtent(float size);

/// The on-screen size of an image of `pixelWidth` by `pixelHeight` for a widget asking
/// `width` by `height` (0: not given): the image's own size, the one given, or the missing
/// one kept in proportion; each side a PluginExtent.
[[nodiscard]] std::pair<float, float> PluginImageSize(float pixelWidth, float pixelHeight, float width, float height);

/// `number` to the nearest whole number, halves away from zero, within int's range.
[[nodiscard]] int PluginWholeNumber(double number);

/// @name Widgets
/// @{
/// The list in order, runs of property rows in one two-column table each.
void DrawPluginWidgetList(std::span<const plugincontract::PluginWidget> widgets, const model::UnitSettings& units,
                          std::vector<plugincontract::PluginWidgetEvent>& events);
/// One widget with its children; at most one event of its own.
void DrawPluginWidgets(const plugincontract::PluginWidget& widget, const model::UnitSettings& units,
                       std::vector<plugincontract::PluginWidgetEvent>& events);
/// The texture cache image widgets draw from; null: images show a placeholder.
void SetPluginTextureCache(GuiTextureCache* cache);
/// @}

/// @name Surfaces
/// @{
/// `text` with "%" written as "%25" and "#" as "%23", so no "###" of it can reach ImGui.
[[nodiscard]] std::string EscapePluginIdentity(std::string_view text);
/// The title, then "###plugin:", the plugin id, "/" and the surface id (the two ids escaped).
[[nodiscard]] std::string PluginSurfaceWindowName(const extensions::PluginSurfaceView& surface);
/// The surface's error line, then its widgets; each widget event becomes a request.
void DrawPluginSurfaceContent(const extensions::PluginSurfaceView& surface, const model::UnitSettings& units,
                              std::vector<AppRequest>& requests);

/// One modal dialog ImGui holds open, by nesting level.
struct ModalDialogEntry {
  std::string windowName;
  std::uint32_t popupId = 0;
};

class ImPluginSurfaces {
 public:
  /// Panels, then dialogs, modal ones nested in list order.
  void Draw(const application::PresentationState& state, std::vector<AppRequest>& requests);
  /// The open tools' options, 12 px inside the viewport's top-left corner.
  static void DrawToolOptions(const application::PresentationState& state, float minX, float minY, float maxX,
                              float maxY, std::vector<AppRequest>& requests);
  /// The open Properties sections, each folding.
  static void DrawPropertiesSections(const application::PresentationState& state, std::vector<AppRequest>& requests);
  /// One toggle per panel, for the Window menu.
  [[nodiscard]] static std::vector<MenuEntry> MenuEntries(const application::PresentationState& state,
                                                          std::vector<AppRequest>& requests);

 private:
  void DrawModalDialogs(const std::vector<const extensions::PluginSurfaceView*>& dialogs, std::size_t level,
                        const model::UnitSettings& units, std::vector<AppRequest>& requests);
  static void PlaceDialog(const extensions::PluginSurfaceView& surface);

  std::vector<ModalDialogEntry> modalStack_;
};

}  // namespace gui
