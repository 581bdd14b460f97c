/*
 * Draws a chain of straight edges: the first click fixes a start, and each commit adds one edge
 * whose end becomes the next start, until the chain returns to its origin. Pointer events go
 * through PickInputPoint and characters through EvaluateTypedValue; both lead to CommitSegment.
 * While entry_ holds text, picking is suspended and the typed end replaces the pointer's point in
 * reports, drawing and commits. stamp_ ties the chain to the context it began in, and a handler
 * that finds a mismatch resets the tool instead of using the old points.
 */
#include "tools/LineTool.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <utility>

#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "tools/ToolHelpers.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

/// Positions closer than this are one point.
constexpr double kSamePoint = 1e-9;
/// A typed end this close to a vertex of the edited context lands on it.
constexpr double kVertexSnap = 1e-6;

constexpr std::string_view kStartPrompt = "Click the start point.";
constexpr std::string_view kEndPrompt = "Click the end point.";
constexpr std::string_view kDirectionMessage = "Move the pointer to indicate a direction before typing a length.";
constexpr std::string_view kPointSyntaxMessage =
    "Enter a point as [x, y, z] on the drawing axes or <dx, dy, dz> from the start point.";
constexpr std::string_view kRangeMessage = "The length is outside the supported geometry range.";
constexpr std::string_view kAwayMessage = "Enter a point away from the start point.";
constexpr std::string_view kPointHint = "Point as [x, y, z] or <dx, dy, dz>";
constexpr std::string_view kLengthOutOfRange = "Length out of range";
constexpr std::string_view kOperationName = "Draw line";

constexpr KeyHint kIdleHints[] = {{"SHIFT", "", "", "Lock inference"}, {"ARROWS", "", "", "Lock axis"}};
constexpr KeyHint kDrawingHints[] = {{"ENTER", "", "", "Apply value"},
                                     {"ESC", "", "", "Cancel"},
                                     {"SHIFT", "", "", "Lock inference"},
                                     {"ARROWS", "", "", "Lock axis"}};
constexpr std::string_view kStepNames[] = {"Start point", "End point"};
constexpr std::pair<std::string_view, std::string_view> kSampleValues[] = {
    {"2m", "Length"}, {"[1,2,0]", "Point on axes"}, {"<1,0,0>", "Offset from start"}};

struct Rgb {
  float r, g, b;
};
constexpr Rgb kRed{0.85f, 0.1f, 0.1f};
constexpr Rgb kGreen{0.1f, 0.65f, 0.15f};
constexpr Rgb kBlue{0.1f, 0.25f, 0.9f};
constexpr Rgb kMagenta{0.78f, 0.1f, 0.72f};
constexpr Rgb kNeutral{0.1f, 0.1f, 0.1f};
constexpr float kAxisWidth = 3.0f;
constexpr float kNeutralWidth = 1.5f;

bool IsFinite(const P3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

/// The rubber band's colour: the point's own axis or perpendicular inference, else the view's
/// lock of the same kind, else neutral.
std::pair<Rgb, float> BandStyle(const viewport::InputPoint& point, viewport::InferenceLock lock) {
  using viewport::InferenceKind;
  // The point's own inference outranks the lock. If it carries several, the first test that
  // succeeds decides, so red wins over green and green over blue.
  if (point.IsValid()) {
    if (point.HasInference(InferenceKind::RedAxis)) return {kRed, kAxisWidth};
    if (point.HasInference(InferenceKind::GreenAxis)) return {kGreen, kAxisWidth};
    if (point.HasInference(InferenceKind::BlueAxis)) return {kBlue, kAxisWidth};
    if (point.HasInference(InferenceKind::PerpendicularToEdge)) return {kMagenta, kAxisWidth};
  }
  switch (lock) {
    case viewport::InferenceLock::RedAxis:
      return {kRed, kAxisWidth};
    case viewport::InferenceLock::GreenAxis:
      return {kGreen, kAxisWidth};
    case viewport::InferenceLock::BlueAxis:
      return {kBlue, kAxisWidth};
    case viewport::InferenceLock::Perpendicular:
      return {kMagenta, kAxisWidth};
    default:
      return {kNeutral, kNeutralWidth};
  }
}

}  // namespace

