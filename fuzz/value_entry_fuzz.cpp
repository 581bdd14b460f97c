// Typed field text through the four value parsers: none may throw, and every value they
// accept lies within the bounds the input chose.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "gui/ValueEntry.h"

namespace {

/// Reads a bound from the next 9 bytes: a presence byte and a double; too few bytes give none.
std::optional<double> TakeBound(const std::uint8_t*& data, std::size_t& size) {
  if (size < 9) {
    return std::nullopt;
  }
  const bool present = (data[0] & 1) != 0;
  double bound = 0;
  std::memcpy(&bound, data + 1, sizeof bound);
  data += 9;
  size -= 9;
  if (!present || !std::isfinite(bound)) {
    return std::nullopt;
  }
  return bound;
}

void RequireWithin(const gui::ParsedValue& value, std::optional<double> lo, std::optional<double> hi) {
  if (!value) {
    if (value.error().empty()) {
      std::abort();
    }
    return;
  }
  if (!std::isfinite(*value) || (lo && *value < *lo) || (hi && *value > *hi)) {
    std::abort();
  }
}

std::optional<int> AsInt(std::optional<double> bound) {
  if (!bound || std::fabs(*bound) > 2e9) {
    return std::nullopt;
  }
  return static_cast<int>(*bound);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lo = TakeBound(data, size);
  const auto hi = TakeBound(data, size);
  model::UnitSettings units;
  units.length_unit = size > 0 ? data[0] % 6 : 4;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const gui::NumberFieldOptions number{lo, hi, size > 0 ? data[0] % 8 - 1 : 2};
  RequireWithin(gui::ParseNumberText(text, number), lo, hi);
  RequireWithin(gui::ParseAngleText(text, number), lo, hi);
  RequireWithin(gui::ParseLengthText(text, units, {lo, hi, false}), lo, hi);

  const gui::IntegerFieldOptions whole{AsInt(lo), AsInt(hi)};
  const auto wholeValue = gui::ParseWholeNumberText(text, whole);
  RequireWithin(wholeValue, whole.min ? std::optional<double>(*whole.min) : std::nullopt,
                whole.max ? std::optional<double>(*whole.max) : std::nullopt);
  if (wholeValue && *wholeValue != std::trunc(*wholeValue)) {
    std::abort();
  }
  return 0;
}
