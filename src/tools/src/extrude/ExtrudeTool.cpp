// The Extrude tool's state machine: reset and validity, guidance and value box, typed
// characters, keys, and the press, release and move slots.
#include "tools/ExtrudeTool.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "fmt/format.h"
#include "model/MultiFaceExtrusion.h"
#include "tools/ToolHelpers.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr std::string_view kIdleSelectedPrompt = "Click a selected face to extrude all selected faces, or drag it.";
constexpr std::string_view kIdlePrompt = "Click a face or edge to extrude, or drag it.";
constexpr std::string_view kExtrudingPrompt = "Click or release to finish.";
constexpr std::string_view kDonePrompt = "Type a distance, or click another face or edge.";
constexpr std::string_view kSeparateFaces = "Separate faces";

constexpr KeyHint kIdleSelectedHints[] = {{"ALT", "", "", "Toggle separate faces"}};
constexpr KeyHint kSingleHints[] = {{"ENTER", "", "", "Apply value"},
                                    {"ARROWS", "", "", "Lock axis"},
                                    {"SHIFT", "", "", "Lock inference"},
                                    {"ESC", "", "", "Cancel"}};
constexpr KeyHint kMultiHints[] = {{"ENTER", "", "", "Apply value"},
                                   {"ALT", "", "", "Toggle separate faces"},
                                   {"SHIFT", "", "", "Lock inference"},
                                   {"ESC", "", "", "Cancel"}};
constexpr KeyHint kDoneHints[] = {{"ENTER", "", "", "Apply value"}};
constexpr std::string_view kSteps[] = {"Face", "Distance", "Adjust"};
constexpr std::pair<std::string_view, std::string_view> kExamples[] = {{"2m", "Distance"}, {"-2m", "Reverse"}};

// Field by field: the constructor's defaulted optionals trip a false uninitialised warning.
ToolResult Answer(bool handled) {
  ToolResult result;
  result.handled = handled;
  return result;
}

// The complement of IsDrag, so click tests on release use that helper's threshold and not the drag
// flag's radius.
bool Within(cgmath::Point2<float> a, cgmath::Point2<float> b) { return !IsDrag(a, b); }

}  // namespace

ExtrudeTool::~ExtrudeTool() = default;

// Leaves separateFaces_ and lastDistance_ alone: the toggle outlasts one push, and a double click
// can repeat the last distance after the Reset that starts a new push.
void ExtrudeTool::Reset(const ToolContext& context) {
  hoveredFace_.reset();
  pushedFace_.reset();
  hoveredFaces_.clear();
  faces_.clear();
  facesPlan_.reset();
  hoveredEdges_.clear();
  hoveredEdge_.reset();
  edges_.clear();
  edgeQuads_.clear();
  preview_.reset();
  preparation_.reset();
  plan_.reset();
  minDistance_.reset();
  maxDistance_.reset();
  report_.reset();
  lockedDistance_.reset();
  valueEntry_.text.clear();
  message_.clear();
  axis_ = -1;
  faceSelected_ = false;
  distance_ = 0.0;
  valueSign_ = 1.0;
  distanceOffset_ = 0.0;
  state_ = ExtrudeState::Idle;
  pointerDown_ = false;
  secondPress_ = false;
  dragged_ = false;
  reanchor_ = false;
  stamp_.Reset();
  viewport::View& view = context.view.get();
  view.SetCursorTooltip(std::string{});
  view.ClearInferenceLock();
}

// Handlers call this before touching stored faces or edges. On a mismatch it resets the tool
// itself, so a caller that gets false has only to give up.
bool ExtrudeTool::EnsureValid(const ToolContext& context) {
  bool valid = stamp_.Matches(context);
  // Outside Idle there has to be a captured path; a stamp that matches without one is not enough.
  if (valid && state_ != ExtrudeState::Idle && !stamp_.Path()) valid = false;
  // Single entities are checked only during a push; Done relies on the stamp alone.
  if (valid && state_ == ExtrudeState::Extruding) {
    if (!faces_.empty()) {
      for (const model::Face& face : faces_) valid = valid && face.IsValid();
    } else if (!edges_.empty()) {
      for (const model::Edge& edge : edges_) valid = valid && edge.IsValid();
    } else {
      valid = pushedFace_ && pushedFace_->IsValid();
    }
  }
  if (!valid) Reset(context);
  return valid;
}