// ---- Lifecycle ------------------------------------------------------------------------------

void LineTool::Reset(const ToolContext& context) {
  // typedEnd_ and typingDirection_ keep their old values: the first is read only behind
  // typedEndValid_, and the second is set again when the next length is begun.
  startPoint_.reset();
  chainOrigin_.reset();
  stamp_.Reset();
  entry_.text.clear();
  message_.clear();
  typedEndValid_ = false;
  pressed_ = false;
  shiftLock_ = false;
  inputPoint_.Clear();
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip({});
}

void LineTool::Deactivate(const ToolContext& context) { Reset(context); }

void LineTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

// Only the press is dropped. The start point and any typed text survive, and Resume discards them
// if the context no longer matches.
void LineTool::Suspend(const ToolContext&) { pressed_ = false; }

void LineTool::Resume(const ToolContext& context) {
  if (!stamp_.Matches(context)) Reset(context);
}

// ---- Texts and the value box ----------------------------------------------------------------

bool LineTool::MessageShown() const { return !message_.empty() && (entry_.text.empty() || typedEndValid_); }

// With text in the box and no valid end, MessageShown is false and the prompt stays here; ValueBox
// shows the message for point entries instead.
std::string_view LineTool::StatusText() const {
  if (MessageShown()) return message_;
  return startPoint_ ? kEndPrompt : kStartPrompt;
}

ToolGuidance LineTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = StatusText();
  guidance.promptIsMessage = MessageShown();
  guidance.stepNames = kStepNames;
  guidance.currentStep = startPoint_ ? 1 : 0;
  if (startPoint_) {
    guidance.keyHints = kDrawingHints;
    guidance.sampleValues = kSampleValues;
  } else {
    guidance.keyHints = kIdleHints;
  }
  return guidance;
}

std::string_view LineTool::ValueLabel() const { return "Length"; }

// Typed text is shown as entered; without any, the box follows the live distance from the start to
// the pointer's point.
std::string LineTool::ValueText() const {
  if (!startPoint_) return {};
  if (!entry_.text.empty()) return entry_.text;
  if (!inputPoint_.IsValid()) return {};
  return entry_.FormatLength(cgmath::Distance(startPoint_->Position(), inputPoint_.Position()));
}

ValueBoxState LineTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  if (!IsTypingValue()) return box;
  // Point entries are judged here from typedEndValid_ and message_, while plain lengths are left
  // to entry_.Preview.
  if (entry_.StartsWithValueCharacter()) {
    if (typedEndValid_) {
      box.state = ValueBoxState::kTyping;
      box.message = fmt::format("→ {}", entry_.text);
    } else {
      box.state = ValueBoxState::kRefused;
      // The hint covers an entry that is invalid without a message, as when EvaluateTypedValue
      // stops for want of a binding.
      box.message = message_.empty() ? std::string(kPointHint) : message_;
    }
    return box;
  }
  entry_.Preview(box, typedEndValid_, kLengthOutOfRange);
  return box;
}

bool LineTool::IsTypingValue() const { return !entry_.text.empty() && startPoint_.has_value(); }

// ---- Picking and reports --------------------------------------------------------------------

