// The tool bar under the menu bar: a button per tool and per plugin tool-bar command, the
// overflow in "More tools", and the active tool's name at the right.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "application/PresentationState.h"
#include "gui/GuiTextures.h"
#include "gui/IconAtlas.h"
#include "gui/MenuEntry.h"

namespace gui {

struct ToolBarItem {
  std::string label;
  std::string shortcut;
  std::string description;
  bool active = false;
  bool enabled = true;
  bool groupStart = false;
  TextureHandle icon{};
  bool hasIcon = false;
  AppRequest request;
};

/// The bar's icons: each tool's picture uploaded once per tool id, plugin SVG icons through
/// the atlas under "plugin/<plugin id>/<command id>".
class ToolBarIcons {
 public:
  ToolBarIcons(TextureUploader* uploader, IconAtlas* atlas) : uploader_(uploader), atlas_(atlas) {}
  ToolBarIcons(const ToolBarIcons&) = delete;
  ToolBarIcons& operator=(const ToolBarIcons&) = delete;
  ~ToolBarIcons() { Clear(); }
  [[nodiscard]] std::optional<TextureHandle> ToolIcon(const application::ToolbarEntry& tool);
  [[nodiscard]] std::optional<TextureHandle> PluginIcon(const std::string& plugin, const std::string& command,
                                                        const std::string& svg, int pixels);
  void Clear();
  /// Tool pictures uploaded so far.
  [[nodiscard]] std::size_t NumToolUploads() const { return toolUploads_; }

 private:
  TextureUploader* uploader_;
  IconAtlas* atlas_;
  std::map<tools::ToolId, std::optional<TextureHandle>> tools_;
  std::size_t toolUploads_ = 0;
};

/// The tools in the state's order, then the plugins' tool-bar commands that have an icon text.
[[nodiscard]] std::vector<ToolBarItem> BuildToolBarItems(const application::PresentationState& state,
                                                         ToolBarIcons& icons);

/// Draws the bar below the menu bar; a click queues the item's request.
void DrawToolBar(const application::PresentationState& state, ToolBarIcons& icons, RequestList& requests);

}  // namespace gui
