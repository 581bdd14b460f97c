// What the document session and the plugin coordinator hand each other: a plugin tool's queued
// events, a plugin's viewport drawing, the deletions of plugin items the user asked for, the
// names of plugin items in the view and the resolver of plugin images.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugincontract/PluginShapes.h"
#include "plugincontract/PluginToolEvents.h"

namespace drawing {
struct ImageBitmap;
}  // namespace drawing

namespace application {

/// The queued events of one plugin tool, in queue order.
struct PluginToolInput {
  std::string pluginId;
  std::string toolId;
  std::vector<plugincontract::PluginToolEvent> events;
};

/// One plugin's viewport drawing of this frame; a null drawing draws nothing.
struct PluginViewportOutput {
  std::string pluginId;
  std::uint64_t generation = 0;  ///< the plugin's run that drew
  std::shared_ptr<const plugincontract::PluginViewport> viewport;
};

/// Items of one plugin the user deleted, for the plugin to remove.
struct PluginItemDeletion {
  std::string pluginId;
  /// The plugin's drawing generation when the deletion was queued; 0 when it had drawn none.
  std::uint64_t generation = 0;
  std::vector<std::string> itemIds;

  friend bool operator==(const PluginItemDeletion&, const PluginItemDeletion&) = default;
};

/// A selected plugin item.
struct PluginItemRef {
  std::string pluginId;
  std::string itemId;

  friend bool operator==(const PluginItemRef&, const PluginItemRef&) = default;
};

/// Between the plugin id and the item id in an item's name in the view.
inline constexpr char kPluginItemSeparator = '\x1F';

/// "plugin id", the separator, "item id".
[[nodiscard]] std::string PluginItemName(std::string_view pluginId, std::string_view itemId);

/// The text before the first separator and the text after it; without one both are the whole
/// name.
[[nodiscard]] std::pair<std::string, std::string> SplitPluginItemName(std::string_view name);

/// The image `imageName` of plugin `pluginId`, or null when it has none.
using PluginImageResolver =
    std::function<std::shared_ptr<const drawing::ImageBitmap>(std::string_view pluginId, std::string_view imageName)>;

}  // namespace application
