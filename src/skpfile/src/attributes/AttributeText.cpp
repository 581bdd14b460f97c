// Attribute values as text.
#include <array>
#include <charconv>
#include <string_view>

#include "skpfile/Attributes.h"

namespace skpfile {

// Turns parsed attribute values into text. Dictionaries pass through three layers, from
// dictionaries_to_text to attributes_to_text to attribute_to_string, and numbers end in
// format_double. The functions share no state, so they can be called in any order. Names are
// carried over unchanged as map keys; only the values change form.
std::string format_double(double value) {
  // The shortest round-trip digits come in exponent form; the plain form is built from the
  // same digits (zeros after them, not the exact digits of a large integer), and the shorter
  // of the two wins, plain on a tie.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  const std::size_t e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);  // inf, nan
  const bool negative = text.front() == '-';
  std::string digits;
  for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a '+' after the 'e' is stepped over first.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  const int point = exponent + 1;  // digits before the decimal point
  std::string plain;
  if (point <= 0) {
    // 0.001 arrives as "1e-03": point is -2, so two zeros go in and give "0.001". Both forms have
    // five characters, and the tie goes to the plain one.
    plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // 1500 arrives as "1.5e+03": digits "15" and point 4 give "1500". For 100000 the plain form
    // has six characters against five in "1e+05", so the exponent form is returned.
    plain = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    plain = digits.substr(0, static_cast<std::size_t>(point)) + "." +
            digits.substr(static_cast<std::size_t>(point));
  }
  const std::string_view scientific = text.substr(negative ? 1 : 0);
  std::string out = negative ? "-" : "";
  out += plain.size() <= scientific.size() ? plain : std::string(scientific);
  return out;
}

std::string attribute_to_string(const ParsedAttribute& value) {
  using Kind = ParsedAttribute::Kind;
  switch (value.kind) {
    case Kind::Empty: return {};
    case Kind::String: return value.text;
    case Kind::Int:
    // A Bool is held in the same integer field as an Int, so it comes out as a number, not as a
    // word.
    case Kind::Bool: return std::to_string(value.integer);
    case Kind::Double:
    case Kind::Real: return format_double(value.number);
    case Kind::Vector3:
      return format_double(value.vector[0]) + "," + format_double(value.vector[1]) + "," +
             format_double(value.vector[2]);
    case Kind::List: {
      std::string joined;
      for (const ParsedAttribute& item : value.items) {
        // Nested lists are flattened by the recursion: their items are joined with the same comma
        // and no brackets.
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
