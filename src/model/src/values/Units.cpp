// The length unit table and the length, area and volume formatters.
#include "model/Units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

namespace model {
namespace {

struct UnitRow {
  std::string_view symbol;
  std::string_view area_symbol;
  std::string_view volume_symbol;
  double metres_per_unit;
  double square_metres_per_unit;  // stored, not computed, so it is the exact decimal constant
};

constexpr std::array<UnitRow, 6> kUnits{{
    {"in", "in\u00b2", "in\u00b3", 0.0254, 0.00064516},
    {"ft", "ft\u00b2", "ft\u00b3", 0.3048, 0.09290304},
    {"mm", "mm\u00b2", "mm\u00b3", 0.001, 0.000001},
    {"cm", "cm\u00b2", "cm\u00b3", 0.01, 0.0001},
    {"m", "m\u00b2", "m\u00b3", 1.0, 1.0},
    {"yd", "yd\u00b2", "yd\u00b3", 0.9144, 0.83612736},
}};

constexpr UnitRow kUnknownUnit{"", "\u00b2", "\u00b3", 1.0, 1.0};

const UnitRow& RowOf(std::uint32_t unit) { return unit < kUnits.size() ? kUnits[unit] : kUnknownUnit; }

// Text such as "-0.000" or "-0": a negative value that rounded to zero.
bool IsNegativeZeroText(std::string_view text) {
  return text.size() > 1 && text.front() == '-' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) { return c == '0' || c == '.'; });
}

}  // namespace

bool UnitSettings::IsValid() const { return length_unit < 6 && decimals < 7; }

LengthUnitInfo GetLengthUnitInfo(LengthUnit unit) {
  const UnitRow& row = RowOf(static_cast<std::uint32_t>(unit));
  return {row.symbol, row.metres_per_unit};
}

std::string FormatLength(double metres, const UnitSettings& settings) {
  const UnitRow& row = RowOf(settings.length_unit);
  return detail::FormatScaled(metres / row.metres_per_unit, settings, row.symbol);
}

std::string FormatArea(double squareMetres, const UnitSettings& settings) {
  const UnitRow& row = RowOf(settings.length_unit);
  return detail::FormatScaled(squareMetres / row.square_metres_per_unit, settings,
                              row.area_symbol);
}

std::string FormatVolume(double cubicMetres, const UnitSettings& settings) {
  const UnitRow& row = RowOf(settings.length_unit);
  const double f = row.metres_per_unit;
  return detail::FormatScaled(cubicMetres / ((f * f) * f), settings, row.volume_symbol);
}

namespace detail {

std::string FormatScaled(double value, const UnitSettings& settings, std::string_view symbol) {
  const unsigned decimals = settings.decimals;
  if (std::abs(value) < 0.5 * std::pow(10.0, -static_cast<double>(decimals))) value = 0.0;
  std::string text;
  text.reserve(23);
  fmt::format_to(std::back_inserter(text), "{:.{}f}", value, decimals);
  // The threshold above is a rounded double, and a value of exactly half a last digit rounds
  // to even: either can leave a negative value that prints as zero. Zero has no sign.
  if (IsNegativeZeroText(text)) text.erase(0, 1);
  if (settings.show_suffix) {
    text += ' ';
    text += symbol;
  }
  return text;
}

}  // namespace detail
}  // namespace model
