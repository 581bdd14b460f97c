// Typed values: the option records of the value fields and the pure parsers that turn a
// field's text into a number, a whole number, a length in metres or an angle in radians.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "model/UnitSettings.h"

namespace gui {

/// Bounds and shown decimals of a number or angle field (angle bounds in radians; the
/// decimals then apply to the degrees shown). Decimals below 0 count as 0.
struct NumberFieldOptions {
  std::optional<double> min;
  std::optional<double> max;
  int decimals = 2;
};

struct IntegerFieldOptions {
  std::optional<int> min;
  std::optional<int> max;
};

/// Bounds in metres; `live` writes each valid text while typing (the parser ignores it).
struct LengthFieldOptions {
  std::optional<double> min;
  std::optional<double> max;
  bool live = false;
};

/// A value, or the full-sentence message the field shows while the text is refused.
using ParsedValue = std::expected<double, std::string>;

/// A finite decimal number between optional spaces and tabs, with at most one leading '+'.
[[nodiscard]] std::optional<double> ParseDecimal(std::string_view text);

[[nodiscard]] ParsedValue ParseNumberText(std::string_view text, const NumberFieldOptions& options);

/// A 32-bit whole number, returned as an exact double.
[[nodiscard]] ParsedValue ParseWholeNumberText(std::string_view text, const IntegerFieldOptions& options);

/// A length in metres; a number without a unit is in the settings' unit.
[[nodiscard]] ParsedValue ParseLengthText(std::string_view text, const model::UnitSettings& units,
                                          const LengthFieldOptions& options);

/// Degrees in the text, with an optional trailing degree sign or "deg"; radians out.
[[nodiscard]] ParsedValue ParseAngleText(std::string_view text, const NumberFieldOptions& options);

/// Degrees per radian, as the angle fields show them.
inline constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace gui
