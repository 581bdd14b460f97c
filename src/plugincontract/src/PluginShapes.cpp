// The readers of plugin drawings (overlay drawings and tool state, which share the shape and
// point readers) and the writer of tool events. Arrays and objects are read in place: a copy
// of a deep subtree would recurse once per level.
#include "plugincontract/PluginShapes.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "plugincontract/JsonNumbers.h"
#include "plugincontract/PluginToolEvents.h"
#include "plugincontract/src/NameTable.h"

namespace plugincontract {
namespace {

using Json = nlohmann::json;

/// The first problem found in a drawing; caught at the reader's edge.
struct Malformed {
  // The problem alone, without a prefix: ParseOverlay and ParseToolState each put their own in
  // front.
  std::string message;
};

// The JSON spellings of the shape kinds. FindName compares length and bytes, so "Lines" is
// unknown, and the order of entries here carries no meaning.
constexpr std::array<NameEntry<PluginShapeKind>, 6> kShapeKinds{{
    {"lines", PluginShapeKind::Lines},
    {"polyline", PluginShapeKind::Polyline},
    {"polygon", PluginShapeKind::Polygon},
    {"points", PluginShapeKind::Points},
    {"text", PluginShapeKind::Text},
    {"image", PluginShapeKind::Image},
}};

constexpr std::array<NameEntry<PluginStipple>, 3> kStipples{{
    {"solid", PluginStipple::Solid},
    {"dashed", PluginStipple::Dashed},
    {"dotted", PluginStipple::Dotted},
}};

constexpr std::array<NameEntry<PluginSnapKind>, 3> kSnapKinds{{
    {"point", PluginSnapKind::Point},
    {"line", PluginSnapKind::Line},
    {"plane", PluginSnapKind::Plane},
}};

/// A string member, or `fallback` when absent; another type is the library's type error.
std::string StringMember(const Json& object, const char* key, const char* fallback = "") {
  // Only a missing key gives the fallback. A member written as null is present and raises the type
  // error, which the two public readers turn into their message.
  return object.value(key, std::string(fallback));
}

// Numbers are not taken as booleans here: 1 raises the library's type error, and only a missing
// key gives false.
bool BoolMember(const Json& object, const char* key) { return object.value(key, false); }

/// Any number, or a boolean as 1 or 0, narrowed to a float without undefined behaviour;
/// another type is the library's type error.
float FloatMember(const Json& object, const char* key, float fallback) {
  const auto found = object.find(key);
  if (found == object.end()) return fallback;
  if (found->is_boolean()) return found->get<bool>() ? 1.0f : 0.0f;
  if (!found->is_number()) (void)found->get<double>();  // throws the library's type error
  return NarrowToFloat(*found);
}

// Callers check is_number() first; a value of another type would reach the default case and make
// get_ref throw. Integers beyond 2^53 are rounded to a nearby double.
double NumberAsDouble(const Json& number) {
  switch (number.type()) {
    case Json::value_t::number_integer:
      return static_cast<double>(number.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
      return static_cast<double>(number.get_ref<const Json::number_unsigned_t&>());
    default:
      return number.get_ref<const Json::number_float_t&>();
  }
}

// Reads one point for shapes, snap targets, items and the tool's reference. The size test must
// come before the indexing at the end, and each element is checked because NumberAsDouble expects
// a number, so booleans are refused here although FloatMember takes them. Two coordinates lie at z
// 0: [3, 4] becomes (3, 4, 0).
cgmath::Point3<double> ParsePoint(const Json& value) {
  if (!value.is_array() || value.size() < 2 || value.size() > 3) {
    throw Malformed{"points must be arrays of two or three numbers"};
  }
  for (const Json& element : value) {
    if (!element.is_number()) throw Malformed{"points must be arrays of two or three numbers"};
  }
  return {NumberAsDouble(value[0]), NumberAsDouble(value[1]), value.size() == 3 ? NumberAsDouble(value[2]) : 0.0};
}

// A missing "points" leaves the list empty, which is no error by itself; only image shapes have
// their count checked later, in ParseShape.
void ParseShapePoints(const Json& shape, std::vector<cgmath::Point3<double>>& points) {
  const auto found = shape.find("points");
  if (found == shape.end()) return;
  if (!found->is_array()) throw Malformed{"\"points\" must be an array"};
  points.reserve(found->size());
  for (const Json& point : *found) points.push_back(ParsePoint(point));
}

// A missing colour, or one that is not an object, gives opaque black without an error, but a
// component of the wrong type inside the object still throws. A missing alpha means opaque: {"r":
// 1} gives (1, 0, 0, 1).
PluginColor ParseColor(const Json& shape) {
  PluginColor color{0.0f, 0.0f, 0.0f, 1.0f};
  const auto found = shape.find("color");
  if (found == shape.end() || !found->is_object()) return color;
  color.r = FloatMember(*found, "r", 0.0f);
  color.g = FloatMember(*found, "g", 0.0f);
  color.b = FloatMember(*found, "b", 0.0f);
  color.a = FloatMember(*found, "a", 1.0f);
  return color;
}

// Reads one shape, or throws at its first problem so that the whole drawing or state is refused.
// The kind has no default: a shape without one fails as unknown shape kind ''.
PluginToolShape ParseShape(const Json& element) {
  if (!element.is_object()) throw Malformed{"shapes must be objects"};
  PluginToolShape shape;
  const std::string kind = StringMember(element, "kind");
  const std::optional<PluginShapeKind> knownKind = FindName(kShapeKinds, kind);
  if (!knownKind) throw Malformed{fmt::format("unknown shape kind '{}'", kind)};
  shape.kind = *knownKind;
  ParseShapePoints(element, shape.points);
  shape.screen = BoolMember(element, "screen");
  shape.color = ParseColor(element);
  shape.width = FloatMember(element, "width", 1.0f);
  // The fallback is itself a table name, so a missing stipple passes the lookup below, while one
  // written as "" is refused.
  const std::string stipple = StringMember(element, "stipple", "solid");
  const std::optional<PluginStipple> knownStipple = FindName(kStipples, stipple);
  if (!knownStipple) throw Malformed{fmt::format("unknown stipple '{}'", stipple)};
  shape.stipple = *knownStipple;
  shape.text = StringMember(element, "text");
  // Comes after the points are read, because their count is tested here. For the other kinds
  // "image" and "opacity" are not looked at, so wrong types there go unnoticed.
  if (shape.kind == PluginShapeKind::Image) {
    shape.image = StringMember(element, "image");
    if (shape.image.empty() || shape.points.size() != 4) throw Malformed{"images need an image id and four corners"};
    // NaN cannot be written in JSON, so the clamp always lands in [0, 1].
    shape.opacity = std::clamp(FloatMember(element, "opacity", 1.0f), 0.0f, 1.0f);
  }
  return shape;
}

// Shared by overlay drawings and tool state. A missing "shapes" adds nothing, and the order of the
// array is kept.
void ParseShapes(const Json& value, std::vector<PluginToolShape>& shapes) {
  const auto found = value.find("shapes");
  if (found == value.end()) return;
  if (!found->is_array()) throw Malformed{"\"shapes\" must be an array"};
  shapes.reserve(shapes.size() + found->size());
  for (const Json& element : *found) shapes.push_back(ParseShape(element));
}

// Reads one snap target. Fields that belong to another kind keep their defaults, except
// `infinite`, which is read for every kind.
PluginSnap ParseSnap(const Json& element) {
  if (!element.is_object()) throw Malformed{"snap targets must be objects"};
  PluginSnap snap;
  const std::string kind = StringMember(element, "kind");
  const std::optional<PluginSnapKind> knownKind = FindName(kSnapKinds, kind);
  if (!knownKind) throw Malformed{fmt::format("unknown snap target kind '{}'", kind)};
  snap.kind = *knownKind;
  // A line takes two points, a point or plane one. The count must match exactly, so a line with
  // three points fails with "a line snap target needs 2 point(s)".
  const std::size_t needed = snap.kind == PluginSnapKind::Line ? 2 : 1;
  const auto points = element.find("points");
  if (points == element.end() || !points->is_array() || points->size() != needed) {
    throw Malformed{fmt::format("a {} snap target needs {} point(s)", kind, needed)};
  }
  // The count test above is what makes these indexes valid: the second element exists only for a
  // line.
  snap.first = ParsePoint((*points)[0]);
  if (snap.kind == PluginSnapKind::Line) snap.second = ParsePoint((*points)[1]);
  // at() raises the library's key error for a plane without a normal.
  if (snap.kind == PluginSnapKind::Plane) snap.normal = ParsePoint(element.at("normal"));
  snap.infinite = BoolMember(element, "infinite");
  snap.label = StringMember(element, "label");
  return snap;
}

// Serves both point lists of an item; `key` picks the member and also appears in the message. A
// missing member leaves the list empty.
void ParseItemPoints(const Json& item, const char* key, std::vector<cgmath::Point3<double>>& points) {
  const auto found = item.find(key);
  if (found == item.end()) return;
  if (!found->is_array()) throw Malformed{fmt::format("an item's \"{}\" must be an array", key)};
  points.reserve(found->size());
  for (const Json& point : *found) points.push_back(ParsePoint(point));
}

PluginPickable ParseItem(const Json& element) {
  // The object test is repeated first in the condition below, so `id` is dereferenced only when it
  // names a member that was found. An empty string is accepted as an id.
  const auto id = element.is_object() ? element.find("id") : element.end();
  if (!element.is_object() || id == element.end() || !id->is_string()) {
    throw Malformed{"pickable items must be objects with a string id"};
  }
  PluginPickable item;
  item.id = id->get_ref<const std::string&>();
  ParseItemPoints(element, "segments", item.segments);
  ParseItemPoints(element, "points", item.points);
  // Points pair up as 0-1, 2-3 and so on, so three points are refused with the whole drawing
  // instead of losing the last one.
  if (item.segments.size() % 2 != 0) throw Malformed{"an item's segments need two points each"};
  return item;
}

// Reads an optional array member by passing each element to `read`, in order. An exception from
// `read` passes straight through, so the caller must discard the partly filled records, as
// ParseOverlay does by returning only the error.
template <typename Record, typename Read>
void ParseList(const Json& root, const char* key, const char* notArray, std::vector<Record>& records, Read read) {
  const auto found = root.find(key);
  if (found == root.end()) return;
  if (!found->is_array()) throw Malformed{notArray};
  records.reserve(found->size());
  for (const Json& element : *found) records.push_back(read(element));
}

/// Strict, without exceptions or comments; a syntax error gives a discarded value.
Json ParseStrictly(std::string_view text) { return Json::parse(text, nullptr, false, false); }

// Indexed by the value of PluginToolEventKind, so the order must follow the enumeration: Down is 5
// and finds "down". A new kind needs its name at the matching place.
constexpr std::array<const char*, 12> kEventNames{"activate", "deactivate", "suspend", "resume",
                                                  "cancel",   "down",       "doubleClick", "up",
                                                  "move",     "value",      "keyDown",     "keyUp"};

// Indexed by the value of PluginInference, from Origin at 0 to Snap at 21. Other is 22, one past
// the end, and gets its name from the fallback in InferenceName; a name added here would take over
// that index.
constexpr std::array<const char*, 22> kInferenceNames{
    "origin",      "componentOrigin", "endpoint",   "intersection",  "midpoint",
    "arcMidpoint", "onEdge",          "onFace",     "center",        "guidePoint",
    "onLine",      "redAxis",         "greenAxis",  "blueAxis",      "fromPoint",
    "parallel",    "extendEdge",      "perpendicular", "perpendicularToEdge", "perpendicularToFace",
    "free",        "snap"};

const char* EventName(PluginToolEventKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A value outside the enumeration has no name to write.
  return index < kEventNames.size() ? kEventNames[index] : "";
}

const char* InferenceName(PluginInference inference) {
  const auto index = static_cast<std::size_t>(inference);
  return index < kInferenceNames.size() ? kInferenceNames[index] : "other";
}

// An absent id is written as null, so a point's "vertex", "edge" and "face" members are there in
// every case.
Json IdOrNull(const std::optional<model::Id<model::EntityIdTag>>& id) {
  return id ? Json(id->GetValue()) : Json(nullptr);
}

Json IdArray(const std::vector<model::Id<model::EntityIdTag>>& ids) {
  Json array = Json::array();
  for (const model::Id<model::EntityIdTag> id : ids) array.push_back(id.GetValue());
  return array;
}

// Builds the JSON of one event. Type, position and modifier keys are written for every kind, and
// the switch adds the members that belong to one kind, so text left in `reason` on a move is not
// written. The library's default object type keeps keys sorted, so the order of the assignments
// does not affect the output.
Json EventObject(const PluginToolEvent& event) {
  Json object = Json::object();
  object["type"] = EventName(event.kind);
  object["x"] = static_cast<double>(event.x);
  object["y"] = static_cast<double>(event.y);
  object["shift"] = event.shift;
  object["ctrl"] = event.ctrl;
  object["alt"] = event.alt;
  switch (event.kind) {
    case PluginToolEventKind::Cancel:
      object["reason"] = event.reason;
      break;
    case PluginToolEventKind::Value:
      object["text"] = event.text;
      break;
    case PluginToolEventKind::KeyDown:
      object["key"] = event.key;
      object["repeat"] = event.repeat;
      break;
    case PluginToolEventKind::KeyUp:
      object["key"] = event.key;
      break;
    default:
      break;
  }
  // Written whenever it is set, whatever the kind; without a point the member is left out, not
  // written as null. The same holds for "picked" below.
  if (event.point) {
    const PluginToolPoint& point = *event.point;
    Json inferences = Json::array();
    for (const PluginInference inference : point.inferences) inferences.push_back(InferenceName(inference));
    Json pointObject = Json::object();
    pointObject["inferences"] = std::move(inferences);
    pointObject["position"] = Json::array({point.position.x, point.position.y, point.position.z});
    pointObject["vertex"] = IdOrNull(point.vertex);
    pointObject["edge"] = IdOrNull(point.edge);
    pointObject["face"] = IdOrNull(point.face);
    pointObject["path"] = IdArray(point.path);
    object["point"] = std::move(pointObject);
  }
  if (event.picked) {
    Json picked = Json::object();
    picked["leaf"] = event.picked->leaf.GetValue();
    picked["path"] = IdArray(event.picked->path);
    object["picked"] = std::move(picked);
  }
  return object;
}

}  // namespace

// Parses the text, then reads shapes, snap targets and items in that order, so a bad shape is
// reported before a bad item. A syntax error gives a discarded value, which is not an object and
// therefore shares the first message with valid JSON of another type.
std::expected<PluginViewport, std::string> ParseOverlay(std::string_view text) {
  const Json root = ParseStrictly(text);
  if (!root.is_object()) return std::unexpected(std::string("A plugin's overlay drawing is not a JSON object"));
  // Two handlers are needed because Malformed is not one of the library's exceptions: the readers
  // throw it for their own rules, the library throws its own for wrong member types and a plane's
  // missing normal.
  try {
    PluginViewport drawing;
    ParseShapes(root, drawing.shapes);
    ParseList(root, "snaps", "\"snaps\" must be an array", drawing.snaps, ParseSnap);
    ParseList(root, "items", "\"items\" must be an array", drawing.items, ParseItem);
    return drawing;
  } catch (const Malformed& malformed) {
    return std::unexpected("Malformed plugin overlay drawing: " + malformed.message);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string("Malformed plugin overlay drawing: ") + error.what());
  }
}

// Works like ParseOverlay, but with one object of texts, a reference and shapes. All members are
// optional, so "{}" gives an empty state.
std::expected<PluginToolState, std::string> ParseToolState(std::string_view text) {
  const Json root = ParseStrictly(text);
  if (!root.is_object()) return std::unexpected(std::string("A plugin tool's state is not a JSON object"));
  try {
    PluginToolState state;
    state.status = StringMember(root, "status");
    state.measurementLabel = StringMember(root, "measurementLabel");
    state.measurement = StringMember(root, "measurement");
    const auto reference = root.find("reference");
    // Null counts as no reference, unlike the texts above, where null is a type error.
    if (reference != root.end() && !reference->is_null()) state.reference = ParsePoint(*reference);
    ParseShapes(root, state.shapes);
    return state;
  } catch (const Malformed& malformed) {
    return std::unexpected("Malformed plugin tool state: " + malformed.message);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string("Malformed plugin tool state: ") + error.what());
  }
}

std::string ToolEventsToJson(std::span<const PluginToolEvent> events) {
  Json array = Json::array();
  for (const PluginToolEvent& event : events) array.push_back(EventObject(event));
  // An indent of -1 gives the compact form, and false leaves non-ASCII text unescaped. The replace
  // handler matters: the default one throws on invalid UTF-8, which the event's strings may hold.
  // No events give "[]".
  return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace plugincontract
