// Length units and the display texts of lengths, areas and volumes in a model's units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/UnitSettings.h"

namespace model {

/// Values of `UnitSettings::length_unit`.
enum class LengthUnit : std::uint32_t {
  Inches = 0,
  Feet = 1,
  Millimetres = 2,
  Centimetres = 3,
  Metres = 4,
  Yards = 5,
};

struct LengthUnitInfo {
  std::string_view symbol;  // "in", "ft", "mm", "cm", "m", "yd"; empty for an unknown unit
  double metres_per_unit;   // 1.0 for an unknown unit
};

[[nodiscard]] LengthUnitInfo GetLengthUnitInfo(LengthUnit unit);

/// "1.200 m" for 1.2 metres in metres with 3 decimals: fixed notation with the settings'
/// decimals, '.' as separator in every locale, then a blank and the symbol when the suffix is
/// shown. Values that would print as zero print as an unsigned zero.
[[nodiscard]] std::string FormatLength(double metres, const UnitSettings& settings);
/// As FormatLength, in square units ("6.000 m²").
[[nodiscard]] std::string FormatArea(double squareMetres, const UnitSettings& settings);
/// As FormatLength, in cubic units ("2.000 m³").
[[nodiscard]] std::string FormatVolume(double cubicMetres, const UnitSettings& settings);

namespace detail {

/// The shared last step of the formatters: `value` already in display units.
[[nodiscard]] std::string FormatScaled(double value, const UnitSettings& settings,
                                       std::string_view symbol);

}  // namespace detail
}  // namespace model
