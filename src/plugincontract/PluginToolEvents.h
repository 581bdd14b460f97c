// Plugin tools: the events they receive, written as JSON, and the state they return (prompt,
// measurement box, inference reference, preview shapes), read from JSON.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Id.h"
#include "plugincontract/PluginShapes.h"

namespace plugincontract {

enum class PluginToolEventKind : std::uint32_t {
  Activate = 0,
  Deactivate = 1,
  Suspend = 2,  ///< a temporary tool took over
  Resume = 3,   ///< the temporary tool ended
  Cancel = 4,   ///< `reason` says why
  Down = 5,
  DoubleClick = 6,  ///< the second press; follows its down
  Up = 7,
  Move = 8,
  Value = 9,  ///< typed and entered; `text` holds it
  KeyDown = 10,
  KeyUp = 11,
};

/// What a snapped point snapped to; values without a name of their own are written "other".
enum class PluginInference : std::uint32_t {
  Origin = 0,
  ComponentOrigin = 1,
  Endpoint = 2,
  Intersection = 3,
  Midpoint = 4,
  ArcMidpoint = 5,
  OnEdge = 6,
  OnFace = 7,
  Center = 8,
  GuidePoint = 9,
  OnLine = 10,
  RedAxis = 11,
  GreenAxis = 12,
  BlueAxis = 13,
  FromPoint = 14,
  Parallel = 15,
  ExtendEdge = 16,
  Perpendicular = 17,
  PerpendicularToEdge = 18,
  PerpendicularToFace = 19,
  Free = 20,
  Snap = 21,  ///< a target of a plugin's snap provider
  Other = 22,
};

/// The snapped point under the pointer, in model coordinates.
struct PluginToolPoint {
  cgmath::Point3<double> position{};
  /// Most specific first.
  std::vector<PluginInference> inferences;
  std::optional<model::Id<model::EntityIdTag>> vertex;
  std::optional<model::Id<model::EntityIdTag>> edge;
  std::optional<model::Id<model::EntityIdTag>> face;
  /// Groups and component instances above what the point snapped to, root first.
  std::vector<model::Id<model::EntityIdTag>> path;
};

/// What lies under the pointer.
struct PluginPickedEntity {
  model::Id<model::EntityIdTag> leaf;
  /// Groups and instances above `leaf`, root first.
  std::vector<model::Id<model::EntityIdTag>> path;
};

/// One tool event; a new one is an activate at 0, 0 with nothing set.
struct PluginToolEvent {
  PluginToolEventKind kind = PluginToolEventKind::Activate;
  /// Logical view pixels.
  float x = 0.0f;
  float y = 0.0f;
  bool shift = false;
  bool ctrl = false;  ///< also the Command/Super key
  bool alt = false;
  std::optional<PluginToolPoint> point;
  /// Down, doubleClick, up and move only.
  std::optional<PluginPickedEntity> picked;
  std::string text;    ///< value
  std::string key;     ///< keyDown, keyUp
  bool repeat = false;  ///< keyDown
  std::string reason;  ///< cancel: "escape", "reselected", "focusLost" or "history"
};

/// The events of one tool, in order, as one JSON array without whitespace: members sorted,
/// UTF-8 unescaped, invalid UTF-8 replaced by U+FFFD. Never fails.
[[nodiscard]] std::string ToolEventsToJson(std::span<const PluginToolEvent> events);

/// What a plugin tool shows.
struct PluginToolState {
  std::string status;  ///< the status bar's prompt
  std::string measurementLabel;
  std::string measurement;
  /// Where inference starts from.
  std::optional<cgmath::Point3<double>> reference;
  /// The preview.
  std::vector<PluginToolShape> shapes;
};

/// Reads the state JSON a tool's script returned: a whole state, or one message ("A plugin
/// tool's state is not a JSON object", or "Malformed plugin tool state: " and the first
/// problem). Never throws for bad input; the caller bounds the text's length.
[[nodiscard]] std::expected<PluginToolState, std::string> ParseToolState(std::string_view text);

}  // namespace plugincontract