// Carries the current snap report along, so handlers should call it after UpdateDrag has refreshed
// report_.
ToolResult ExtrudeTool::MakeHandledResult() const {
  ToolResult result = Answer(true);
  result.inputPoint = report_;
  return result;
}

// Unlike Cancel, this also forgets the separate-faces choice.
void ExtrudeTool::Deactivate(const ToolContext& context) {
  Reset(context);
  separateFaces_ = false;
}

void ExtrudeTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

// Forgets the button but keeps the push. A release that arrives later is then ignored, because
// OnLeftButtonUp requires pointerDown_.
void ExtrudeTool::Suspend(const ToolContext&) {
  pointerDown_ = false;
  secondPress_ = false;
  dragged_ = false;
}

// Only marks the push; the next UpdateDrag works out the offset that keeps distance_ where it was.
void ExtrudeTool::Resume(const ToolContext& context) {
  if (EnsureValid(context)) reanchor_ = true;
}

std::string_view ExtrudeTool::StatusText() const { return Guidance().prompt; }

ToolGuidance ExtrudeTool::Guidance() const {
  ToolGuidance guidance;
  guidance.stepNames = kSteps;
  const GuidanceToggle toggle{kSeparateFaces, separateFaces_};
  switch (state_) {
    case ExtrudeState::Idle:
      // hoveredFaces_ is either empty or holds at least two faces, so the toggle appears only
      // where it can matter.
      if (!hoveredFaces_.empty()) {
        guidance.prompt = kIdleSelectedPrompt;
        guidance.keyHints = kIdleSelectedHints;
        guidance.toggles[0] = toggle;
      } else {
        guidance.prompt = kIdlePrompt;
      }
      guidance.currentStep = 0;
      break;
    case ExtrudeState::Extruding:
      guidance.prompt = kExtrudingPrompt;
      guidance.keyHints =
          faces_.empty() ? std::span<const KeyHint>(kSingleHints) : std::span<const KeyHint>(kMultiHints);
      guidance.sampleValues = kExamples;
      guidance.currentStep = 1;
      if (!faces_.empty()) guidance.toggles[0] = toggle;
      break;
    case ExtrudeState::Done:
      guidance.prompt = kDonePrompt;
      guidance.keyHints = kDoneHints;
      guidance.sampleValues = kExamples;
      guidance.currentStep = 2;
      if (!faces_.empty()) guidance.toggles[0] = toggle;
      break;
  }
  // A message gives way while the typed text isn't a length, when the value box shows its own
  // refusal.
  if (!message_.empty() && (!IsTyping() || valueEntry_.ParseLength())) {
    guidance.prompt = message_;
    guidance.promptIsMessage = true;
  }
  return guidance;
}

std::string ExtrudeTool::ValueText() const {
  switch (state_) {
    case ExtrudeState::Idle:
      return {};
    case ExtrudeState::Extruding:
      return IsTyping() ? valueEntry_.text : valueEntry_.FormatLength(distance_ * displaySign_);
    case ExtrudeState::Done:
      // The distance just applied, until a new one is typed.
      return IsTyping() ? valueEntry_.text : valueEntry_.FormatLength(distance_ * displaySign_);
  }
  return {};
}

// Typed numbers follow the way the pointer last pushed. After a drag to -3 on a face seen from the
// front, valueSign_ is -1, so typing 2 gives -2 and typing -2 gives 2. Text that doesn't parse
// leaves the pointer's distance in force.
double ExtrudeTool::PreviewDistance() const {
  if (IsTyping()) {
    if (const std::optional<double> typed = valueEntry_.ParseLength()) return *typed * displaySign_ * valueSign_;
  }
  return distance_;
}

