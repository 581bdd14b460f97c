// The Bevel tool's typed values and prompts: reading a length, a length and an angle, two
// lengths or a segment count, the value box, typed characters and the status guidance.
#include <charconv>
#include <numbers>
#include <string>
#include <system_error>

#include "fmt/format.h"
#include "tools/BevelTool.h"

namespace tools {
namespace {

constexpr std::string_view kChoosePrompt = "Click an edge, or preselect edges or faces and click.";
constexpr std::string_view kRadiusPrompt = "Click to set the radius.";
constexpr std::string_view kDistancePrompt = "Click to set the distance.";
constexpr std::string_view kAdjustPrompt = "Type a value to adjust, or click another edge.";
constexpr std::string_view kOtherFace = "Other face";
// The range is written out here and again in ParseTypedSettings, while ValueBox formats
// kMaxSegments, so a change of that limit has to reach these texts as well.
constexpr std::string_view kSegmentsHelp = "Enter 1 to 64 segments, e.g. 8s.";

constexpr KeyHint kFilletHints[] = {
    {"ENTER", "", "", "Apply value"}, {"+", "-", "", "Segments"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kChamferHints[] = {{"ENTER", "", "", "Apply value"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kBevelHints[] = {
    {"ENTER", "", "", "Apply value"}, {"ALT", "", "", "Other face"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kAdjustHints[] = {{"ENTER", "", "", "Apply value"}};

// Guidance sets currentStep to 0, 1 or 2 for ChooseEdge, SetDistance and Adjust, so each list
// keeps that order. The tables live at namespace scope because Guidance hands out spans into them.
constexpr std::string_view kFilletSteps[] = {"Edge", "Radius", "Adjust"};
constexpr std::string_view kDistanceSteps[] = {"Edge", "Distance", "Adjust"};
constexpr std::pair<std::string_view, std::string_view> kFilletExamples[] = {{"20mm", "Radius"}, {"8s", "Segments"}};
constexpr std::pair<std::string_view, std::string_view> kChamferExamples[] = {{"20mm", "Distance"}};
constexpr std::pair<std::string_view, std::string_view> kBevelExamples[] = {{"20mm, 30", "Distance, angle"},
                                                                            {"20mm, 10mm", "Two distances"}};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

/// The whole text as a decimal floating-point number.
std::optional<double> WholeNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping short counts as failure: "10mm" yields 10 but ends at the "m", so it is no number
  // here and ParseTypedSettings can go on to read it as a length.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

}  // namespace

// Starts from a copy of the current settings and overwrites just what the text names, so "20mm"
// alone in Bevel keeps the present angle or second distance. The tool itself is unchanged; a
// refusal comes back as the text that ValueBox shows.
std::expected<BevelTool::Settings, std::string> BevelTool::ParseTypedSettings() const {
  Settings result = settings_;
  const std::string_view text = entry_.text;
  if (result.profile == model::BevelProfile::Fillet && entry_.EndsWithSegmentSuffix()) {
    return std::unexpected(std::string{"Press Enter to set the fillet segments (1 to 64)."});
  }
  // Bevel is the one profile that splits at a comma. With none, npos makes substr below take the
  // whole text as the distance.
  const std::size_t comma = result.profile == model::BevelProfile::Bevel ? text.find(',') : std::string_view::npos;
  // Both halves go through a copy of the entry, so they are read with its other settings and
  // entry_ keeps the full text.
  ValueEntry part = entry_;
  part.text = std::string{text.substr(0, comma)};
  const std::optional<double> distance = part.ParsePositiveLength();
  if (!distance) return std::unexpected(std::string{"Not a positive length"});
  result.distance = *distance;
  if (comma == std::string_view::npos) return result;
  std::string_view second = Trim(text.substr(comma + 1));
  std::string_view number = second;
  if (number.size() >= 3 && number.ends_with("deg")) number.remove_suffix(3);
  // A plain number, with or without "deg", is tried first and taken as degrees: "20mm, 30" gives
  // 30 · π / 180 ≈ 0.524 radians. A second distance therefore needs text that is no plain number,
  // such as 10mm.
  if (const std::optional<double> degrees = WholeNumber(number)) {
    // Written as a negated range so that NaN, which from_chars can read, is refused along with 0
    // and 180.
    if (!(*degrees > 0.0 && *degrees < 180.0)) return std::unexpected(std::string{"Angle must be 0 to 180"});
    result.angle = *degrees * std::numbers::pi / 180.0;
    result.useSecondDistance = false;
    return result;
  }
  part.text = std::string{second};
  const std::optional<double> other = part.ParsePositiveLength();
  if (!other) return std::unexpected(std::string{"Not an angle or distance"});
  result.secondDistance = *other;
  result.useSecondDistance = true;
  return result;
}

// Empty both for text that is no segment entry and for a count outside the range, so callers that
// must tell these apart test the suffix first.
std::optional<int> BevelTool::TypedSegmentCount() const {
  if (settings_.profile != model::BevelProfile::Fillet || !entry_.EndsWithSegmentSuffix()) return std::nullopt;
  return entry_.ParseSegmentCount(1, kMaxSegments);
}

bool BevelTool::ApplySegmentsText() {
  // False means the text is no segment entry and the caller still has to deal with it; true is
  // returned even for a refused count. In that case the text stays so that it can be corrected.
  if (settings_.profile != model::BevelProfile::Fillet || !entry_.EndsWithSegmentSuffix()) return false;
  if (const std::optional<int> count = TypedSegmentCount()) {
    settings_.segments = *count;
    entry_.text.clear();
    message_.clear();
  } else {
    message_ = kSegmentsHelp;
  }
  return true;
}

std::string_view BevelTool::ValueLabel() const {
  switch (settings_.profile) {
    case model::BevelProfile::Bevel:
      return "Distance, angle";
    case model::BevelProfile::Chamfer:
      return "Distance";
    case model::BevelProfile::Fillet:
      break;
  }
  return entry_.EndsWithSegmentSuffix() ? "Segments" : "Radius";
}

std::string BevelTool::ValueText() const {
  if (state_ == BevelState::ChooseEdge) return {};
  if (IsTyping()) return entry_.text;
  if (!hasValue_) return {};
  std::string text = entry_.FormatLength(settings_.distance);
  if (settings_.profile == model::BevelProfile::Bevel) {
    text += ", ";
    // The angle is printed in bare degrees, the same form ParseTypedSettings reads after the
    // comma: π/4 shows as 45.
    text += settings_.useSecondDistance ? entry_.FormatLength(settings_.secondDistance)
                                        : fmt::format("{:g}", Degrees(settings_.angle));
  }
  return text;
}

ValueBoxState BevelTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  if (!box.text.empty() && !IsTyping() && !limitNote_.empty()) box.message = "Limited by the edge in red";
  if (!IsTyping()) return box;
  // Tested before parsing, so the half-typed "20mm," asks for its second part rather than being
  // judged by ParseTypedSettings.
  if (settings_.profile == model::BevelProfile::Bevel && entry_.text.ends_with(',')) {
    box.state = ValueBoxState::kTyping;
    box.message = "Add an angle or second distance";
  } else if (settings_.profile == model::BevelProfile::Fillet && entry_.EndsWithSegmentSuffix()) {
    if (const std::optional<int> count = TypedSegmentCount()) {
      box.state = ValueBoxState::kTyping;
      box.message = fmt::format("→ {} segments", *count);
    } else {
      box.state = ValueBoxState::kRefused;
      box.message = fmt::format("Segments must be 1 to {}", kMaxSegments);
    }
  } else if (const auto parsed = ParseTypedSettings()) {
    box.state = ValueBoxState::kTyping;
    box.message = fmt::format("→ {}", entry_.FormatLength(parsed->distance));
    // The second part is shown if a comma was typed; otherwise it is just the kept setting. "20mm,
    // 30" shows the distance followed by " at 30°".
    if (settings_.profile == model::BevelProfile::Bevel && entry_.text.find(',') != std::string::npos) {
      box.message += parsed->useSecondDistance ? fmt::format(" × {}", entry_.FormatLength(parsed->secondDistance))
                                               : fmt::format(" at {:g}°", Degrees(parsed->angle));
    }
  } else {
    box.state = ValueBoxState::kRefused;
    box.message = parsed.error();
  }
  return box;
}

bool BevelTool::IsTypingValue() const { return IsTyping() && state_ != BevelState::ChooseEdge; }

ToolAnswer BevelTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  if (!EnsureValid(context) || state_ == BevelState::ChooseEdge) return ToolResult{};
  if (!entry_.AcceptsCharacter(static_cast<char32_t>(codePoint))) return ToolResult{};
  entry_.Append(static_cast<char32_t>(codePoint));
  Replan(context);
  ToolResult result;
  result.handled = true;
  return result;
}

std::string_view BevelTool::StatusText() const { return Guidance().prompt; }

ToolGuidance BevelTool::Guidance() const {
  ToolGuidance guidance;
  const model::BevelProfile profile = settings_.profile;
  guidance.stepNames = profile == model::BevelProfile::Fillet ? std::span<const std::string_view>(kFilletSteps)
                                                              : std::span<const std::string_view>(kDistanceSteps);
  std::span<const std::pair<std::string_view, std::string_view>> examples = kChamferExamples;
  if (profile == model::BevelProfile::Fillet) examples = kFilletExamples;
  if (profile == model::BevelProfile::Bevel) examples = kBevelExamples;
  // The state picks the step's prompt and hints first; a message or limit note may then replace
  // the prompt below.
  switch (state_) {
    case BevelState::ChooseEdge:
      guidance.prompt = kChoosePrompt;
      guidance.currentStep = 0;
      break;
    case BevelState::SetDistance:
      guidance.currentStep = 1;
      guidance.sampleValues = examples;
      if (profile == model::BevelProfile::Fillet) {
        guidance.prompt = kRadiusPrompt;
        guidance.keyHints = kFilletHints;
      } else {
        guidance.prompt = kDistancePrompt;
        guidance.keyHints = profile == model::BevelProfile::Bevel ? std::span<const KeyHint>(kBevelHints)
                                                                  : std::span<const KeyHint>(kChamferHints);
      }
      break;
    case BevelState::Adjust:
      guidance.prompt = kAdjustPrompt;
      guidance.keyHints = kAdjustHints;
      guidance.currentStep = 2;
      guidance.sampleValues = examples;
      break;
  }
  if (profile == model::BevelProfile::Bevel) guidance.toggles[0] = GuidanceToggle{kOtherFace, otherFace_};
  const bool showNote = !limitNote_.empty() && state_ == BevelState::SetDistance;
  if (message_.empty()) {
    if (showNote) {
      guidance.prompt = limitNote_;
      guidance.promptIsMessage = true;
    }
  } else if (IsTyping() && !ParseTypedSettings()) {
    if (showNote) {
      guidance.prompt = limitNote_;
      guidance.promptIsMessage = true;
    }
  } else {
    guidance.prompt = message_;
    guidance.promptIsMessage = true;
  }
  return guidance;
}

}  // namespace tools