std::expected<void, ToolError> LineTool::PickInputPoint(const ToolContext& context, cgmath::Point2<float> screen) {
  // Stored before any early return, because the key handlers pick again at this position.
  pointerPosition_ = screen;
  // A mismatch counts as success with the input point cleared, so callers must test the point and
  // not just the result.
  if (!stamp_.Matches(context)) {
    Reset(context);
    return {};
  }
  // While text is present the last picked point stays frozen. Backspace picks again once the text
  // is gone.
  if (!entry_.text.empty()) return {};
  message_.clear();
  viewport::View& view = context.view.get();
  const model::InstancePath& path = context.binding->editPath.get();
  // With a start point the pick is made relative to it, which is what allows inferences such as an
  // axis through the start.
  const std::expected<void, viewport::ViewportError> picked =
      startPoint_ ? inputPoint_.PickFrom(view, path, screen, *startPoint_) : inputPoint_.Pick(view, path, screen);
  if (!picked) {
    view.SetCursorTooltip({});
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  view.SetCursorTooltip(std::string(inputPoint_.Label()));
  return {};
}

// An entry that isn't valid yet reports nothing; it doesn't fall back to the pointer's point,
// which isn't what would be committed.
std::optional<InputPointReport> LineTool::CurrentReport() const {
  if (!entry_.text.empty()) {
    if (!typedEndValid_) return std::nullopt;
    return InputPointReport{{}, typedEnd_};
  }
  return ReportOf(inputPoint_);
}

ToolAnswer LineTool::Handled() const { return ToolResult(true, std::nullopt, CurrentReport()); }

// ---- Pointer --------------------------------------------------------------------------------

ToolAnswer LineTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  // The press only records where it happened. Points are placed on release, once it is known that
  // the gesture wasn't a drag.
  if (auto picked = PickInputPoint(context, point); !picked) return std::unexpected(std::move(picked.error()));
  pressPosition_ = point;
  pressed_ = true;
  return Handled();
}

ToolAnswer LineTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  // A release whose press was dropped by Suspend or Reset isn't handled.
  if (!pressed_) return ToolResult{};
  pressed_ = false;
  if (IsDrag(pressPosition_, point)) return ToolResult(true);
  // Picks again at the release position, which may differ slightly from the press without counting
  // as a drag.
  if (auto picked = PickInputPoint(context, point); !picked) return std::unexpected(std::move(picked.error()));
  if (!inputPoint_.IsValid()) return ToolResult(true);
  // With text in the box the click commits the typed end, not the clicked position, because
  // CommitSegment prefers typed input.
  if (startPoint_) return CommitSegment(context);
  startPoint_.emplace();
  startPoint_->AssignFixed(inputPoint_);
  // Stays put while startPoint_ advances with each segment, so CommitSegment can tell when the
  // chain closes.
  chainOrigin_ = startPoint_->Position();
  stamp_.Capture(context);
  // Taken once when the chain starts, so lengths are read and shown in the same units throughout
  // it.
  entry_.units = context.binding->model.get().UnitSettings();
  return Handled();
}

ToolAnswer LineTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto picked = PickInputPoint(context, point); !picked) return std::unexpected(std::move(picked.error()));
  return Handled();
}

// ---- Typing ---------------------------------------------------------------------------------

ToolAnswer LineTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  const char32_t c = static_cast<char32_t>(codePoint);
  if (!startPoint_ || !(entry_.AcceptsCharacter(c) || entry_.AcceptsCharacterAlt(c))) return ToolResult{};
  // A plain length needs a direction from the start to the pointer; a point entry carries its own
  // position and skips this.
  if (entry_.text.empty() && !IsPointStartCharacter(c)) {
    const P3 start = startPoint_->Position();
    const double distance = inputPoint_.IsValid() ? cgmath::Distance(inputPoint_.Position(), start) : 0.0;
    // The negated test also refuses a NaN distance. The character is reported as handled but not
    // appended, so the box stays empty.
    if (!(distance > kSamePoint)) {
      message_ = kDirectionMessage;
      return ToolResult(true);
    }
    // Fixed at the first character and reused for the rest of the entry. From (0,0,0) with the
    // pointer at (3,4,0) it is (0.6,0.8,0), so a length of 10 ends at (6,8,0).
    typingDirection_ = (inputPoint_.Position() - start) / distance;
  }
  entry_.Append(c);
  EvaluateTypedValue(context);
  return Handled();
}

