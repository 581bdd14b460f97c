/*
 * Turns short typed text such as "x5 80%" or "/4" into an array of copies, and works out the size
 * and spacing of each copy. ParseCopyArray splits the text into a count word and a scale word,
 * starting from the current array so that an omitted part keeps its value, and refuses a last copy
 * outside the size range. DescribeCopyArray runs the same parser to give a one-line preview or a
 * reason for refusal. The remaining functions scale about a point and limit how many copies are
 * previewed or created.
 */
#include "tools/CopyArray.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace tools {
namespace {

constexpr std::string_view kCountMessage = "Enter xN or /N with a whole count from 1 to 1000.";
constexpr std::string_view kScaleMessage = "Enter a positive scale for each copy, such as 80% or 0.8.";
constexpr std::string_view kRangeMessage =
    "The last copy would be scaled outside 1e-9 to 1e9; use fewer copies or a milder scale.";

bool IsCountCharacter(char c) { return c == '*' || c == '/' || c == 'x'; }

struct Words {
  std::string_view first;
  std::string_view second;
};

/// The first word runs to the first space; the second follows the run of spaces after it,
/// trailing spaces removed.
Words SplitWords(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return {text, {}};
  std::string_view rest = text.substr(space);
  const std::size_t begin = rest.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {text.substr(0, space), {}};
  rest = rest.substr(begin);
  rest = rest.substr(0, rest.find_last_not_of(' ') + 1);
  return {text.substr(0, space), rest};
}

bool CarriesCount(std::string_view word) {
  // The empty check comes first because front() and back() need a character. The mark may stand at
  // either end, so "x5" and "5x" both carry a count.
  return !word.empty() && (IsCountCharacter(word.front()) || IsCountCharacter(word.back()));
}

/// The whole of `text` as a finite decimal number (fixed or scientific, no '+', no spaces).
std::optional<double> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use and also reads "inf" and "nan", so the
  // end position and finiteness are both checked.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

/// A count of one or more digits and nothing else, 1 to kMaxCopies.
std::optional<std::uint64_t> ParseCount(std::string_view digits) {
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A digit string too large for 64 bits arrives here as an error instead of wrapping to a small
  // count.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value < 1 || value > CopyArray::kMaxCopies) return std::nullopt;
  return value;
}

/// The scale word of `words`: the second word after a count, else the first word.
std::string_view ScaleWord(const Words& words) { return CarriesCount(words.first) ? words.second : words.first; }

}  // namespace

// Position of copy i measured in steps. A divided array fits all its copies into one step: copy 2
// of 4 is at 0.5 and copy 4 at 1.
double CopyArray::Fraction(std::uint64_t i) const {
  return divide ? static_cast<double>(i) / static_cast<double>(count) : static_cast<double>(i);
}

double CopyArray::ScaleAt(std::uint64_t i) const { return std::pow(scale, Fraction(i)); }

// Offset of copy i in units of the first step when each step is scaled like its copy: (scale^f -
// 1) / (scale - 1). At scale 0.5 without divide, copy 2 lies at (0.25 - 1) / (0.5 - 1) = 1.5,
// which is 1 + 0.5.
double CopyArray::SpacingAt(std::uint64_t i) const {
  const double f = Fraction(i);
  const double l = std::log(scale);
  // At scale 1 the quotient is 0/0 and its limit is f. Close to 1, expm1 keeps the digits that a
  // plain subtraction would lose.
  if (std::abs(l) < 1e-12) return f;
  return std::expm1(f * l) / std::expm1(l);
}

bool IsCopyArrayText(std::string_view text) {
  if (text.empty() || text.front() == ' ') return false;
  const Words words = SplitWords(text);
  if (CarriesCount(words.first)) return true;
  return words.second.empty() && words.first.ends_with('%');
}

