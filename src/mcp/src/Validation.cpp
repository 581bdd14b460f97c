// Refused tool arguments worded against the tool's input schema.
#include <cmath>
#include <cstdint>

#include "mcp/Tools.h"

namespace mcp {

using nlohmann::json;

namespace {

// Replaces invalid UTF-8 instead of throwing, since the value comes from the client and ends up in
// an error text.
std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Names what the client sent, article included, for the end of a type error. Signed and unsigned
// both read "an integer"; 5.0 is stored as floating point and reads "a number".
std::string KindText(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a number";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "a value";
  }
}

// Goes by how the value is stored: 5 fits both "integer" and "number", while 5.0 fits "number"
// only. A type name not listed here accepts everything, so a misspelled type in a schema switches
// the check off.
bool TypeAccepts(const std::string& type, const json& value) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  return true;
}

std::string Article(const std::string& type) {
  return type == "array" || type == "object" || type == "integer" ? "an " : "a ";
}

/// JSON equality with numbers compared by value across their kinds.
bool SameValue(const json& a, const json& b) {
  // Numbers are settled before the kinds are compared, because 1 and 1.0, or a signed and an
  // unsigned 1, differ in kind but must count as equal.
  if (a.is_number() && b.is_number()) {
    if (a.is_number_float() || b.is_number_float()) return a.get<double>() == b.get<double>();
    return a == b;
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!SameValue(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    // With equal sizes and unique keys, finding each member of `a` in `b` is enough; `b` can't
    // hold an extra one.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !SameValue(*it, *other)) return false;
    }
    return true;
  }
  return a == b;
}

// A bound that isn't a number reads as 0.
double Bound(const json& bound) { return bound.is_number() ? bound.get<double>() : 0.0; }

// Reads a length or item limit. Both integer kinds occur: a parsed 3 is unsigned, while a 3 from a
// C++ int is signed. Negative, fractional and non-numeric limits become 0.
std::uint64_t Count(const json& bound) {
  return bound.is_number_unsigned() ? bound.get<std::uint64_t>()
         : bound.is_number_integer() && bound.get<std::int64_t>() > 0
             ? static_cast<std::uint64_t>(bound.get<std::int64_t>())
             : 0;
}

}  // namespace

// Strings go in without quotes and everything else as JSON, so ["a", 2] becomes "a, 2". An empty
// list gives an empty text.
std::string JoinValues(const json& list) {
  std::string text;
  bool first = true;
  for (const json& element : list) {
    if (!first) text += ", ";
    first = false;
    text += element.is_string() ? element.get<std::string>() : Dump(element);
  }
  return text;
}

