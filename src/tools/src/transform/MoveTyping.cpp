// The Move tool's typed values, prompts, key hints and value box.
#include <cmath>
#include <utility>

#include "tools/MoveTool.h"
#include "tools/src/transform/MoveShared.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using State = MoveTool::State;

constexpr std::string_view kNoDirectionMessage = "Move the pointer to indicate a direction before typing a length.";
constexpr std::string_view kLengthMessage = "Enter a positive length, optionally followed by mm, cm, m, in, ft, or yd.";
constexpr std::string_view kRangeMessage = "The length is outside the supported geometry range.";

constexpr std::string_view kStepNames[] = {"Reference point", "Destination", "Copies"};
constexpr KeyHint kReferenceHints[] = {{"CTRL", "", "", "Toggle copy"}};
constexpr KeyHint kTextHints[] = {{"ESC", "", "", "Cancel"}};
constexpr KeyHint kDestinationHints[] = {{"ENTER", "", "", "Apply value"},
                                         {"CTRL", "", "", "Toggle copy"},
                                         {"SHIFT", "", "", "Lock inference"},
                                         {"ARROWS", "", "", "Lock axis"},
                                         {"ESC", "", "", "Cancel"}};
constexpr KeyHint kCopiesHints[] = {{"ENTER", "", "", "Apply value"}, {"ESC", "", "", "Finish"}};
constexpr std::pair<std::string_view, std::string_view> kDistanceSamples[] = {{"2m", "Distance"}};
constexpr std::pair<std::string_view, std::string_view> kCopySamples[] = {
    {"x7", "Repeat"}, {"/7", "Divide"}, {"80%", "Scale"}, {"2m", "Spacing"}};

// These characters open a count rather than a length. OnCharacter consults this only for the first
// character in Copies; a later one has to pass entry_.AcceptsCharacter.
bool IsCountStart(std::uint32_t c) { return c == '*' || c == '/' || c == 'x'; }

}  // namespace

ToolAnswer MoveTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  if (rotateTool_.IsEngaged()) return rotateTool_.OnCharacter(context, codePoint);
  const bool countStart = state_ == State::Copies && entry_.text.empty() && IsCountStart(codePoint);
  if (!targets_.IsCurrent(context)) {
    Reset(context.view.get());
    return ToolResult{};
  }
  if (state_ == State::Reference || textMode_ ||
      !(entry_.AcceptsCharacter(static_cast<char32_t>(codePoint)) || countStart)) {
    return ToolResult{};
  }
  // The direction is fixed by the first character in Destination, so later pointer movement does
  // not turn a length that is being typed. With the reference at (0, 0, 0) and the pointer at (3,
  // 4, 0), reach is 5 and the direction is (0.6, 0.8, 0); typing 10 then gives (6, 8, 0).
  if (entry_.text.empty() && state_ == State::Destination) {
    const double reach = current_.IsValid() ? cgmath::Length(current_.Position() - ReferencePosition()) : 0.0;
    // Written as a negated comparison so that a NaN reach is refused along with one that is too
    // short to give a direction. The character is dropped but still reported as handled.
    if (!(reach > kMoveTiny)) {
      message_ = kNoDirectionMessage;
      return ToolResult(true);
    }
    typedDirection_ = (current_.Position() - ReferencePosition()) * (1.0 / reach);
  }
  entry_.Append(static_cast<char32_t>(codePoint));
  ParseTypedValue(context);
  return HandledWithReport();
}

// Rebuilds typedDestination_ from the whole text after an edit. The old result is cleared first,
// so an empty typedDestination_ alongside non-empty text means the text was refused; MessageShown
// and ValueBox rely on that.
void MoveTool::ParseTypedValue(const ToolContext& context) {
  typedDestination_.reset();
  message_.clear();
  context.view.get().SetCursorTooltip({});
  if (entry_.text.empty() || state_ == State::Reference) return;
  const Point r = ReferencePosition();
  // A count leaves the spacing alone: the destination stays at the applied copyOffset_. The parsed
  // array serves here only to decide whether the text is acceptable and is not stored.
  if (state_ == State::Copies && IsCopyArrayText(entry_.text)) {
    auto parsed = ParseCopyArray(copyArray_, entry_.text);
    if (!parsed) {
      message_ = std::move(parsed.error());
    } else {
      typedDestination_ = r + copyOffset_;
    }
    return;
  }
  const std::optional<double> length = entry_.ParsePositiveLength();
  if (!length) {
    message_ = kLengthMessage;
    return;
  }
  const Point p = r + typedDirection_ * *length;
  // Each coordinate is tested because a huge length can overflow the sum. The distance is measured
  // from the computed point, not taken from the typed length, since a short length can vanish in
  // rounding when the reference has very large coordinates.
  if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && cgmath::Length(p - r) > kMoveTiny) {
    typedDestination_ = p;
  } else {
    message_ = kRangeMessage;
  }
}

