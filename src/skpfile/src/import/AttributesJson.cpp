/*
 * Serialises attribute dictionaries into one compact JSON object, keyed by dictionary name and
 * then attribute key, with nested lists converted recursively.
 */
#include <nlohmann/json.hpp>

#include "Utf8Text.h"
#include "skpfile/Import.h"

namespace skpimport {
namespace {

nlohmann::json AttributeToJson(const skpfile::ParsedAttribute& value) {
  using Kind = skpfile::ParsedAttribute::Kind;
  switch (value.kind) {
    case Kind::String:
      return detail::ValidUtf8(value.text);
    case Kind::Int:
      return value.integer;
    case Kind::Double:
    case Kind::Real:
      return value.number;
    case Kind::Vector3:
      return nlohmann::json::array({value.vector[0], value.vector[1], value.vector[2]});
    case Kind::List: {
      nlohmann::json items = nlohmann::json::array();
      for (const skpfile::ParsedAttribute& item : value.items) items.push_back(AttributeToJson(item));
      return items;
    }
    case Kind::Bool:
      return value.integer != 0;
    case Kind::Empty:
      break;
  }
  // Reached for an Empty value, which becomes JSON null, so its key stays in the output.
  return nullptr;
}

}  // namespace

std::optional<std::string> AttributesToJson(const skpfile::AttributeDictionaries& dictionaries) {
  if (dictionaries.empty()) return std::nullopt;
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [name, attributes] : dictionaries) {
    nlohmann::json members = nlohmann::json::object();
    // Keys that become equal after ValidUtf8 collapse into one member, and the one visited last
    // wins.
    for (const auto& [key, value] : attributes) members[detail::ValidUtf8(key)] = AttributeToJson(value);
    object[detail::ValidUtf8(name)] = std::move(members);
  }
  // An indent of -1 puts everything on one line, and the replace handler substitutes bad UTF-8
  // where dump would otherwise throw.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace skpimport