// Walks value and schema together and returns the first mismatch as a sentence, or nothing when
// the value fits. `path` grows on the way down, so with numeric items {"bounds":{"min":[1,"x"]}}
// fails as "`bounds.min[1]` must be a number, not a string". Schema keywords not looked up here
// have no effect.
std::optional<std::string> ValidateArguments(const json& schema, const json& value, const std::string& path) {
  if (!schema.is_object()) return std::nullopt;
  const std::string name = path.empty() ? "arguments" : "`" + path + "`";
  // The type comes first, so the later messages about ranges or lengths speak of a value of the
  // right kind.
  if (const auto type = schema.find("type"); type != schema.end() && type->is_string()) {
    const std::string typeName = type->get<std::string>();
    if (!TypeAccepts(typeName, value)) return name + " must be " + Article(typeName) + typeName + ", not " + KindText(value);
  }
  if (const auto entries = schema.find("enum"); entries != schema.end() && entries->is_array()) {
    bool found = false;
    for (const json& entry : *entries) found = found || SameValue(entry, value);
    if (!found) return name + " must be one of " + JoinValues(*entries) + ", not " + Dump(value);
  }
  if (value.is_number()) {
    const double d = value.get<double>();
    // Has to precede the bounds: NaN compares false with every one of them and would pass.
    if (!std::isfinite(d)) return name + " must be finite";
    // The limit itself is allowed here and refused by exclusiveMinimum: with a limit of 0, the
    // value 0 passes the first and fails the second.
    if (const auto m = schema.find("minimum"); m != schema.end() && Bound(*m) > d) {
      return name + " must be at least " + Dump(*m) + ", not " + Dump(value);
    }
    if (const auto m = schema.find("maximum"); m != schema.end() && d > Bound(*m)) {
      return name + " must be at most " + Dump(*m) + ", not " + Dump(value);
    }
    if (const auto e = schema.find("exclusiveMinimum"); e != schema.end() && d <= Bound(*e)) {
      return name + " must be greater than " + Dump(*e);
    }
    if (const auto e = schema.find("exclusiveMaximum"); e != schema.end() && d >= Bound(*e)) {
      return name + " must be less than " + Dump(*e);
    }
  }
  if (value.is_string()) {
    if (const auto n = schema.find("minLength"); n != schema.end() && value.get_ref<const std::string&>().size() < Count(*n)) {
      return name + " must not be empty";
    }
  }
  if (value.is_array()) {
    const std::string count = std::to_string(value.size());
    if (const auto n = schema.find("minItems"); n != schema.end() && value.size() < Count(*n)) {
      return name + " needs at least " + Dump(*n) + " items, not " + count;
    }
    if (const auto n = schema.find("maxItems"); n != schema.end() && value.size() > Count(*n)) {
      return name + " takes at most " + Dump(*n) + " items, not " + count;
    }
    if (const auto items = schema.find("items"); items != schema.end()) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        // Elements are checked before repeats, so a wrong element is reported even when it also
        // occurs twice.
        if (auto failed = ValidateArguments(*items, value[i], path + "[" + std::to_string(i) + "]")) return failed;
      }
    }
    if (const auto unique = schema.find("uniqueItems"); unique != schema.end() && *unique == true) {
      // Compares each element with all earlier ones, which is quadratic but needs no hash or order
      // for JSON values. For [3, 1, 3] the last element meets the first and the text says "repeats
      // 3".
      for (std::size_t i = 1; i < value.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          if (SameValue(value[i], value[j])) return name + " repeats " + Dump(value[i]);
        }
      }
    }
  }
  if (value.is_object()) {
    const auto properties = schema.find("properties");
    // An object schema without `properties` accepts any members, and its `required` list isn't
    // looked at either.
    if (properties != schema.end() && properties->is_object()) {
      const std::string prefix = path.empty() ? "" : path + ".";
      // Missing members are reported before unknown ones: when `name` is required, {"nme":"x"}
      // fails with "`name` is required", not with the misspelling.
      if (const auto required = schema.find("required"); required != schema.end() && required->is_array()) {
        for (const json& key : *required) {
          if (key.is_string() && !value.contains(key.get<std::string>())) {
            return "`" + prefix + key.get<std::string>() + "` is required";
          }
        }
      }
      for (auto member = value.begin(); member != value.end(); ++member) {
        const auto property = properties->find(member.key());
        // Members outside `properties` are refused whether or not the schema says so, and the text
        // lists the names that would be accepted.
        if (property == properties->end()) {
          std::string expected;
          for (auto it = properties->begin(); it != properties->end(); ++it) {
            if (!expected.empty()) expected += ", ";
            expected += it.key();
          }
          return "unknown argument `" + prefix + member.key() + "`; " +
                 (properties->empty() ? std::string("this tool takes no arguments") : "expected " + expected);
        }
        if (auto failed = ValidateArguments(*property, *member, prefix + member.key())) return failed;
      }
    }
  }
  return std::nullopt;
}

// Words a refusal that has already been decided: it returns a text even when the schema finds
// nothing wrong, so it can't serve as the test itself.
std::string ValidateToolCall(Mode mode, std::string_view tool, const json& arguments) {
  const std::string prefix = "Invalid arguments for tool " + std::string(tool) + ": ";
  for (const json& descriptor : ToolsForMode(mode)) {
    // Only the descriptors of this mode are searched; a tool not among them ends at the fixed
    // texts below.
    if (descriptor["name"] != std::string(tool)) continue;
    if (auto failed = ValidateArguments(descriptor["inputSchema"], arguments, "")) return prefix + *failed;
    break;
  }
  // Reached when each argument fits the schema on its own. These tools have rules between
  // arguments, such as at least one nonzero delta, which ValidateArguments doesn't check.
  if (tool == "mouse_scroll") return prefix + "deltaX or deltaY must be nonzero";
  if (tool == "scene_show") return prefix + "pass exactly one of name and index";
  if (tool == "camera_fit") return prefix + "pass target or bounds, not both, with each bounds.min no larger than bounds.max";
  return prefix + "see the tool's input schema";
}

}  // namespace mcp