void LineTool::EvaluateTypedValue(const ToolContext& context) {
  // Cleared first and set again only at the last line, so each early return below leaves the entry
  // invalid.
  typedEndValid_ = false;
  message_.clear();
  viewport::View& view = context.view.get();
  view.SetCursorTooltip({});
  if (entry_.text.empty() || !startPoint_ || !context.binding) return;
  const model::InstancePath& path = context.binding->editPath.get();
  const P3 start = startPoint_->Position();
  const bool pointForm = entry_.StartsWithValueCharacter();
  P3 end{};
  if (pointForm) {
    const std::optional<TypedPoint> typed = entry_.ParsePoint();
    if (!typed) {
      message_ = kPointSyntaxMessage;
      return;
    }
    const cgmath::Affine3<double> transform = path.Transformation();
    // Starts from the start point in the context's own axes, so a coordinate that isn't given
    // keeps the start's value. From a local start (1,2,3), an x of 5 alone gives (5,2,3) when
    // absolute and (6,2,3) when relative.
    P3 local = transform.Inverse() * start;
    const auto place = [&](double& component, const std::optional<double>& given) {
      if (!given) return;
      component = typed->relative ? component + *given : *given;
    };
    place(local.x, typed->x);
    place(local.y, typed->y);
    place(local.z, typed->z);
    end = RoundPoint(transform * local);
  } else {
    const std::optional<double> length = entry_.ParsePositiveLength();
    // No message is set here; the value box shows the state of a length through entry_.Preview.
    if (!length) return;
    end = RoundPoint(start + *length * typingDirection_);
  }
  // Catches coordinates that overflowed to infinity or became NaN, before they reach the vertex
  // search.
  if (!IsFinite(end)) {
    message_ = kRangeMessage;
    return;
  }
  // Snapping comes before the distance test, so an end pulled back onto the start vertex is
  // refused as well.
  if (const std::optional<P3> vertex = view.NearestEdgeEndpoint(end, kVertexSnap, path)) end = *vertex;
  if (!(cgmath::Distance(end, start) > kSamePoint)) {
    if (pointForm) message_ = kAwayMessage;
    return;
  }
  typedEnd_ = end;
  typedEndValid_ = true;
}

// ---- Keys -----------------------------------------------------------------------------------

ToolAnswer LineTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  // Once a start exists Backspace is claimed even with an empty box, so it doesn't pass on as an
  // unhandled key.
  if (key == ToolKey::Backspace && startPoint_) {
    entry_.Backspace();
    EvaluateTypedValue(context);
    // Pointer moves were ignored while there was text, so the input point is refreshed at the last
    // pointer position.
    if (entry_.text.empty()) {
      if (auto picked = PickInputPoint(context, pointerPosition_); !picked) {
        return std::unexpected(std::move(picked.error()));
      }
    }
    return Handled();
  }
  if (key == ToolKey::Enter && startPoint_) {
    // A held Enter is swallowed, so one key press commits at most one segment.
    if (repeat) return ToolResult(true);
    return CommitSegment(context);
  }
  // Inference locks can't change while typing, as the direction or point is then set by the entry.
  if (repeat || !entry_.text.empty()) return ToolResult{};
  switch (HandleInferenceLockKey(shiftLock_, context.view.get(), key, inputPoint_)) {
    case 1:
      return ToolResult(true);
    // The lock has changed, so the point is picked again under it without waiting for the pointer
    // to move.
    case 2:
      if (auto picked = PickInputPoint(context, pointerPosition_); !picked) {
        return std::unexpected(std::move(picked.error()));
      }
      return Handled();
    default:
      return ToolResult{};
  }
}

ToolAnswer LineTool::OnKeyUp(const ToolContext& context, ToolKey key, Modifiers) {
  if (key == ToolKey::Backspace && startPoint_) return ToolResult(true);
  if (HandleInferenceLockKeyUp(shiftLock_, context.view.get(), key)) return ToolResult(true);
  return ToolResult{};
}

// ---- Committing -----------------------------------------------------------------------------

