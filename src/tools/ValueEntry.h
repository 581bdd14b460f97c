// Typed values in the value box: the text buffer a tool keeps while the user types, the tests
// for a value's first character, the parsers of lengths, length pairs, points and segment
// counts, and the preview shown under the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/UnitSettings.h"
#include "tools/Tool.h"

namespace tools {

/// c <= 127 and one of "+-0123456789.".
[[nodiscard]] bool IsLengthStartCharacter(char32_t c);
/// '<' or '['.
[[nodiscard]] bool IsPointStartCharacter(char32_t c);

/// "[x, y, z]" (coordinates) or "<dx, dy, dz>" (relative: an offset); components left out
/// are empty. Metres.
struct TypedPoint {
  bool relative = false;
  std::optional<double> x, y, z;
};

/// A tool's typed text (printable ASCII only) and the unit settings it is read with.
struct ValueEntry {
  std::string text;
  /// Metres, 3 decimals, suffix shown until the tool copies the model's settings in.
  model::UnitSettings units{};

  /// Printable ASCII; the first character must start a length.
  [[nodiscard]] bool AcceptsCharacter(char32_t c) const;
  /// Printable ASCII; the first character must start a point.
  [[nodiscard]] bool AcceptsCharacterAlt(char32_t c) const;
  /// The text is a point: it starts with '<' or '['.
  [[nodiscard]] bool StartsWithValueCharacter() const;
  /// Appends printable ASCII; anything else is ignored.
  void Append(char32_t c);
  void Backspace();
  /// The last character is 's' or 'S'.
  [[nodiscard]] bool EndsWithSegmentSuffix() const;
  [[nodiscard]] std::string FormatLength(double metres) const;
  /// The whole text as a length of any sign, in the entry's unit unless it has a suffix.
  [[nodiscard]] std::optional<double> ParseLength() const;
  /// As ParseLength, above zero.
  [[nodiscard]] std::optional<double> ParsePositiveLength() const;
  /// Two positive lengths joined by one ',' or ';'.
  [[nodiscard]] std::optional<std::pair<double, double>> ParseLengthPair() const;
  [[nodiscard]] std::optional<TypedPoint> ParsePoint() const;
  /// "8s": digits (an optional leading '-') and the suffix, within [min, max].
  [[nodiscard]] std::optional<int> ParseSegmentCount(int min, int max) const;
  /// Sets the state and message of `box` for a length text: the error, the preview of the
  /// value, or `outOfRangeMessage` when the tool cannot use it now.
  void Preview(ValueBoxState& box, bool usable, std::string_view outOfRangeMessage) const;
};

}  // namespace tools
