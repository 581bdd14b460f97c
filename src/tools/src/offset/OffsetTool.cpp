// The Offset tool's state machine: reset and validity, prompts and value box, typed
// characters, keys, the press, release and move slots, and drawing.
#include "tools/OffsetTool.h"

#include <chrono>
#include <cmath>

#include "fmt/format.h"
#include "model/Model.h"
#include "tools/ToolHelpers.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr std::string_view kFacePrompt = "Click a face, or preselect connected coplanar edges.";
constexpr std::string_view kDistancePrompt = "Click or release to offset.";
constexpr std::string_view kAdjustPrompt = "Type a distance, or double-click another face to repeat.";
constexpr std::string_view kOverlaps = "Overlaps";

constexpr KeyHint kDistanceHints[] = {
    {"ENTER", "", "", "Apply value"}, {"ALT", "", "", "Toggle overlaps"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kAdjustHints[] = {{"ENTER", "", "", "Apply value"}};
// Guidance passes state_ as the number of the current step, so these names have to follow the
// order of OffsetState.
constexpr std::string_view kSteps[] = {"Face", "Distance", "Adjust"};
constexpr std::pair<std::string_view, std::string_view> kExamples[] = {{"50cm", "Distance"}, {"-50cm", "Other side"}};

ToolResult Answer(bool handled) {
  ToolResult result;
  result.handled = handled;
  return result;
}

bool Near(cgmath::Point2<float> a, cgmath::Point2<float> b) { return !IsDrag(a, b); }

}  // namespace

OffsetTool::~OffsetTool() = default;

// Returns to choosing a face and forgets target, preview, text and repeat distance. distance_ and
// signFactor_ are left alone because a new press sets the first and the first typed character the
// second.
void OffsetTool::Reset(const ToolContext& context) {
  hoverTarget_.reset();
  activeTarget_.reset();
  stamp_.Reset();
  hasLastDistance_ = false;
  preview_.clear();
  valueEntry_.text.clear();
  message_.clear();
  state_ = OffsetState::Face;
  buttonDown_ = false;
  secondPress_ = false;
  dragged_ = false;
  overlaps_ = false;
  commitPending_ = false;
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip(std::string{});
}

// Event handlers call this first. When the stamp no longer matches, the tool is reset and false
// tells the caller to drop the event, so no handler works on a stale target.
bool OffsetTool::EnsureValid(const ToolContext& context) {
  if (stamp_.Matches(context)) return true;
  Reset(context);
  return false;
}

void OffsetTool::Deactivate(const ToolContext& context) { Reset(context); }

void OffsetTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

// Drops only the press in progress. Target, distance, typed text and state survive, and Resume
// checks whether they still hold.
void OffsetTool::Suspend(const ToolContext&) {
  buttonDown_ = false;
  secondPress_ = false;
  dragged_ = false;
  commitPending_ = false;
}

void OffsetTool::Resume(const ToolContext& context) { (void)EnsureValid(context); }

std::string_view OffsetTool::StatusText() const { return Guidance().prompt; }

ToolGuidance OffsetTool::Guidance() const {
  ToolGuidance guidance;
  guidance.stepNames = kSteps;
  guidance.currentStep = static_cast<std::uint64_t>(state_);
  guidance.toggles[0] = GuidanceToggle{kOverlaps, overlaps_};
  switch (state_) {
    case OffsetState::Face:
      guidance.prompt = kFacePrompt;
      break;
    case OffsetState::Distance:
      guidance.prompt = kDistancePrompt;
      guidance.keyHints = kDistanceHints;
      guidance.sampleValues = kExamples;
      break;
    case OffsetState::Adjust:
      guidance.prompt = kAdjustPrompt;
      guidance.keyHints = kAdjustHints;
      guidance.sampleValues = kExamples;
      break;
  }
  if (!message_.empty()) {
    // A message is held back while the typed text is not a usable length, because the value box
    // already reports that. With a valid length it is shown, for instance when the offset itself
    // failed.
    const std::optional<double> typed = IsTyping() ? valueEntry_.ParseLength() : std::nullopt;
    if (!IsTyping() || (typed && std::abs(*typed) > 1e-9)) {
      guidance.prompt = message_;
      guidance.promptIsMessage = true;
    }
  }
  return guidance;
}

std::string OffsetTool::ValueText() const {
  if (state_ == OffsetState::Face) return {};
  if (IsTyping()) return valueEntry_.text;
  // Shows the magnitude only; the sign merely tells which side of the boundary the offset is on.
  return valueEntry_.FormatLength(std::abs(distance_));
}

ValueBoxState OffsetTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  if (IsTyping()) {
    const std::optional<double> v = valueEntry_.ParseLength();
    // Same limit as in UpdatePreview, so the box refuses exactly the values that give no preview.
    if (v && std::abs(*v) > 1e-9) {
      box.state = ValueBoxState::kTyping;
      // Typing -50cm shows the length without its sign, followed by "other side".
      box.message = fmt::format("→ {}{}", valueEntry_.FormatLength(std::abs(*v)), *v < 0.0 ? ", other side" : "");
    } else {
      box.state = ValueBoxState::kRefused;
      box.message = "Not a nonzero length";
    }
  }
  return box;
}