std::expected<CopyArray, std::string> ParseCopyArray(const CopyArray& current, std::string_view text) {
  CopyArray array = current;
  // Empty text or a leading space skips the parsing, but the current array still has to pass the
  // range check below.
  if (!text.empty() && text.front() != ' ') {
    const Words words = SplitWords(text);
    const bool counted = CarriesCount(words.first);
    if (counted) {
      const bool leading = IsCountCharacter(words.first.front());
      const char mode = leading ? words.first.front() : words.first.back();
      // Only one mark is removed, so "x5x" leaves "5x", which ParseCount refuses.
      const std::string_view digits = leading ? words.first.substr(1) : words.first.substr(0, words.first.size() - 1);
      const std::optional<std::uint64_t> count = ParseCount(digits);
      if (!count) return std::unexpected(std::string(kCountMessage));
      array.count = *count;
      array.divide = mode == '/';
    }
    std::string_view scaleWord = ScaleWord(words);
    if (!scaleWord.empty()) {
      const bool percent = scaleWord.ends_with('%');
      // A plain number counts as a scale only after a count: "x3 0.8" is accepted, while a scale
      // on its own needs the percent sign.
      if (!counted && !percent) return std::unexpected(std::string(kScaleMessage));
      if (percent) scaleWord.remove_suffix(1);
      std::optional<double> scale = ParseDecimal(scaleWord);
      if (scale && percent) *scale /= 100.0;
      if (!scale || !(*scale > 0.0)) return std::unexpected(std::string(kScaleMessage));
      array.scale = *scale;
    }
  }
  // A divided array ends at fraction 1, so its last copy has exactly the given scale. Otherwise
  // the scales multiply up: 0.5 over 29 copies gives about 1.9e-9 and passes, over 30 about
  // 9.3e-10 and is refused.
  const double last = array.divide ? array.scale : std::pow(array.scale, static_cast<double>(array.count));
  if (!std::isfinite(last) || last > 1e9 || last < 1e-9) return std::unexpected(std::string(kRangeMessage));
  return array;
}

std::expected<std::string, std::string> DescribeCopyArray(const CopyArray& current, std::string_view text) {
  // A mark on its own would fail to parse, so it is answered first with a prompt rather than an
  // error.
  if (text.size() == 1 && IsCountCharacter(text.front())) {
    return text.front() == '/' ? "Divide: type a count" : "Repeat: type a count";
  }
  if (const auto parsed = ParseCopyArray(current, text)) {
    std::string preview = fmt::format("→ {} {}", parsed->count, parsed->count == 1 ? "copy" : "copies");
    if (parsed->scale != 1.0) {
      const double percent = parsed->scale * 100.0;
      preview += parsed->divide ? fmt::format(", last at {:g}%", percent) : fmt::format(", {:g}% each", percent);
    } else if (parsed->divide) {
      preview += ", evenly spaced";
    }
    return preview;
  }
  const Words words = SplitWords(text);
  if (CarriesCount(words.first) && !ParseCopyArray(current, words.first)) {
    return std::unexpected(std::string("Count must be 1 to 1000"));
  }
  // Retries the scale word with a single copy. If that parses, the scale itself is fine and the
  // size of the last copy is to blame, as with "x30 50%".
  const std::string alone = fmt::format("x1 {}", ScaleWord(words));
  if (ParseCopyArray(CopyArray{}, alone)) return std::unexpected(std::string("Last copy out of size range"));
  return std::unexpected(std::string("Invalid scale"));
}

cgmath::Affine3<double> ScaleAbout(const cgmath::Point3<double>& center, double factor) {
  cgmath::Affine3<double> scaling = cgmath::Affine3<double>::Scaling(factor, factor, factor);
  // This translation keeps the center fixed: center * factor + center * (1 - factor) = center.
  scaling.translation = center.AsVector() * (1.0 - factor);
  return scaling;
}

std::uint64_t CopiesWithinPreviewBudget(std::uint64_t count, std::uint64_t pointsPerCopy, std::uint64_t pointsDrawn) {
  if (pointsPerCopy == 0) return count;
  // Must precede the subtraction below, which is unsigned and would wrap to a huge budget.
  if (pointsDrawn >= kCopyPreviewPointBudget) return 0;
  return std::min(count, (kCopyPreviewPointBudget - pointsDrawn) / pointsPerCopy);
}

bool CopiesWithinEntityBound(std::uint64_t count, std::uint64_t elementsPerCopy) {
  // Dividing the bound avoids the overflow that count * elementsPerCopy could cause, and rounding
  // down gives the same answer for whole counts.
  return elementsPerCopy == 0 || count <= kCopyEntityBound / elementsPerCopy;
}

}  // namespace tools
