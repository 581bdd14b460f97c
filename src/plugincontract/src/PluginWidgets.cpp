/*
 * Reads a plugin's widget list from JSON text into a tree of PluginWidget records, or gives one
 * message saying what was wrong. The text is parsed whole first; the readers then walk the parsed
 * document, which ParseWidgetList owns while they hold pointers into it. Small getters fetch a
 * member with its fallback, and the recursive readers for widgets and tree items build on them. A
 * problem at any depth is thrown as Malformed and ends the whole read, so a caller gets a complete
 * list or none.
 */
#include "plugincontract/PluginWidgets.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

#include "plugincontract/JsonNumbers.h"
#include "plugincontract/src/NameTable.h"

namespace plugincontract {
namespace {

using Json = nlohmann::json;

/// What is wrong with the list; thrown by value and caught only by ParseWidgetList.
struct Malformed {
  std::string message;
};

// Maps the names a plugin writes in "kind" to the enumerators. A name missing here is refused as
// unknown, so a new enumerator needs an entry before plugins can use it.
constexpr NameEntry<PluginWidgetKind> kKindNames[] = {
    {"text", PluginWidgetKind::Text},
    {"heading", PluginWidgetKind::Heading},
    {"separator", PluginWidgetKind::Separator},
    {"spacing", PluginWidgetKind::Spacing},
    {"readOnly", PluginWidgetKind::ReadOnly},
    {"textField", PluginWidgetKind::TextField},
    {"textBox", PluginWidgetKind::TextBox},
    {"number", PluginWidgetKind::Number},
    {"integer", PluginWidgetKind::Integer},
    {"length", PluginWidgetKind::Length},
    {"angle", PluginWidgetKind::Angle},
    {"slider", PluginWidgetKind::Slider},
    {"integerSlider", PluginWidgetKind::IntegerSlider},
    {"checkbox", PluginWidgetKind::Checkbox},
    {"toggle", PluginWidgetKind::Toggle},
    {"radio", PluginWidgetKind::Radio},
    {"dropdown", PluginWidgetKind::Dropdown},
    {"color", PluginWidgetKind::Color},
    {"swatches", PluginWidgetKind::Swatches},
    {"button", PluginWidgetKind::Button},
    {"progress", PluginWidgetKind::Progress},
    {"image", PluginWidgetKind::Image},
    {"tree", PluginWidgetKind::Tree},
    {"table", PluginWidgetKind::Table},
    {"canvas", PluginWidgetKind::Canvas},
    {"section", PluginWidgetKind::Section},
    {"columns", PluginWidgetKind::Columns},
    {"column", PluginWidgetKind::Column},
    {"tabs", PluginWidgetKind::Tabs},
    {"tab", PluginWidgetKind::Tab},
    {"row", PluginWidgetKind::Row},
};

constexpr NameEntry<PluginTextTone> kToneNames[] = {
    {"normal", PluginTextTone::Normal},   {"muted", PluginTextTone::Muted}, {"success", PluginTextTone::Success},
    {"warning", PluginTextTone::Warning}, {"error", PluginTextTone::Error},
};

constexpr NameEntry<PluginCanvasShapeKind> kShapeNames[] = {
    {"polyline", PluginCanvasShapeKind::Polyline},
    {"polygon", PluginCanvasShapeKind::Polygon},
    {"circle", PluginCanvasShapeKind::Circle},
    {"text", PluginCanvasShapeKind::Text},
};

// Members are looked at in place: copying an array or object member would recurse through
// however deep the plugin nested it before any depth check could stop it. Lists inside a widget
// grow as their elements are read, never reserved from an array's length: an 8 MiB text holds
// four million one-byte elements, which would ask for a whole record each before the first
// is refused.
const Json* FindMember(const Json& object, const char* key) {
  // A non-object counts as having no members, which is what lets ReadColor give its defaults for
  // such a value. The pointer aims into the parsed document. A member set to JSON null is still
  // found, so the getters decide for themselves what null means.
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

[[noreturn]] void ThrowWrongType(const char* key) { throw Malformed{fmt::format("\"{}\" has the wrong type", key)}; }

std::string GetString(const Json& object, const char* key, std::string_view fallback) {
  const Json* member = FindMember(object, key);
  if (member == nullptr) return std::string(fallback);
  if (!member->is_string()) ThrowWrongType(key);
  return member->get_ref<const std::string&>();
}

bool GetBool(const Json& object, const char* key) {
  const Json* member = FindMember(object, key);
  if (member == nullptr) return false;
  // Only true and false pass: 1 or 0 is refused here, although GetInt and GetFloat do take
  // booleans as numbers.
  if (!member->is_boolean()) ThrowWrongType(key);
  return member->get<bool>();
}

std::int32_t GetInt(const Json& object, const char* key, std::int32_t fallback) {
  const Json* member = FindMember(object, key);
  if (member == nullptr) return fallback;
  // The library does not count booleans as numbers, so without this branch true would be refused
  // below; here it reads as 1 and false as 0.
  if (member->is_boolean()) return member->get<bool>() ? 1 : 0;
  if (!member->is_number()) ThrowWrongType(key);
  return NarrowToInt32(*member);
}

float GetFloat(const Json& object, const char* key, float fallback) {
  const Json* member = FindMember(object, key);
  if (member == nullptr) return fallback;
  if (member->is_boolean()) return member->get<bool>() ? 1.0f : 0.0f;
  if (!member->is_number()) ThrowWrongType(key);
  return NarrowToFloat(*member);
}

std::optional<double> GetOptionalNumber(const Json& object, const char* key) {
  const Json* member = FindMember(object, key);
  // Null reads like an absent member here, while GetInt refuses it; true is refused instead of
  // becoming 1.
  if (member == nullptr || member->is_null()) return std::nullopt;
  if (!member->is_number()) throw Malformed{fmt::format("\"{}\" must be a number", key)};
  return member->get<double>();
}

std::vector<std::string> GetStringList(const Json& object, const char* key) {
  const Json* member = FindMember(object, key);
  if (member == nullptr) return {};
  if (!member->is_array()) ThrowWrongType(key);
  std::vector<std::string> strings;
  for (const Json& element : *member) {
    if (!element.is_string()) ThrowWrongType(key);
    strings.push_back(element.get_ref<const std::string&>());
  }
  return strings;
}

/// The colour of an object's "r", "g", "b" (default 0) and "a" (default 1); anything but an
/// object gives opaque black.
PluginColor ReadColor(const Json& value) {
  return PluginColor{GetFloat(value, "r", 0.0f), GetFloat(value, "g", 0.0f), GetFloat(value, "b", 0.0f),
                     GetFloat(value, "a", 1.0f)};
}

std::optional<PluginColor> ParseColor(const Json& object, const char* key) {
  const Json* member = FindMember(object, key);
  // Absent or null means no colour at all, a state ReadColor cannot express since it yields a
  // colour even for null.
  if (member == nullptr || member->is_null()) return std::nullopt;
  if (!member->is_object()) throw Malformed{fmt::format("\"{}\" must be a color", key)};
  return ReadColor(*member);
}

/// The member `key` when it is an array (of objects, which RequireObject checks as each is
/// read); null when absent.
const Json* FindObjectArray(const Json& object, const char* key) {
  const Json* member = FindMember(object, key);
  if (member == nullptr) return nullptr;
  if (!member->is_array()) throw Malformed{fmt::format("\"{}\" must be an array", key)};
  return member;
}

const Json& RequireObject(const Json& element, const char* key) {
  if (!element.is_object()) throw Malformed{fmt::format("\"{}\" must hold objects", key)};
  return element;
}

// Coordinates are array elements without a key, so GetFloat cannot fetch them. The same rules
// apply, true reading as 1, and the error names "points".
float PointCoordinate(const Json& number) {
  if (number.is_boolean()) return number.get<bool>() ? 1.0f : 0.0f;
  if (!number.is_number()) ThrowWrongType("points");
  return NarrowToFloat(number);
}

// Builds an item and its children depth first, keeping their order. The callers have already
// checked that the value is an object; anything else would read as an item with empty fields. Top
// items start at depth 0 whatever the depth of the widget that holds them. Items at depth
// kMaxWidgetDepth are still read, and a child of theirs is refused.
PluginTreeItem ParseTreeItems(const Json& object, std::int32_t depth) {
  if (depth > kMaxWidgetDepth) throw Malformed{fmt::format("tree items may nest at most {} deep", kMaxWidgetDepth)};
  PluginTreeItem item;
  item.id = GetString(object, "id", "");
  item.label = GetString(object, "label", "");
  item.open = GetBool(object, "open");
  if (const Json* children = FindObjectArray(object, "children")) {
    for (const Json& child : *children) {
      item.children.push_back(ParseTreeItems(RequireObject(child, "children"), depth + 1));
    }
  }
  return item;
}

PluginCanvasShape ParseCanvasShape(const Json& object) {
  PluginCanvasShape shape;
  const std::string name = GetString(object, "shape", "");
  const std::optional<PluginCanvasShapeKind> kind = FindName(kShapeNames, name);
  // A missing "shape" is looked up as an empty name, which the table does not list, so it is
  // refused here too.
  if (!kind) throw Malformed{fmt::format("unknown canvas shape '{}'", name)};
  shape.kind = *kind;
  shape.id = GetString(object, "id", "");
  if (const Json* points = FindMember(object, "points")) {
    if (!points->is_array()) ThrowWrongType("points");
    for (const Json& point : *points) {
      // A point needs at least two elements and later ones are ignored: [3, 4, 9] gives (3, 4),
      // while [3] is refused.
      if (!point.is_array() || point.size() < 2) ThrowWrongType("points");
      const float x = PointCoordinate(point[0]);
      const float y = PointCoordinate(point[1]);
      shape.points.push_back(PluginCanvasPoint{x, y});
    }
  }
  shape.radius = GetFloat(object, "radius", 0.0f);
  shape.text = GetString(object, "text", "");
  shape.stroke = ParseColor(object, "stroke");
  shape.fill = ParseColor(object, "fill");
  shape.width = GetFloat(object, "width", 1.0f);
  return shape;
}

// Members are checked whatever the kind is: a "separator" with "rows": 5 is refused for its rows.
// Member names that are not looked up are ignored. The depth test comes before the value is
// examined, so recursion stops at depth kMaxWidgetDepth + 1 with nothing read from that widget.
PluginWidget ParseWidget(const Json& value, std::int32_t depth) {
  if (depth > kMaxWidgetDepth) throw Malformed{fmt::format("widgets may nest at most {} deep", kMaxWidgetDepth)};
  if (!value.is_object()) throw Malformed{"widgets must be objects"};
  const std::string kindName = GetString(value, "kind", "");
  const std::optional<PluginWidgetKind> kind = FindName(kKindNames, kindName);
  if (!kind) throw Malformed{fmt::format("unknown widget kind '{}'", kindName)};

  PluginWidget widget;
  widget.kind = *kind;
  widget.key = GetString(value, "key", "");
  widget.label = GetString(value, "label", "");
  widget.text = GetString(value, "text", "");
  // Fetched by hand so that PluginWidget's own initial value stays when the member is absent. True
  // is refused here, whereas GetInt would take it as 1.
  if (const Json* number = FindMember(value, "number")) {
    if (!number->is_number()) ThrowWrongType("number");
    widget.number = number->get<double>();
  }
  widget.flag = GetBool(value, "flag");
  widget.index = GetInt(value, "index", 0);
  widget.min = GetOptionalNumber(value, "min");
  widget.max = GetOptionalNumber(value, "max");
  widget.decimals = GetInt(value, "decimals", 3);
  widget.hint = GetString(value, "hint", "");
  widget.choices = GetStringList(value, "choices");
  // An absent colour leaves the record's initial one, but "color": null gives opaque black,
  // because ReadColor finds no members in it.
  if (const Json* color = FindMember(value, "color")) widget.color = ReadColor(*color);
  widget.alpha = GetBool(value, "alpha");
  const std::string toneName = GetString(value, "tone", "normal");
  const std::optional<PluginTextTone> tone = FindName(kToneNames, toneName);
  if (!tone) throw Malformed{fmt::format("unknown text tone '{}'", toneName)};
  widget.tone = *tone;
  widget.tip = GetString(value, "tip", "");
  widget.error = GetString(value, "error", "");
  widget.disabled = GetBool(value, "disabled");
  if (const Json* children = FindMember(value, "children")) {
    if (!children->is_array()) throw Malformed{"\"children\" must be an array"};
    // Children go straight to ParseWidget, which checks for objects itself and so reports "widgets
    // must be objects" just as for the top level.
    for (const Json& child : *children) widget.children.push_back(ParseWidget(child, depth + 1));
  }
  if (const Json* items = FindObjectArray(value, "items")) {
    for (const Json& item : *items) widget.items.push_back(ParseTreeItems(RequireObject(item, "items"), 0));
  }
  widget.activates = GetBool(value, "activates");
  if (const Json* columns = FindObjectArray(value, "columns")) {
    for (const Json& column : *columns) {
      RequireObject(column, "columns");
      // The element is filled in place; the reference holds only until the next emplace_back,
      // which may move the elements.
      PluginTableColumn& added = widget.columns.emplace_back();
      added.title = GetString(column, "title", "");
      added.numeric = GetBool(column, "numeric");
    }
  }
  if (const Json* rows = FindObjectArray(value, "rows")) {
    for (const Json& row : *rows) {
      RequireObject(row, "rows");
      PluginTableRow& added = widget.rows.emplace_back();
      added.id = GetString(row, "id", "");
      added.cells = GetStringList(row, "cells");
    }
  }
  widget.selection = GetStringList(value, "selection");
  if (const Json* swatches = FindObjectArray(value, "swatches")) {
    for (const Json& swatch : *swatches) widget.swatches.push_back(ReadColor(RequireObject(swatch, "swatches")));
  }
  if (const Json* shapes = FindObjectArray(value, "shapes")) {
    for (const Json& shape : *shapes) widget.shapes.push_back(ParseCanvasShape(RequireObject(shape, "shapes")));
  }
  // Negative sizes become 0, the same value an absent member gives: -20 reads as 0, while 150
  // stays 150.
  widget.width = std::max(0.0f, GetFloat(value, "width", 0.0f));
  widget.height = std::max(0.0f, GetFloat(value, "height", 0.0f));
  return widget;
}

}  // namespace

std::expected<std::vector<PluginWidget>, std::string> ParseWidgetList(std::string_view text) {
  // With exceptions off, a syntax error gives a discarded value, which is not an array, so the
  // test below covers bad text and a wrong top-level type alike. Comments in the text count as
  // syntax errors.
  const Json document = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                    /*ignore_comments=*/false);
  if (!document.is_array()) return std::unexpected(std::string("The widget list is not a JSON array"));
  std::vector<PluginWidget> widgets;
  // Reserved for no more widgets than the text could hold (each needs {"kind":"row"} and a
  // comma): enough for every list that reads, never a record for each of four million "1,".
  constexpr std::size_t kShortestWidgetBytes = 15;
  // The smaller bound wins: [1,1,1] has 3 elements but 7 bytes, so 7 / 15 reserves 0, while
  // [{"kind":"row"}] has 16 bytes and reserves 1.
  widgets.reserve(std::min(document.size(), text.size() / kShortestWidgetBytes));
  try {
    // Top-level widgets are depth 0. The first malformed one ends the loop, and the widgets
    // already read are dropped with the vector.
    for (const Json& element : document) widgets.push_back(ParseWidget(element, 0));
  } catch (const Malformed& malformed) {
    return std::unexpected("Malformed widget: " + malformed.message);
  }
  return widgets;
}

}  // namespace plugincontract