bool OffsetTool::IsTypingValue() const { return IsTyping() && state_ != OffsetState::Face; }

ToolAnswer OffsetTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  if (!EnsureValid(context)) return ToolResult{};
  if (state_ == OffsetState::Face || !valueEntry_.AcceptsCharacter(static_cast<char32_t>(codePoint))) {
    return ToolResult{};
  }
  // Fixes the side once, before the first character is appended, so later digits cannot flip it.
  // If the pointer had set -0.3, typing 2 gives -2.
  if (!IsTyping()) signFactor_ = distance_ < 0.0 ? -1.0 : 1.0;
  valueEntry_.Append(static_cast<char32_t>(codePoint));
  UpdatePreview();
  return Answer(true);
}

ToolAnswer OffsetTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!EnsureValid(context) || state_ == OffsetState::Face) return ToolResult{};
  if (key == ToolKey::Alt) {
    // Key repeat is ignored, since holding Alt would otherwise flip the setting back and forth.
    if (repeat || state_ != OffsetState::Distance) return ToolResult{};
    overlaps_ = !overlaps_;
    UpdatePreview();
    return Answer(true);
  }
  if (key == ToolKey::Backspace) {
    valueEntry_.Backspace();
    UpdatePreview();
    return Answer(true);
  }
  // In Adjust, Enter needs typed text, as there is otherwise no new distance to apply. In Distance
  // it also accepts the one set by the pointer.
  if (key == ToolKey::Enter && !repeat && (state_ == OffsetState::Distance || IsTyping())) {
    // From Adjust the last step is amended; from Distance a new step is made.
    return Commit(context, state_ == OffsetState::Adjust);
  }
  return ToolResult{};
}