ValueBoxState ExtrudeTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  if (!box.text.empty() && IsTyping()) {
    if (const std::optional<double> v = valueEntry_.ParseLength()) {
      box.state = ValueBoxState::kTyping;
      // Shows the value as it will be applied, with the drag's sign: typing 2 after pushing
      // inwards reads as -2. displaySign_ is left out because the box already speaks in displayed
      // values.
      box.message = fmt::format("→ {}", valueEntry_.FormatLength(*v * valueSign_));
    } else {
      box.state = ValueBoxState::kRefused;
      box.message = "Not a length";
    }
  }
  return box;
}

bool ExtrudeTool::IsTypingValue() const { return IsTyping() && state_ != ExtrudeState::Idle; }

// Accepted in Done as well, where the text is only collected until Enter commits it; during a push
// the preview follows at once.
ToolAnswer ExtrudeTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  if (!EnsureValid(context) || state_ == ExtrudeState::Idle) return ToolResult{};
  if (!valueEntry_.AcceptsCharacter(static_cast<char32_t>(codePoint))) return ToolResult{};
  valueEntry_.Append(static_cast<char32_t>(codePoint));
  message_.clear();
  // The preview follows the typed distance.
  if (state_ == ExtrudeState::Extruding) UpdatePreview(context);
  return MakeHandledResult();
}

ToolAnswer ExtrudeTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) {
  if (!EnsureValid(context)) return ToolResult{};
  // Ignoring repeats stops a held Alt from flipping the choice back and forth. Before the press
  // the hovered faces count, during the push faces_.
  if (key == ToolKey::Alt && !repeat && state_ != ExtrudeState::Done && (!faces_.empty() || !hoveredFaces_.empty())) {
    separateFaces_ = !separateFaces_;
    if (state_ == ExtrudeState::Extruding) UpdatePreview(context);
    return Answer(true);
  }
  if (state_ == ExtrudeState::Idle) return ToolResult{};
  // Shift locks only a distance that came from a snap, which is what a filled report_ means.
  // UpdateDrag then returns this value until OnKeyUp clears it.
  if (key == ToolKey::Shift && !repeat && report_) lockedDistance_ = distance_;
  const int arrowAxis = ArrowKeyAxisIndex(key);
  // A push of several faces has no axis lock. Pressing the arrow of the axis already locked
  // releases it.
  if (arrowAxis >= 0 && !repeat && state_ == ExtrudeState::Extruding && (!edges_.empty() || faces_.empty())) {
    SetAxis(arrowAxis == axis_ ? -1 : arrowAxis);
    // The old offset was measured along the old direction, so it is dropped and the distance is
    // taken afresh from the last pointer position.
    distanceOffset_ = 0.0;
    reanchor_ = false;
    if (auto dragged = UpdateDrag(context, modifiers, lastPointer_); !dragged) {
      return std::unexpected(dragged.error());
    }
    // UpdateDrag returns early while a value is being typed, so the preview would otherwise keep
    // the old direction.
    UpdatePreview(context);
    return MakeHandledResult();
  }
  if (key == ToolKey::Backspace) {
    valueEntry_.Backspace();
    message_.clear();
    // In Done the preview is touched only once the text has been emptied.
    if (state_ == ExtrudeState::Extruding || !IsTyping()) UpdatePreview(context);
    return MakeHandledResult();
  }
  if (key == ToolKey::Enter && !repeat) {
    // With nothing typed, Enter after a finished push is swallowed rather than committing the same
    // distance again.
    if (state_ == ExtrudeState::Done && !IsTyping()) return MakeHandledResult();
    return Commit(context);
  }
  return Answer(key == ToolKey::Shift);
}

