// The typed value buffer and its parsers.
#include "tools/ValueEntry.h"

#include <fmt/format.h>

#include <charconv>
#include <cstddef>
#include <system_error>
#include <vector>

#include "model/TypedLength.h"
#include "model/Units.h"
#include "tools/TypedInput.h"

namespace tools {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and lives only as long as that text. Text made up of
// blanks comes back empty.
std::string_view StripBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

model::LengthUnit DefaultUnit(const model::UnitSettings& units) {
  return static_cast<model::LengthUnit>(units.length_unit);
}

}  // namespace

bool IsLengthStartCharacter(char32_t c) {
  constexpr std::string_view kStarts = "+-0123456789.";
  // The range test must come before the narrowing cast. Without it, code point 304 could shrink to
  // 48 and pass for the digit 0.
  return c <= 127 && kStarts.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsPointStartCharacter(char32_t c) { return c == U'<' || c == U'['; }

// The first character decides whether an entry starts at all; after that, printable ASCII is
// enough. So "m" is refused in an empty buffer but accepted after "5".
bool ValueEntry::AcceptsCharacter(char32_t c) const {
  return IsPrintableAscii(c) && (!text.empty() || IsLengthStartCharacter(c));
}

bool ValueEntry::AcceptsCharacterAlt(char32_t c) const {
  return IsPrintableAscii(c) && (!text.empty() || IsPointStartCharacter(c));
}

bool ValueEntry::StartsWithValueCharacter() const {
  return !text.empty() && IsPointStartCharacter(static_cast<unsigned char>(text.front()));
}

// Characters outside printable ASCII are dropped without notice. The rule for the first character
// is not checked here, so callers ask AcceptsCharacter beforehand.
void ValueEntry::Append(char32_t c) {
  if (IsPrintableAscii(c)) text.push_back(static_cast<char>(c));
}

void ValueEntry::Backspace() {
  // Append stores one byte per character, so removing one byte removes one whole character.
  if (!text.empty()) text.pop_back();
}

bool ValueEntry::EndsWithSegmentSuffix() const { return !text.empty() && (text.back() == 's' || text.back() == 'S'); }

std::string ValueEntry::FormatLength(double metres) const { return model::FormatLength(metres, units); }

std::optional<double> ValueEntry::ParseLength() const {
  const auto length = units::ParseLength(text, DefaultUnit(units));
  if (!length) return std::nullopt;
  return *length;
}

std::optional<double> ValueEntry::ParsePositiveLength() const {
  const auto length = units::TryParseLength(text, DefaultUnit(units));
  if (!length) return std::nullopt;
  return *length;
}

std::optional<std::pair<double, double>> ValueEntry::ParseLengthPair() const {
  const auto pair = units::ParseLengthPair(text, DefaultUnit(units));
  if (!pair) return std::nullopt;
  return *pair;
}

// Square brackets give an absolute point and angle brackets a relative one. Components left out
// stay unset rather than zero: "<1m,,2m>" sets x and z and leaves y empty for the caller to fill.
std::optional<TypedPoint> ValueEntry::ParsePoint() const {
  const std::string_view trimmed = StripBlanks(text);
  if (trimmed.size() < 2) return std::nullopt;
  TypedPoint point;
  if (trimmed.front() == '[' && trimmed.back() == ']') {
    point.relative = false;
  } else if (trimmed.front() == '<' && trimmed.back() == '>') {
    point.relative = true;
  } else {
    return std::nullopt;
  }
  std::string_view inside = trimmed.substr(1, trimmed.size() - 2);
  std::optional<double>* components[] = {&point.x, &point.y, &point.z};
  std::size_t index = 0;
  bool given = false;
  while (true) {
    const std::size_t separator = inside.find_first_of(",;");
    const std::string_view piece = StripBlanks(inside.substr(0, separator));
    // A fourth piece is refused even when blank, so "[1,2,3,]" fails while "[1,2]" is accepted
    // with z unset. The test also keeps the index inside the three components.
    if (index == 3) return std::nullopt;
    if (!piece.empty()) {
      const auto length = units::ParseLength(piece, DefaultUnit(units));
      if (!length) return std::nullopt;
      *components[index] = *length;
      given = true;
    }
    ++index;
    if (separator == std::string_view::npos) break;
    inside.remove_prefix(separator + 1);
  }
  // Brackets without a single value, such as "[,,]", are no point.
  if (!given) return std::nullopt;
  return point;
}

std::optional<int> ValueEntry::ParseSegmentCount(int min, int max) const {
  if (!EndsWithSegmentSuffix()) return std::nullopt;
  const std::string_view number = std::string_view(text).substr(0, text.size() - 1);
  const std::string_view digits = !number.empty() && number.front() == '-' ? number.substr(1) : number;
  if (digits.empty()) return std::nullopt;
  // Only plain digits after an optional minus are allowed, so "24s" gives 24 while "+5s" and
  // "2.5s" are refused.
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A number too large for int ends here as an error, before the limits are compared.
  if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

// The caller decides whether the value is usable, but text that does not parse is refused whatever
// the caller says. Only the state and message are changed; label and text stay as they are.
void ValueEntry::Preview(ValueBoxState& box, bool usable, std::string_view outOfRangeMessage) const {
  const std::optional<double> length = ParsePositiveLength();
  if (!length) {
    box.state = ValueBoxState::kRefused;
    box.message = "Not a positive length";
  } else if (usable) {
    box.state = ValueBoxState::kTyping;
    box.message = fmt::format("\u2192 {}", FormatLength(*length));
  } else {
    box.state = ValueBoxState::kRefused;
    box.message = std::string(outOfRangeMessage);
  }
}

}  // namespace tools
