// Attribute values as text.
#include <array>
#include <charconv>

#include "skpfile/Attributes.h"

namespace skpfile {

std::string format_double(double value) {
  std::array<char, 32> buffer{};
  // The shortest round-trip form; plain or exponent by length, plain on a tie.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string attribute_to_string(const ParsedAttribute& value) {
  using Kind = ParsedAttribute::Kind;
  switch (value.kind) {
    case Kind::Empty: return {};
    case Kind::String: return value.text;
    case Kind::Int:
    case Kind::Bool: return std::to_string(value.integer);
    case Kind::Double:
    case Kind::Real: return format_double(value.number);
    case Kind::Vector3:
      return format_double(value.vector[0]) + "," + format_double(value.vector[1]) + "," +
             format_double(value.vector[2]);
    case Kind::List: {
      std::string joined;
      for (const ParsedAttribute& item : value.items) {
        if (!joined.empty()) joined += ',';
        joined += attribute_to_string(item);
      }
      return joined;
    }
  }
  return {};
}

AttributeTexts attributes_to_text(const std::map<std::string, ParsedAttribute>& dictionary) {
  AttributeTexts out;
  for (const auto& [name, value] : dictionary) out.emplace(name, attribute_to_string(value));
  return out;
}

DictionaryTexts dictionaries_to_text(const AttributeDictionaries& dictionaries) {
  DictionaryTexts out;
  for (const auto& [name, dictionary] : dictionaries) {
    out.emplace(name, attributes_to_text(dictionary));
  }
  return out;
}

}  // namespace skpfile
