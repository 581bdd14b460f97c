// The panels, dialogs, Properties sections and tool options a plugin shows: the surface record
// the user interface reads, the widget events the window hands back, and the open/close step
// shared by the plugin's own calls and the user's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plugincontract/PluginWidgetEvents.h"
#include "plugincontract/PluginWidgets.h"

namespace scripting {

struct PluginRecord;

/// @name Limits
/// @{
/// Surfaces of all kinds one plugin may add.
inline constexpr std::uint64_t kMostSurfaces = 200;
/// Bytes of a surface's id and title.
inline constexpr std::uint64_t kSurfaceIdBytes = 256;
inline constexpr std::uint64_t kSurfaceTitleBytes = 65536;
/// Bytes of the widget JSON one draw may return.
inline constexpr std::uint64_t kWidgetTextBytes = 8388608;
/// @}

/// What a surface is; the numbers are what addSurface's kind word maps to.
enum class SurfaceKind : std::uint32_t {
  Panel = 0,        ///< "panel": a window the user opens and closes
  Dialog = 1,       ///< "dialog": a window the plugin opens, modal or not
  Properties = 2,   ///< any other word: a block of the Properties panel, drawn every frame
  ToolOptions = 3,  ///< "toolOptions": the options of one of the plugin's tools
};

/// "panel", "dialog", "Properties section" or "tool's options", as messages name the kind.
[[nodiscard]] const char* SurfaceKindLabel(SurfaceKind kind);

/// One surface of a running plugin, in the order the plugin added them.
struct PluginSurface {
  std::string id;  ///< unique within the plugin; tool options use "@tool/" and the tool id
  std::string title;
  SurfaceKind kind = SurfaceKind::Panel;
  bool modal = false;  ///< dialogs only
  /// Panels and dialogs: shown; Properties sections: the last draw showed a container; tool
  /// options: their tool is active.
  bool open = false;
  float width = 0.0f;  ///< the size the plugin asks for in pixels, 0 for none; never negative
  float height = 0.0f;
  /// The last widget list that read well; null before the first draw and after one that
  /// answered "null". Shared with the user interface, never changed in place.
  std::shared_ptr<const std::vector<plugincontract::PluginWidget>> widgets;
  /// What the user interface shows for the surface; the last good widgets are kept meanwhile.
  std::optional<std::string> error;
};

/// The widget events of one surface in one frame, made by the window from what the user did.
struct SurfaceInput {
  std::string pluginId;
  std::string surfaceId;
  std::uint64_t generation = 0;  ///< the plugin's generation when the events were made
  std::vector<plugincontract::PluginWidgetEvent> events;
};

/// The last widget edit that committed a model operation: a later edit of the same gesture
/// amends that history entry instead of adding one.
struct WidgetGesture {
  std::string pluginId;
  std::string surfaceId;
  std::uint64_t generation = 0;
  std::uint64_t interaction = 0;  ///< the events' nonzero interaction number
  std::uint64_t modelId = 0;      ///< model::Model::GetId of the edited model
  std::uint64_t revision = 0;     ///< the model's revision after the commit
};

/// Sets the surface's open flag. Opening also forgets that its draw was stopped or must wait.
/// A panel's key (the plugin id, "/" and the surface id) joins or leaves `openPanels`, and
/// `saveState` is called when the set changed. Runs no plugin code.
void UpdateSurfaceOpen(PluginRecord& record, PluginSurface& surface, bool open, std::set<std::string>& openPanels,
                       const std::function<void()>& saveState);

}  // namespace scripting