ToolAnswer ExtrudeTool::OnKeyUp(const ToolContext& context, ToolKey key, Modifiers) {
  // Cleared before the validity check, so a lock can't outlast the key.
  if (key == ToolKey::Shift) lockedDistance_.reset();
  const bool handled =
      EnsureValid(context) && state_ != ExtrudeState::Idle && (key == ToolKey::Backspace || key == ToolKey::Shift);
  return Answer(handled);
}

ToolAnswer ExtrudeTool::OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  if (!EnsureValid(context) || !context.binding) return ToolResult{};
  // A press after a finished push falls through to the idle path and starts a new one at this
  // point.
  if (state_ == ExtrudeState::Done) Reset(context);
  // The second press of click, move, click. pressPointer_ moves here, but dragAnchor_ and
  // pressTime_ keep the first press, which ReleaseDecision needs to recognise a double click.
  if (state_ == ExtrudeState::Extruding) {
    pointerDown_ = true;
    secondPress_ = true;
    pressPointer_ = point;
    if (auto dragged = UpdateDrag(context, modifiers, point); !dragged) return std::unexpected(dragged.error());
    return MakeHandledResult();
  }
  if (auto hovered = UpdateHover(context, point); !hovered) return std::unexpected(hovered.error());
  if (!hoveredEdges_.empty()) return BeginEdges(context, point);
  if (hoveredFace_) return BeginFace(context, point);
  return ToolResult{};
}

ToolAnswer ExtrudeTool::OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  if (!EnsureValid(context) || state_ == ExtrudeState::Idle || !pointerDown_) return ToolResult{};
  return ReleaseDecision(context, modifiers, point);
}

// Ends in one of three ways: a double click on a face repeats the last distance, a first click in
// place leaves the push running with the button up, and anything else commits.
ToolAnswer ExtrudeTool::ReleaseDecision(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  // Dropped before UpdateDrag, so the release itself can't set dragged_; the Within tests below
  // judge the release point instead.
  pointerDown_ = false;
  if (auto dragged = UpdateDrag(context, modifiers, point); !dragged) return std::unexpected(dragged.error());
  const bool inWindow = WithinWindow(pressTime_, Now(context.clock), kDoubleClickWindow);
  if (secondPress_ && !dragged_ && edges_.empty() && lastDistance_ && !IsTyping() &&
      Within(dragAnchor_, pressPointer_) && Within(dragAnchor_, point) && inWindow) {
    // The last distance is read as a displayed value: 3 on a face seen from behind becomes -3
    // along its normal.
    const double d = *lastDistance_ * displaySign_;
    // With a maximum of 2 and a repeat of 3 the push is refused but stays active, so the user can
    // still choose another distance.
    if ((minDistance_ && *minDistance_ > d) || (maxDistance_ && d > *maxDistance_)) {
      message_ =
          fmt::format("The face can't be extruded by the last distance, {}.", valueEntry_.FormatLength(*lastDistance_));
      secondPress_ = false;
      return MakeHandledResult();
    }
    distance_ = d;
    valueSign_ = *lastDistance_ < 0.0 ? -1.0 : 1.0;
    // The report, plans and preview belong to the pointer's distance, not the repeated one, and
    // must go before Commit.
    report_.reset();
    plan_.reset();
    facesPlan_.reset();
    preview_.reset();
    return Commit(context);
  }
  if (!secondPress_ && !dragged_ && Within(point, pressPointer_)) return MakeHandledResult();
  return Commit(context);
}

ToolAnswer ExtrudeTool::OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  if (!EnsureValid(context) || !context.binding) return ToolResult{};
  if (state_ == ExtrudeState::Extruding) {
    if (auto dragged = UpdateDrag(context, modifiers, point); !dragged) return std::unexpected(dragged.error());
    return MakeHandledResult();
  }
  // UpdateHover would replace the hover and clear message_, so it is skipped while a correction is
  // being typed.
  if (state_ == ExtrudeState::Done && IsTyping()) return MakeHandledResult();
  if (auto hovered = UpdateHover(context, point); !hovered) return std::unexpected(hovered.error());
  return MakeHandledResult();
}

}  // namespace tools
