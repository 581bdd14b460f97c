// The events a plugin's panel or dialog sends back to its draw function: what the user changed
// in each widget, and their JSON encoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "plugincontract/PluginWidgets.h"

namespace plugincontract {

/// @name Records
/// @{

/// What the pointer did on a canvas.
enum class PluginCanvasEventKind : std::uint32_t {
  Click = 0,        ///< released without a drag, unless the press was a double click's second
  DoubleClick = 1,  ///< the second press of a double click
  Drag = 2,         ///< moved past the drag threshold with the button held
  Release = 3,      ///< released after a drag
};

/// One pointer event on a canvas widget.
struct PluginCanvasEvent {
  PluginCanvasEventKind type = PluginCanvasEventKind::Click;
  /// Pixels from the canvas's top-left corner.
  float x = 0.0f;
  float y = 0.0f;
  /// Drags only: the movement since the previous drag of the same press (since the press for
  /// the first); 0 for the other kinds.
  float dx = 0.0f;
  float dy = 0.0f;
  /// The id of the topmost shape with an id under the pointer when the button went down.
  std::string item;
  /// 0 left, 1 right, 2 middle.
  std::int32_t button = 0;
};

/// A table row activated (double-clicked or Enter) in a table with "activates" set.
struct PluginTableActivation {
  std::vector<std::string> selection;
  std::string activated;
};

/// A widget's new value; the alternative follows the widget's kind: bool (checkbox, toggle,
/// button), double (the number kinds, and the chosen index of radio, dropdown and swatches),
/// string (text kinds, a tree's selected id), colour, the selected row ids of a table, a
/// canvas event, a table activation.
using PluginWidgetValue = std::variant<bool, double, std::string, PluginColor, std::vector<std::string>,
                                       PluginCanvasEvent, PluginTableActivation>;

/// One change the user made to a widget.
struct PluginWidgetEvent {
  /// The `key` of the widget.
  std::string key;
  PluginWidgetValue value;
  /// One continuous interaction with the widget (a drag, a stretch of typing); 0 for none.
  /// Not written to the JSON.
  std::uint64_t interaction = 0;
};

/// @}

/// @name Writing
/// @{

/// One JSON object holding, under each widget key, the last value of the events in `events`
/// (in the order they happened): compact, keys and members sorted by bytes, text as UTF-8;
/// bytes that are not UTF-8 are written as U+FFFD. No events give "{}".
[[nodiscard]] std::string WidgetEventsToJson(std::span<const PluginWidgetEvent> events);

/// @}

}  // namespace plugincontract