// The first press picks a target and fixes anchor and direction. A press while in Distance is the
// second one: it either repeats the last distance as a double-click or sets the distance at the
// pointer.
ToolAnswer OffsetTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!EnsureValid(context) || !context.binding) return ToolResult{};
  const ToolTime now = Now(context.clock);
  if (state_ == OffsetState::Distance) {
    // A repeat needs a face target, an earlier commit, and a second press close to the first
    // without a drag between them. pressTime_ is still that of the press that picked the face.
    const bool doubleClick =
        activeTarget_ && activeTarget_->fromFace && hasLastDistance_ && !dragged_ && Near(point, pressPoint_);
    buttonDown_ = true;
    // Lets the release commit even though the pointer has not been dragged.
    secondPress_ = true;
    if (doubleClick && WithinWindow(pressTime_, now, kDoubleClickWindow)) {
      distance_ = lastDistance_;
      valueEntry_.text.clear();
      UpdatePreview();
      // Tells the release to commit without UpdateDistance, which would replace the repeated
      // distance with the pointer's.
      commitPending_ = true;
      return Answer(true);
    }
    pressPoint_ = point;
    UpdateDistance(context, point);
    return Answer(true);
  }
  if (auto picked = PickTarget(context, point); !picked) return std::unexpected(picked.error());
  if (!hoverTarget_) return ToolResult{};
  // Set before PointOnOffsetPlane and SetOutwardDirection, which both read the active target.
  activeTarget_ = hoverTarget_;
  stamp_.Capture(context);
  valueEntry_.units = context.binding->model.get().UnitSettings();
  const std::optional<cgmath::Point3<double>> q = PointOnOffsetPlane(context, point);
  // Without a point on the plane there is no anchor to measure from, so the target is dropped
  // again.
  if (!q) {
    activeTarget_.reset();
    return ToolResult{};
  }
  SetOutwardDirection(*q);
  // Distances are measured from this point, so the offset starts at zero under the pointer.
  anchor_ = *q;
  pressPoint_ = point;
  pressTime_ = now;
  state_ = OffsetState::Distance;
  buttonDown_ = true;
  secondPress_ = false;
  dragged_ = false;
  commitPending_ = false;
  distance_ = 0.0;
  valueEntry_.text.clear();
  preview_.clear();
  return Answer(true);
}

// Supports both press-drag-release and click-move-click. A release after a drag or second press
// commits; the first click released in place does not.
ToolAnswer OffsetTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!EnsureValid(context) || !buttonDown_ || state_ != OffsetState::Distance) return ToolResult{};
  buttonDown_ = false;
  if (!commitPending_) {
    UpdateDistance(context, point);
    // The first click only fixed the target, so the tool stays in Distance and waits for a second
    // press.
    if (!secondPress_ && !dragged_ && Near(point, pressPoint_)) return Answer(true);
  } else {
    commitPending_ = false;
  }
  return Commit(context, false);
}

// In Distance the pointer drives the offset; in Face and Adjust it only looks for the target to
// highlight.
ToolAnswer OffsetTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!EnsureValid(context) || !context.binding) return ToolResult{};
  if (state_ == OffsetState::Distance) {
    UpdateDistance(context, point);
  } else if (auto picked = PickTarget(context, point); !picked) {
    return std::unexpected(picked.error());
  }
  return Answer(true);
}

void OffsetTool::DrawContours(viewport::View& view, const std::vector<model::Contour>& contours) {
  for (const model::Contour& contour : contours) {
    std::vector<cgmath::Point3<double>> strip = contour.points;
    // Contours leave out the repeated first point, so it is added to draw the closing segment.
    if (contour.closed && !strip.empty()) strip.push_back(strip.front());
    view.AddOverlayLineStrip(strip);
  }
}

void OffsetTool::Draw(const ToolContext& context) {
  if (!EnsureValid(context)) return;
  viewport::View& view = context.view.get();
  view.SetOverlayLineWidth(2.0f);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
  view.SetOverlayColor(0.15f, 0.4f, 0.9f, 1.0f);
  if (state_ == OffsetState::Distance && activeTarget_) {
    DrawContours(view, activeTarget_->contours);
    view.SetOverlayColor(0.2f, 0.7f, 0.3f, 1.0f);
    DrawContours(view, preview_);
    view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
    // distance_ is signed, so for a negative value the dashed line runs to the other side of the
    // boundary.
    const cgmath::Point3<double> line[] = {anchor_, anchor_ + direction_ * distance_};
    view.AddOverlayLineStrip(line);
  } else if (hoverTarget_) {
    // Outside Distance, the highlight shows what a press would pick.
    DrawContours(view, hoverTarget_->contours);
  }
}

}  // namespace tools
