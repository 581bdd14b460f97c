// Typed attribute values and the attribute dictionaries of a model or an instance.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace skpfile {

/// One typed value: every member exists, `kind` says which one is meaningful.
struct ParsedAttribute {
  enum class Kind : std::uint8_t {
    Empty = 0,
    String = 1,
    Int = 2,
    Double = 3,
    Vector3 = 4,
    List = 5,
    Bool = 6,
    Real = 7,
  };
  Kind kind = Kind::Empty;
  std::string text;               ///< String
  std::int64_t integer = 0;       ///< Int, and Bool as 1 or 0
  double number = 0.0;            ///< Double and Real
  std::array<double, 3> vector{};  ///< Vector3
  std::vector<ParsedAttribute> items;  ///< List, in file order
};

/// Dictionary name to attribute name to value; names are the records' raw bytes.
using AttributeDictionaries = std::map<std::string, std::map<std::string, ParsedAttribute>>;

/// Attribute text maps: attribute name to text, and dictionary name to such a map.
using AttributeTexts = std::map<std::string, std::string>;
using DictionaryTexts = std::map<std::string, AttributeTexts>;

/// Shortest decimal text that reads back to the same double; plain or exponent form by
/// length (plain on a tie), at least two exponent digits, no locale.
[[nodiscard]] std::string format_double(double value);

/// Text of one value: numbers in decimal, vectors and lists joined by commas.
[[nodiscard]] std::string attribute_to_string(const ParsedAttribute& value);

[[nodiscard]] AttributeTexts attributes_to_text(
    const std::map<std::string, ParsedAttribute>& dictionary);

[[nodiscard]] DictionaryTexts dictionaries_to_text(const AttributeDictionaries& dictionaries);

}  // namespace skpfile