// While refused text is in the box, the value box explains the refusal, so the message does not
// take over the prompt as well. It appears when nothing is typed, or when the text itself is fine.
bool MoveTool::MessageShown() const {
  return !message_.empty() && (entry_.text.empty() || typedDestination_.has_value());
}

ToolGuidance MoveTool::Guidance() const {
  if (rotateTool_.IsEngaged()) return rotateTool_.Guidance();
  ToolGuidance guidance;
  // The third name, for copies, is listed only in copy mode.
  guidance.stepNames = std::span(kStepNames).first(copyMode_ ? 3 : 2);
  guidance.toggles[0] = {"Copy", copyMode_};
  switch (state_) {
    case State::Reference:
      guidance.prompt = "Click a reference point to move; drag a red grip to rotate.";
      guidance.keyHints = kReferenceHints;
      guidance.currentStep = 0;
      break;
    case State::Destination:
      guidance.currentStep = 1;
      if (textMode_) {
        guidance.prompt = "Click where to place the text.";
        guidance.keyHints = kTextHints;
      } else {
        guidance.prompt = "Click the destination.";
        guidance.keyHints = kDestinationHints;
        guidance.sampleValues = kDistanceSamples;
      }
      break;
    case State::Copies:
      guidance.prompt = "Type a count to add copies.";
      guidance.keyHints = kCopiesHints;
      guidance.currentStep = 2;
      guidance.sampleValues = kCopySamples;
      break;
  }
  // Comes after the switch because a message replaces just the prompt; the key hints, step and
  // samples of the current state stay in place.
  if (MessageShown()) {
    guidance.prompt = message_;
    guidance.promptIsMessage = true;
  }
  return guidance;
}

std::string_view MoveTool::StatusText() const { return Guidance().prompt; }

std::string_view MoveTool::ValueLabel() const {
  if (rotateTool_.IsEngaged()) return rotateTool_.ValueLabel();
  return copyMode_ ? "Copy distance" : "Distance";
}

// Typed text wins over any measured value. Otherwise Copies shows the length of the applied
// offset, and Destination shows the live distance from the reference to the pointer, or nothing
// while that point is invalid.
std::string MoveTool::ValueText() const {
  if (rotateTool_.IsEngaged()) return rotateTool_.ValueText();
  if (state_ == State::Reference || (state_ == State::Destination && textMode_)) return {};
  if (!entry_.text.empty()) return entry_.text;
  if (state_ == State::Copies) return entry_.FormatLength(cgmath::Length(copyOffset_));
  if (!current_.IsValid()) return {};
  return entry_.FormatLength(cgmath::Length(current_.Position() - ReferencePosition()));
}

ValueBoxState MoveTool::ValueBox() const {
  if (rotateTool_.IsEngaged()) return rotateTool_.ValueBox();
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  // Past this line the text is what the user typed, so the box has to say whether it is accepted;
  // a measured value returns here as merely showing.
  if (box.text.empty() || entry_.text.empty()) return box;
  if (state_ == State::Copies && IsCopyArrayText(entry_.text)) {
    box.label = "Copies";
    auto described = DescribeCopyArray(copyArray_, entry_.text);
    box.state = described ? ValueBoxState::kTyping : ValueBoxState::kRefused;
    box.message = described ? std::move(*described) : std::move(described.error());
    return box;
  }
  entry_.Preview(box, typedDestination_.has_value(), "Length out of range");
  // Replaces the message set by Preview, because in Copies the text could also have been a count
  // and a complaint about length alone would mislead.
  if (state_ == State::Copies && !entry_.ParsePositiveLength()) box.message = "Not a length or count";
  return box;
}

bool MoveTool::IsTypingValue() const {
  if (rotateTool_.IsEngaged()) return rotateTool_.IsTypingValue();
  return state_ != State::Reference && !entry_.text.empty();
}

}  // namespace tools
