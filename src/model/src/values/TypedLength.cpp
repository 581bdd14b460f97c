// The typed-length grammar, on views into the caller's text.
#include "model/TypedLength.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace units {
namespace {

using Result = std::expected<double, LengthParseError>;

// Turns typed text such as 5' 6 1/2" into metres. ParseLength trims the text and takes the sign,
// ParseMixedNumber consumes the number, and whatever is left selects the scale: nothing means the
// default unit, otherwise an inch sign, a foot sign or a suffix from the table. A view passed by
// reference acts as the cursor, so each step depends on the one before having advanced it.
// TryParseLength and ParseLengthPair also demand a length above zero, which ParseLength does not.
constexpr char kBlank = ' ';
constexpr char kInchSign = '"';
constexpr char kFootSign = '\'';
constexpr double kMetresPerFoot = 0.3048;
constexpr double kMetresPerInch = 0.0254;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only the space character counts as blank; a tab stays in the text and makes the parse fail.
std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && text.front() == kBlank) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == kBlank) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

/// The whole token as a decimal number.
Result ConvertToken(std::string_view token) {
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(token.data(), token.data() + token.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) return std::unexpected(LengthParseError::OutOfRange);
  // The end check refuses a token that converts only in part; an empty token fails through the
  // error code.
  if (error != std::errc{} || end != token.data() + token.size()) {
    return std::unexpected(LengthParseError::Invalid);
  }
  return value;
}

/// The leading run of digits of `text`, converted; `text` advances past it.
Result TakeDigits(std::string_view& text) {
  std::size_t length = 0;
  while (length < text.size() && IsDigit(text[length])) ++length;
  const Result value = ConvertToken(text.substr(0, length));
  // The view advances even when the conversion failed, so callers must test the result before
  // going on.
  text.remove_prefix(length);
  return value;
}

Result Finite(double value) {
  if (!std::isfinite(value)) return std::unexpected(LengthParseError::OutOfRange);
  return value;
}

/// `text` starts at the '/' after the numerator.
Result ParseFraction(std::string_view& text, double whole, double numerator, bool tokenHadPoint) {
  // A numerator typed with a point is refused: 1.5/2 is Invalid.
  if (tokenHadPoint) return std::unexpected(LengthParseError::Invalid);
  text.remove_prefix(1);
  text = Trim(text);
  if (text.empty() || !IsDigit(text.front())) return std::unexpected(LengthParseError::Invalid);
  const Result denominator = TakeDigits(text);
  if (!denominator) return denominator;
  if (*denominator == 0.0) return std::unexpected(LengthParseError::Invalid);
  const double fraction = numerator / *denominator;
  if (numerator != 0.0 && fraction == 0.0) return std::unexpected(LengthParseError::OutOfRange);
  // Drops the blanks before the unit, so that "1/2 in" leaves exactly "in" for the caller's
  // comparison.
  text = Trim(text);
  return Finite(whole + fraction);
}

/// The feet-and-inches form; `text` starts after the foot sign or "ft".
Result ParseFeetAndInches(std::string_view text, double feet, double sign) {
  text = Trim(text);
  double inches = 0.0;
  if (!text.empty()) {
    const Result parsed = ParseMixedNumber(text);
    if (!parsed) return parsed;
    // Inches after feet need their own mark: 5'6" parses, while 5'6 is Invalid. A bare 5' never
    // gets here and counts as zero inches.
    if (text != "\"" && text != "in") return std::unexpected(LengthParseError::Invalid);
    inches = *parsed;
  }
  // The sign applies to the whole sum, so -5'6" is -(1.524 + 0.1524) = -1.6764, not minus five
  // feet plus six inches.
  const double metres = sign * (feet * kMetresPerFoot + inches * kMetresPerInch);
  if (!std::isfinite(metres)) return std::unexpected(LengthParseError::OutOfRange);
  if ((feet != 0.0 || inches != 0.0) && metres == 0.0) {
    return std::unexpected(LengthParseError::OutOfRange);
  }
  return metres;
}

Result Scaled(double number, double metresPerUnit, double sign) {
  const double metres = sign * number * metresPerUnit;
  if (!std::isfinite(metres)) return std::unexpected(LengthParseError::OutOfRange);
  // A nonzero number that underflows to zero is reported rather than passed off as a typed zero.
  if (number != 0.0 && metres == 0.0) return std::unexpected(LengthParseError::OutOfRange);
  return metres;
}

double DefaultMetresPerUnit(model::LengthUnit unit) {
  const auto index = static_cast<std::uint32_t>(unit);
  // A unit value outside the table is read as metres.
  if (index >= UnitSuffixTable().size()) return 1.0;
  return UnitSuffixTable()[index].metres_per_unit;
}

Result PositiveLength(std::string_view text, model::LengthUnit defaultUnit) {
  const Result length = ParseLength(text, defaultUnit);
  if (!length) return length;
  // Written as a negated comparison so that a NaN would be refused too.
  if (!(*length > 0.0)) return std::unexpected(LengthParseError::NotPositive);
  return length;
}

bool IsSeparator(char c) { return c == ',' || c == ';'; }

}  // namespace

