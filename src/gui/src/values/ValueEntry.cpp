// The value parsers: trimming, the decimal reader, the whole-number reader and the bounds check.
#include "gui/ValueEntry.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <system_error>

#include "model/TypedLength.h"
#include "model/Units.h"

namespace gui {
namespace {

// Turns text typed into a field into a number, or into a message that tells the user what to
// enter. Each public parser reads its own syntax first and then passes the value to CheckBounds,
// along with a formatter that shows the limits the way the field shows its values. ParseDecimal is
// the common reader for plain numbers and angles, while whole numbers have a stricter one and
// lengths go to the units code. Bounds must be in the unit of the parsed result, not of the typed
// text.
constexpr std::string_view kBlanks = " \t";
// The degree sign takes two bytes in UTF-8, so it is matched and removed as a string, not as one
// char.
constexpr std::string_view kDegreeSign = "\xC2\xB0";

// Returns a view into the caller's text, so that text must outlive it. Text of blanks alone gives
// an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// fmt rejects a negative precision, so negative settings are shown with no decimals.
int ShownDecimals(int decimals) { return decimals < 0 ? 0 : decimals; }

/// The value, or the range message with bounds shown by `format`.
ParsedValue CheckBounds(double value, std::optional<double> lo, std::optional<double> hi,
                        const std::function<std::string(double)>& format) {
  // Both bounds are inclusive, and a missing one does not limit. With bounds 0 and 10, 12 gets the
  // "from 0 to 10" message, while 10 passes.
  if (lo) {
    if (hi && (value < *lo || value > *hi)) {
      return std::unexpected(fmt::format("Enter a value from {} to {}.", format(*lo), format(*hi)));
    }
    if (value < *lo) {
      return std::unexpected(fmt::format("Enter a value of at least {}.", format(*lo)));
    }
  }
  if (hi && value > *hi) {
    return std::unexpected(fmt::format("Enter a value of at most {}.", format(*hi)));
  }
  return value;
}

std::optional<double> AsDouble(std::optional<int> bound) {
  if (!bound) {
    return std::nullopt;
  }
  return static_cast<double>(*bound);
}

std::optional<std::int32_t> ReadWholeNumber(std::string_view text) {
  text = Trim(text);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  const bool negative = text.starts_with('-');
  if (negative) {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  // The negative range reaches one further: "-2147483648" is accepted and "2147483648" is not.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    magnitude = magnitude * 10 + (c - '0');
    // Checking after each digit keeps the 64-bit magnitude from overflowing, however long the text
    // is.
    if (magnitude > limit) {
      return std::nullopt;
    }
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
  text = Trim(text);
  if (text.empty()) {
    return std::nullopt;
  }
  // std::from_chars does not accept a leading plus, so it is removed first.
  if (text.front() == '+') {
    text.remove_prefix(1);
  }
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // Stopping before the end rejects trailing text such as "12x", and the finite check rejects
  // "inf" and "nan", which from_chars reads as numbers.
  if (error != std::errc{} || stop != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

ParsedValue ParseNumberText(std::string_view text, const NumberFieldOptions& options) {
  const auto value = ParseDecimal(text);
  if (!value) {
    return std::unexpected(std::string("Enter a number."));
  }
  const int decimals = ShownDecimals(options.decimals);
  return CheckBounds(*value, options.min, options.max,
                     [decimals](double bound) { return fmt::format("{:.{}f}", bound, decimals); });
}

ParsedValue ParseWholeNumberText(std::string_view text, const IntegerFieldOptions& options) {
  const auto value = ReadWholeNumber(text);
  if (!value) {
    return std::unexpected(std::string("Enter a whole number."));
  }
  // Every 32-bit integer is exact as a double, so the comparison loses nothing; the formatter goes
  // back to an integer to show no decimals.
  return CheckBounds(static_cast<double>(*value), AsDouble(options.min), AsDouble(options.max),
                     [](double bound) { return fmt::format("{}", static_cast<std::int64_t>(bound)); });
}

ParsedValue ParseLengthText(std::string_view text, const model::UnitSettings& units,
                            const LengthFieldOptions& options) {
  const auto metres = units::ParseLength(text, static_cast<model::LengthUnit>(units.length_unit));
  if (!metres) {
    if (metres.error() == units::LengthParseError::OutOfRange) {
      return std::unexpected(std::string("That length is too large or too small."));
    }
    return std::unexpected(std::string("Enter a length, such as 1.2m, 18cm, 7\" or 5' 3\"."));
  }
  // A NaN would pass CheckBounds, since all its comparisons would be false, so it has to be
  // stopped here.
  if (!std::isfinite(*metres)) {
    return std::unexpected(std::string("That length is too large or too small."));
  }
  return CheckBounds(*metres, options.min, options.max,
                     [&units](double bound) { return model::FormatLength(bound, units); });
}

ParsedValue ParseAngleText(std::string_view text, const NumberFieldOptions& options) {
  text = Trim(text);
  // At most one suffix is removed. A blank before it, as in "45 deg", is trimmed by ParseDecimal.
  if (text.size() >= kDegreeSign.size() && text.ends_with(kDegreeSign)) {
    text.remove_suffix(kDegreeSign.size());
  } else if (text.size() >= 3 && text.ends_with("deg")) {
    text.remove_suffix(3);
  }
  const auto degrees = ParseDecimal(text);
  if (!degrees) {
    return std::unexpected(std::string("Enter an angle in degrees, such as 45 or 22.5°."));
  }
  const int decimals = ShownDecimals(options.decimals);
  // The result and the bounds are in radians, so typed degrees are divided before the check, and
  // bounds are multiplied back for the message: 90 becomes about 1.571.
  return CheckBounds(*degrees / kDegreesPerRadian, options.min, options.max,
                     [decimals](double bound) { return fmt::format("{:.{}f}°", bound * kDegreesPerRadian, decimals); });
}

}  // namespace gui
