// What the plugin host and the application hand each other for plugin tools and viewport
// drawings: the queued events of one tool, what the tool shows afterwards, the tool a plugin
// asked to select, and one plugin's drawing over the viewport.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugincontract/PluginShapes.h"
#include "plugincontract/PluginToolEvents.h"
#include "scripting/HostRequests.h"

namespace scripting {

/// A tool state's or a viewport drawing's JSON text is read only up to this many bytes.
inline constexpr std::uint64_t kPluginDrawingBytes = 8388608;

/// The queued events of one plugin tool, in the order they happened; none asks the tool only to
/// draw its state again.
struct ToolInput {
  std::string pluginId;
  std::string toolId;
  std::vector<plugincontract::PluginToolEvent> events;
};

/// What one plugin tool shows after its events ran.
struct ToolOutput {
  std::string pluginId;
  std::string toolId;
  plugincontract::PluginToolState state;
};

/// The tool a plugin asked to select; an empty id selects the default tool.
struct PluginToolRequest {
  std::string toolId;
  PluginOrigin origin;

  bool operator==(const PluginToolRequest&) const = default;
};

/// One plugin's drawing over the viewport, shared read-only with whoever draws it.
struct ViewportOutput {
  std::string pluginId;
  std::uint64_t generation = 0;  ///< the plugin's run when the drawing was read
  std::shared_ptr<const plugincontract::PluginViewport> viewport;
};

}  // namespace scripting
