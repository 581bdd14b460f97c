/*
 * Turns a run of widget events into the text of one JSON object, with the event keys as member
 * names. The type held in an event's variant picks the overload that builds its JSON, so the JSON
 * type follows from the C++ type. Nothing is kept between calls.
 */
#include "plugincontract/PluginWidgetEvents.h"

#include <nlohmann/json.hpp>

namespace plugincontract {
namespace {

using Json = nlohmann::json;

const char* CanvasEventName(PluginCanvasEventKind kind) {
  switch (kind) {
    case PluginCanvasEventKind::Click:
      return "click";
    case PluginCanvasEventKind::DoubleClick:
      return "doubleClick";
    case PluginCanvasEventKind::Drag:
      return "drag";
    case PluginCanvasEventKind::Release:
      return "release";
  }
  // Reached only for a value outside the listed enumerators; a new kind without a case of its own
  // would be reported as a click.
  return "click";
}

// std::visit needs a matching overload for every alternative of the event's variant, so a new
// value type must gain one here.
struct ValueToJson {
  Json operator()(bool flag) const { return flag; }
  Json operator()(double number) const { return number; }
  Json operator()(const std::string& text) const { return text; }
  Json operator()(const PluginColor& color) const {
    Json object = Json::object();
    object["r"] = static_cast<double>(color.r);
    object["g"] = static_cast<double>(color.g);
    object["b"] = static_cast<double>(color.b);
    object["a"] = static_cast<double>(color.a);
    return object;
  }
  Json operator()(const std::vector<std::string>& strings) const { return strings; }
  Json operator()(const PluginCanvasEvent& event) const {
    Json object = Json::object();
    object["type"] = CanvasEventName(event.type);
    object["x"] = static_cast<double>(event.x);
    object["y"] = static_cast<double>(event.y);
    object["dx"] = static_cast<double>(event.dx);
    object["dy"] = static_cast<double>(event.dy);
    object["item"] = event.item;
    object["button"] = event.button;
    return object;
  }
  Json operator()(const PluginTableActivation& activation) const {
    Json object = Json::object();
    object["selection"] = activation.selection;
    object["activated"] = activation.activated;
    return object;
  }
};

}  // namespace

std::string WidgetEventsToJson(std::span<const PluginWidgetEvent> events) {
  Json root = Json::object();
  // Events are applied in order and a repeated key overwrites: "a" with 1.0 and then 2.0 leaves
  // {"a":2.0}. No events give {} rather than null, because the root starts as an object.
  for (const PluginWidgetEvent& event : events) root[event.key] = std::visit(ValueToJson{}, event.value);
  // Text that is not UTF-8 (from a plugin's ids or typed text) is written as U+FFFD rather
  // than thrown: nothing on the host's drawing path would catch it.
  return root.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace plugincontract