ToolAnswer LineTool::CommitSegment(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  if (!startPoint_) return ToolResult{};
  const bool typed = !entry_.text.empty();
  P3 end{};
  if (typed) {
    // Evaluated again so that the vertex snap works from the context's geometry at the time of the
    // commit.
    EvaluateTypedValue(context);
    if (!typedEndValid_) return Handled();
    end = typedEnd_;
  } else {
    if (!inputPoint_.IsValid()) return Handled();
    end = inputPoint_.Position();
  }
  const P3 start = startPoint_->Position();
  // A second click on the start point is handled but adds no edge, and the chain stays open.
  if (!(cgmath::Distance(end, start) > kSamePoint)) return Handled();

  model::Model& model = context.binding->model.get();
  std::expected<model::ModelOperation, model::ModelError> operation = model.BeginOperation(std::string(kOperationName));
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  const model::InstancePath& path = context.binding->editPath.get();
  // Picked and typed points are in world space, while the edge is added in the edited context's
  // own coordinates.
  const cgmath::Affine3<double> toLocal = path.Transformation().Inverse();
  model::FaceFill fill;
  fill.fill = true;
  auto added = path.Context().AddEdge(*operation, toLocal * start, toLocal * end, std::nullopt, fill);
  if (!added) return std::unexpected(ToolError::FromModelError(added.error()));  // the operation aborts here

  // The report and the next start are taken before the typed state is cleared below, since
  // CurrentReport reads that state.
  const std::optional<InputPointReport> report = CurrentReport();
  const viewport::InputPoint next = typed ? viewport::InputPoint(typedEnd_) : inputPoint_;
  std::optional<model::ModelChangeSet> changes;
  if (operation->HasChanges()) {
    auto committed = operation->Commit();
    if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));
    changes = std::move(*committed);
  } else {
    // An edge that changes nothing leaves no operation behind, yet the chain still advances to its
    // end.
    operation->Abort();
  }

  // Cleared only after the operation has ended well; the error returns above keep the start point
  // and the typed text.
  entry_.text.clear();
  message_.clear();
  typedEndValid_ = false;
  shiftLock_ = false;
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip({});
  // The commit has just changed the model, so the stamp must take the new revision for the chain
  // to outlive its own edit.
  stamp_.UpdateRevision(context);
  inputPoint_ = next;
  // Back at the origin the chain ends. After (0,0,0), (1,0,0), (1,1,0), a third segment to (0,0,0)
  // clears the start, and the next click begins a new chain. The first segment can't end this way,
  // because its start is the origin and the length test above refuses it.
  if (chainOrigin_ && !(cgmath::Distance(end, *chainOrigin_) > kSamePoint)) {
    startPoint_.reset();
    chainOrigin_.reset();
    stamp_.Reset();
  } else {
    startPoint_->AssignFixed(next);
  }
  return ToolResult(true, std::move(changes), report);
}

// ---- Drawing --------------------------------------------------------------------------------

void LineTool::Draw(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return;
  }
  viewport::View& view = context.view.get();
  const bool typing = !entry_.text.empty();
  // Stays empty while a typed entry is invalid, so no band is drawn toward a point that couldn't
  // be committed.
  std::optional<P3> end;
  if (typing) {
    if (typedEndValid_) end = typedEnd_;
  } else if (inputPoint_.IsValid()) {
    end = inputPoint_.Position();
  }
  if (startPoint_ && end) {
    // The colour comes from the pointer's last point even while a typed end is drawn.
    const auto [color, width] = BandStyle(inputPoint_, view.InferenceLockKind());
    view.SetOverlayColor(color.r, color.g, color.b, 1.0f);
    view.SetOverlayLineWidth(width);
    view.SetOverlayLineStyle(viewport::LineStyle::Solid);
    const std::array<P3, 2> segment{startPoint_->Position(), *end};
    view.AddOverlayLines(segment);
  }
  if (startPoint_) startPoint_->Draw(view);
  if (!typing && inputPoint_.IsDisplayable()) inputPoint_.Draw(view);
}

}  // namespace tools
