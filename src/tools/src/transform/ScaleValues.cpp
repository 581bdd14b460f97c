// The Scale tool's typed values: factors, percentages, sizes, per-axis lists and copy counts,
// the factors of each copy and the value box.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "model/TypedLength.h"
#include "tools/CopyArray.h"
#include "tools/ScaleTool.h"

namespace tools {
namespace {

using Triple = ScaleTool::Triple;
using State = ScaleTool::State;

constexpr std::string_view kCountMessage = "Enter xN or /N with a whole count from 1 to 1000.";
constexpr std::string_view kCopyRangeMessage =
    "Copies need finite scale factors between 1e-9 and 1e9; division needs positive factors.";
constexpr std::string_view kScaleMessage =
    "Enter a nonzero scale, percentage, or dimension with units; separate axis values with commas.";

// The marker may stand at either end, so x7 and 7x mean the same.
bool IsCountMarker(char c) { return c == '*' || c == '/' || c == 'x'; }

// The sign is free, so mirroring passes, while zero, NaN and infinities are refused.
bool InRange(double v) { return std::isfinite(v) && std::abs(v) >= 1e-9 && std::abs(v) <= 1e9; }

/// The whole text as a decimal number, fixed or scientific.
std::optional<double> ReadNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up. "2m" therefore fails here and goes on to be read as a length.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// A count of decimal digits only, within 64 bits.
std::optional<std::uint64_t> ReadCount(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A digit string too large for 64 bits gives an error here and no count, rather than a wrapped
  // value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Builds one triple per copy from scale_. Repeating raises the factor to the copy's number and
// dividing steps evenly from 1 to the factor: for factor 2 and 3 copies, 2, 4, 8 against about
// 1.333, 1.667, 2. An early return leaves valid false and the list incomplete, so callers test
// valid first.
ScaleTool::CopyScaleList ScaleTool::CopyScales() const {
  CopyScaleList list;
  list.scales.reserve(static_cast<std::size_t>(copyCount_));
  const double n = static_cast<double>(copyCount_);
  for (std::uint64_t i = 1; i <= copyCount_; ++i) {
    Triple s{};
    for (int axis = 0; axis < 3; ++axis) {
      const double factor = scale_[axis];
      if (divide_) {
        if (!(factor > 0.0)) return list;
        // The last copy takes the factor itself, so rounding cannot shift it away from the
        // committed size.
        s[axis] = i == copyCount_ ? factor : 1.0 + (factor - 1.0) * static_cast<double>(i) / n;
      } else {
        s[axis] = std::pow(factor, static_cast<double>(i));
      }
      if (!InRange(s[axis])) return list;
    }
    list.scales.push_back(s);
  }
  list.valid = true;
  return list;
}

// Lists only the axes the grip moves, and just one value when uniform. Grip (1, 1, 0) with scale
// {2, 1.5, 1} reads "2.000, 1.500".
std::string ScaleTool::FormatScale() const {
  std::string text;
  const bool uniform = IsUniform();
  for (int axis = 0; axis < 3; ++axis) {
    if (activeGrip_[axis] == 0.0) continue;  // NaN counts as not 0
    if (!text.empty()) text += ", ";
    text += fmt::format("{:.3f}", scale_[axis]);
    if (uniform) break;
  }
  return text;
}

// Reads the whole text anew on each edit and again at commit. Success writes the scale or the
// count and clears message_. Failure sets message_ and returns false, and the caller keeps that in
// valueValid_.
bool ScaleTool::ApplyTypedValue(const ToolContext& context) {
  const std::string_view text = valueEntry_.text;
  if (text.empty()) return true;

  // Counts make sense only once a copy has been committed. Before that a marker is read as part of
  // a scale and refused.
  if (state_ == State::Scaled && copy_ && (IsCountMarker(text.front()) || IsCountMarker(text.back()))) {
    const bool divides = text.front() == '/' || text.back() == '/';
    // Only one marker is removed, so "x" alone or "x7/" leaves something that is not a count and
    // is refused.
    const std::string_view rest = IsCountMarker(text.front()) ? text.substr(1) : text.substr(0, text.size() - 1);
    const std::optional<std::uint64_t> count = ReadCount(rest);
    if (!count || *count < 1 || *count > CopyArray::kMaxCopies) {
      message_ = kCountMessage;
      return false;
    }
    copyCount_ = *count;
    divide_ = divides;
    // A count always builds on the committed factor, and CopyScales reads these three fields, so
    // they are set before its check. With factor 10, x10 would reach 1e10 and is refused.
    scale_ = committedScale_;
    if (!CopyScales().valid) {
      message_ = kCopyRangeMessage;
      return false;
    }
    message_.clear();
    return true;
  }

  std::vector<int> active;
  for (int axis = 0; axis < 3; ++axis) {
    if (activeGrip_[axis] != 0.0) active.push_back(axis);
  }
  const model::LengthUnit unit =
      context.binding ? context.binding->model.get().LengthUnit() : model::LengthUnit::Metres;
  const auto refuse = [&] {
    message_ = kScaleMessage;
    return false;
  };
  std::vector<double> values;
  std::size_t lengths = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    std::string_view piece =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t first = piece.find_first_not_of(' ');
    piece = first == std::string_view::npos ? std::string_view()
                                            : piece.substr(first, piece.find_last_not_of(' ') - first + 1);
    bool percent = false;
    if (!piece.empty() && piece.back() == '%') {
      percent = true;
      piece.remove_suffix(1);
    }
    // std::from_chars does not accept a leading plus sign, so one is dropped here.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    double value = 0.0;
    if (const std::optional<double> number = ReadNumber(piece)) {
      value = percent ? *number / 100.0 : *number;
    } else {
      if (percent) return refuse();
      const auto length = units::ParseLength(piece, unit);
      if (!length || lengths >= active.size()) return refuse();
      const int axis = active[lengths++];
      cgmath::Vector3<double> extent{0, 0, 0};
      extent[axis] = targets_.frameBox.max[axis] - targets_.frameBox.min[axis];
      // Measured through the frame to get the size in world units. The box is still the unscaled
      // one, so on a 4 m wide box "2m" gives 0.5, before and after a commit alike.
      const double size = cgmath::Length(targets_.frame.ApplyVector(extent));
      value = *length / size;
    }
    // Also stops a typed 0, the "inf" and "nan" that from_chars accepts, and a division by a zero
    // size.
    if (!InRange(value)) return refuse();
    values.push_back(value);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const bool uniform = IsUniform();
  // One value serves any grip. A list needs a scale that is not uniform and exactly one value for
  // each axis the grip moves.
  if (values.size() > 1 && (uniform || values.size() != active.size())) return refuse();
  scale_ = {1, 1, 1};
  if (uniform) {
    scale_ = {values[0], values[0], values[0]};
  } else {
    for (std::size_t i = 0; i < active.size(); ++i) {
      scale_[active[i]] = values.size() == 1 ? values[0] : values[i];
    }
  }
  message_.clear();
  return true;
}

ToolAnswer ScaleTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  const bool countCharacter =
      state_ == State::Scaled && copy_ && (codePoint == '*' || codePoint == '/' || codePoint == 'x');
  if (!RefreshTargets(context) || state_ == State::Idle) return ToolResult{};
  if (!countCharacter && !valueEntry_.AcceptsCharacter(codePoint)) return ToolResult{};
  // The first character starts from the committed count, so typing just a new factor keeps the
  // number of copies and the way they are spaced.
  if (valueEntry_.text.empty()) {
    copyCount_ = committedCopyCount_;
    divide_ = committedDivide_;
  }
  valueEntry_.Append(codePoint);
  // A refused character stays in the text, because "x" must be accepted on the way to "x7".
  valueValid_ = ApplyTypedValue(context);
  return ToolResult(true);
}

std::string ScaleTool::ValueText() const {
  if (!valueEntry_.text.empty()) return valueEntry_.text;
  // With nothing typed the box follows the live factors, but in the idle state there is no chosen
  // grip to describe.
  if (state_ == State::Idle) return {};
  return FormatScale();
}

ValueBoxState ScaleTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  const std::string& text = valueEntry_.text;
  if (text.empty()) return box;
  const bool counts = state_ == State::Scaled && copy_;
  if (counts && (IsCountMarker(text.front()) || IsCountMarker(text.back()))) {
    box.label = "Copies";
    const auto described = DescribeCopyArray(CopyArray{}, text);
    // A malformed count is reported first. A well-formed count that still failed in
    // ApplyTypedValue can only have pushed the factors out of range.
    if (!described) {
      box.state = ValueBoxState::kRefused;
      box.message = described.error();
    } else if (valueValid_) {
      box.state = ValueBoxState::kTyping;
      box.message = *described;
    } else {
      box.state = ValueBoxState::kRefused;
      box.message = "Scale out of range";
    }
  } else if (!valueValid_) {
    box.state = ValueBoxState::kRefused;
    box.message = counts ? "Not a scale or count" : "Not a scale or size";
  } else {
    box.state = ValueBoxState::kTyping;
    // Shows how the text was understood: "150%" on a uniform grip appears as ×1.500 after the
    // arrow.
    box.message = fmt::format("→ {}{}", IsUniform() ? "×" : "", FormatScale());
  }
  return box;
}

}  // namespace tools