const std::array<UnitSuffix, 6>& UnitSuffixTable() {
  // Built once, on first use; the index of an entry is the numeric value of its unit, which
  // DefaultMetresPerUnit relies on.
  static const std::array<UnitSuffix, 6> table = [] {
    std::array<UnitSuffix, 6> entries{};
    for (std::uint32_t unit = 0; unit < entries.size(); ++unit) {
      const model::LengthUnitInfo info = model::GetLengthUnitInfo(static_cast<model::LengthUnit>(unit));
      entries[unit] = {info.symbol, info.metres_per_unit};
    }
    return entries;
  }();
  return table;
}

std::optional<UnitSuffix> FindUnitBySuffix(std::string_view suffix) {
  for (const UnitSuffix& entry : UnitSuffixTable()) {
    if (entry.suffix == suffix) return entry;
  }
  return std::nullopt;
}

// Reads 2, 2.5, 3/4 or 2 1/2 from the front of the view and leaves the trimmed unit text in it.
// For "2 1/2 ft" the result is 2.5 and the view ends as "ft".
Result ParseMixedNumber(std::string_view& text) {
  if (text.empty()) return std::unexpected(LengthParseError::Invalid);
  std::size_t length = 0;
  bool hadPoint = false;
  bool hadDigit = false;
  for (; length < text.size(); ++length) {
    const char c = text[length];
    if (IsDigit(c)) {
      // A second point ends the token, so 1.2.3 leaves ".3" behind, which then matches no unit.
      hadDigit = true;
    } else if (c == '.' && !hadPoint) {
      hadPoint = true;
    } else {
      break;
    }
  }
  if (!hadDigit) return std::unexpected(LengthParseError::Invalid);
  const Result number = ConvertToken(text.substr(0, length));
  if (!number) return number;
  text.remove_prefix(length);
  if (text.empty()) return Finite(*number);

  if (text.front() == kBlank) {
    text = Trim(text);
    if (text.empty()) return Finite(*number);
    // Digits after a blank can only be the numerator of a mixed number, so "5 6" is Invalid for
    // want of a slash.
    if (IsDigit(text.front())) {
      if (hadPoint) return std::unexpected(LengthParseError::Invalid);
      const Result numerator = TakeDigits(text);
      if (!numerator) return numerator;
      text = TrimLeft(text);
      if (text.empty() || text.front() != '/') return std::unexpected(LengthParseError::Invalid);
      return ParseFraction(text, *number, *numerator, false);
    }
    // With no whole part, the number already read becomes the numerator: "3 /4" gives 0.75.
    if (text.front() == '/') return ParseFraction(text, 0.0, *number, hadPoint);
    return Finite(*number);
  }
  text = TrimRight(text);
  if (!text.empty() && text.front() == '/') return ParseFraction(text, 0.0, *number, hadPoint);
  return Finite(*number);
}

Result ParseLength(std::string_view text, model::LengthUnit defaultUnit) {
  text = Trim(text);
  double sign = 1.0;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    sign = text.front() == '-' ? -1.0 : 1.0;
    // Just one sign is taken, and no blank may follow it: "- 5" fails because the number must
    // start at once.
    text.remove_prefix(1);
  }
  const Result number = ParseMixedNumber(text);
  if (!number) return number;

  if (text.empty()) return Scaled(*number, DefaultMetresPerUnit(defaultUnit), sign);
  if (text.size() == 1 && text.front() == kInchSign) return Scaled(*number, kMetresPerInch, sign);
  if (text.front() == kFootSign) return ParseFeetAndInches(text.substr(1), *number, sign);
  // Tested before the suffix table, so that "5ft 6in" can carry inches; a plain "5ft" takes this
  // path as well.
  if (text.starts_with("ft")) {
    return ParseFeetAndInches(text.substr(2), *number, sign);
  }
  const std::optional<UnitSuffix> unit = FindUnitBySuffix(text);
  if (!unit) return std::unexpected(LengthParseError::Invalid);
  return Scaled(*number, unit->metres_per_unit, sign);
}

Result TryParseLength(std::string_view text, model::LengthUnit defaultUnit) {
  return PositiveLength(text, defaultUnit);
}

std::expected<std::pair<double, double>, LengthParseError> ParseLengthPair(
    std::string_view text, model::LengthUnit defaultUnit) {
  if (text.empty()) return std::unexpected(LengthParseError::NotAPair);
  std::size_t separator = 0;
  while (separator < text.size() && !IsSeparator(text[separator])) ++separator;
  if (separator == text.size()) return std::unexpected(LengthParseError::NotAPair);
  const std::string_view after = text.substr(separator + 1);
  // Exactly one separator is allowed. A comma is never a decimal mark: "2,5" is the pair 2 and 5.
  for (const char c : after) {
    if (IsSeparator(c)) return std::unexpected(LengthParseError::NotAPair);
  }
  // An empty half, as in "3,", gives Invalid from the length parser, not NotAPair.
  const Result first = PositiveLength(text.substr(0, separator), defaultUnit);
  if (!first) return std::unexpected(first.error());
  const Result second = PositiveLength(after, defaultUnit);
  if (!second) return std::unexpected(second.error());
  return std::pair{*first, *second};
}

}  // namespace units
