// Typed lengths: the one grammar of lengths typed into tools, length fields and scripts.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "model/Units.h"

namespace units {

enum class LengthParseError : std::uint32_t {
  Invalid = 0,     // the text does not follow the grammar
  OutOfRange = 1,  // beyond a double, not finite, or a non-zero input became zero
  NotPositive = 2,  // zero or negative where a positive length is required
  NotAPair = 3,    // not two lengths joined by one ',' or ';'
};

struct UnitSuffix {
  std::string_view suffix;
  double metres_per_unit;
};

/// The six suffixes in unit order: "in", "ft", "mm", "cm", "m", "yd".
[[nodiscard]] const std::array<UnitSuffix, 6>& UnitSuffixTable();

/// The entry whose suffix equals `suffix` byte for byte, or none.
[[nodiscard]] std::optional<UnitSuffix> FindUnitBySuffix(std::string_view suffix);

/// The number at the start of `text` ("12", "2.5", "3/4", "1 1/2"); `text` is advanced past it
/// and past the blanks that follow it.
[[nodiscard]] std::expected<double, LengthParseError> ParseMixedNumber(std::string_view& text);

/// A length in metres: an optional sign, a number, then nothing (the default unit), a unit
/// suffix, an inch sign, or feet and inches ("5' 3\"", "5 ft 3 in"). Only 0x20 is a blank.
[[nodiscard]] std::expected<double, LengthParseError> ParseLength(std::string_view text,
                                                                  model::LengthUnit defaultUnit);

/// As ParseLength; a result not above zero is NotPositive.
[[nodiscard]] std::expected<double, LengthParseError> TryParseLength(std::string_view text,
                                                                     model::LengthUnit defaultUnit);

/// Two positive lengths joined by one ',' or ';', as in "2,3".
[[nodiscard]] std::expected<std::pair<double, double>, LengthParseError> ParseLengthPair(
    std::string_view text, model::LengthUnit defaultUnit);

}  // namespace units
