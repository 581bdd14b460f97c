/*
 * Measures the distance between two points and, with guides switched on, turns the measurement
 * into a guide point or a parallel guide line. A press sets the start; what was hit there decides
 * which guide is possible. The release that ends the measurement goes to Finish, which places a
 * guide or holds the distance on display. A placed guide is remembered, so a typed offset can move
 * it through an amended commit. The stamp guards all of this: when the context no longer matches,
 * handlers reset the tool instead of using old points.
 */
#include "tools/MeasureTool.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <utility>

#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/Units.h"
#include "tools/ToolHelpers.h"
#include "tools/src/measure/PointFeatures.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

/// Offsets and distances at most this long count as zero.
constexpr double kZeroLength = 1e-9;
/// Squared lengths of directions at most this are no direction.
constexpr double kZeroDirection = 1e-24;

constexpr std::string_view kOperationName = "Add guide";

constexpr std::string_view kHeldPrompt = "Click to start another measurement.";
constexpr std::string_view kPlacedPrompt = "Type an offset to move the guide, or click to start again.";
constexpr std::string_view kPointPrompt = "Click to place a guide point, or type an offset.";
constexpr std::string_view kLinePrompt = "Click to place a parallel guide, or type an offset.";
constexpr std::string_view kHoldPrompt = "Click to hold the distance.";
constexpr std::string_view kIdleGuidesPrompt = "Click an edge or point to start a guide, or elsewhere to measure.";
constexpr std::string_view kIdlePrompt = "Click to start measuring.";

constexpr KeyHint kHeldHints[] = {{"CTRL", "", "", "Toggle guides"}, {"ESC", "", "", "Clear"}};
constexpr KeyHint kPlacedHints[] = {{"ENTER", "", "", "Move guide"}, {"CTRL", "", "", "Toggle guides"}};
constexpr KeyHint kGuideableHints[] = {
    {"ENTER", "", "", "Create guide"}, {"CTRL", "", "", "Toggle guides"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kMeasuringHints[] = {{"CTRL", "", "", "Toggle guides"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kIdleHints[] = {{"CTRL", "", "", "Toggle guides"}};
constexpr std::string_view kMeasureSteps[] = {"Start point", "End point"};
constexpr std::string_view kGuideSteps[] = {"Edge or point", "Offset", "Adjust"};
constexpr std::pair<std::string_view, std::string_view> kOffsetSample[] = {{"50cm", "Offset"}};

struct Rgb {
  float r, g, b;
};

/// The measuring band's colour and width: the point's own axis or perpendicular inference,
/// else the view's lock.
std::pair<Rgb, float> BandStyle(const viewport::InputPoint& point, viewport::InferenceLock lock) {
  using viewport::InferenceKind;
  constexpr Rgb kRed{0.85f, 0.10f, 0.10f};
  constexpr Rgb kGreen{0.10f, 0.65f, 0.15f};
  constexpr Rgb kBlue{0.10f, 0.25f, 0.90f};
  constexpr Rgb kMagenta{0.78f, 0.10f, 0.72f};
  constexpr Rgb kPlain{0.85f, 0.55f, 0.05f};
  // The point's own inferences are tested before the view's lock, and axes before the
  // perpendicular, so a point with several gets the first colour in this order.
  if (point.HasInference(InferenceKind::RedAxis)) return {kRed, 3.0f};
  if (point.HasInference(InferenceKind::GreenAxis)) return {kGreen, 3.0f};
  if (point.HasInference(InferenceKind::BlueAxis)) return {kBlue, 3.0f};
  if (point.HasInference(InferenceKind::PerpendicularToEdge)) return {kMagenta, 3.0f};
  switch (lock) {
    case viewport::InferenceLock::RedAxis:
      return {kRed, 3.0f};
    case viewport::InferenceLock::GreenAxis:
      return {kGreen, 3.0f};
    case viewport::InferenceLock::BlueAxis:
      return {kBlue, 3.0f};
    case viewport::InferenceLock::Perpendicular:
      return {kMagenta, 3.0f};
    default:
      return {kPlain, 1.5f};
  }
}

std::optional<V3> UnitOf(const V3& v) {
  const double squared = cgmath::LengthSquared(v);
  // The negated test refuses NaN as well as tiny vectors, and the second test refuses a square
  // that overflowed. The limit on the square, 1e-24, means a length of 1e-12.
  if (!(squared > kZeroDirection) || !std::isfinite(squared)) return std::nullopt;
  return v / std::sqrt(squared);
}

/// The direction of a guide line through the point: its edge's, else its guide line's.
std::optional<V3> StartDirection(const viewport::InputPoint& point) {
  // Stays zero when the hit has neither an edge nor a line, and UnitOf turns that into no
  // direction. Among several line candidates, the first one counts.
  V3 vector{};
  if (const auto ends = measure::EdgeWorldEnds(point)) {
    vector = ends->second - ends->first;
  } else {
    for (const viewport::detail::Inference& inference : point.Candidates()) {
      if (const auto* line = std::get_if<viewport::detail::OnLineInference>(&inference)) {
        vector = line->direction;
        break;
      }
    }
  }
  return UnitOf(vector);
}

}  // namespace

// ---- Lifecycle ------------------------------------------------------------------------------

void MeasureTool::Reset(const ToolContext& context) {
  // guidesOn_, units_ and lastGuide_ are not touched: the guide switch outlives a measurement, and
  // PlaceGuide relies on the units still being there for a later typed move.
  startPoint_.reset();
  stamp_.Reset();
  current_.Clear();
  buttonHeld_ = false;
  held_ = false;
  startIsPoint_ = false;
  pressStartedMeasurement_ = false;
  guidePlaced_ = false;
  startEdge_.reset();
  startLineDirection_.reset();
  entry_.text.clear();
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip({});
}

void MeasureTool::Deactivate(const ToolContext& context) { Reset(context); }

void MeasureTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

// The measurement itself is kept; only the press is dropped, so a late release does not finish
// anything.
void MeasureTool::Suspend(const ToolContext&) { buttonHeld_ = false; }

void MeasureTool::Resume(const ToolContext& context) {
  if (!stamp_.Matches(context)) Reset(context);
}

// ---- Derived state and texts ----------------------------------------------------------------

bool MeasureTool::IsGuideable() const {
  // A start that is neither a point feature nor on something with a direction can be measured
  // from, but can't produce a guide.
  return startPoint_ && !held_ && guidesOn_ && (startIsPoint_ || startLineDirection_);
}

std::string_view MeasureTool::StatusText() const {
  // The order matters: a held measurement still has its start point, so a later test would take it
  // for a running one.
  if (held_) return kHeldPrompt;
  if (guidePlaced_) return kPlacedPrompt;
  if (IsGuideable()) return startIsPoint_ ? kPointPrompt : kLinePrompt;
  if (startPoint_) return kHoldPrompt;
  return guidesOn_ ? kIdleGuidesPrompt : kIdlePrompt;
}

ToolGuidance MeasureTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = StatusText();
  guidance.toggles[0] = GuidanceToggle{"Guides", guidesOn_};
  guidance.stepNames = kMeasureSteps;
  if (held_) {
    guidance.keyHints = kHeldHints;
    // One past the last index of the two measuring steps, since both are done.
    guidance.currentStep = 2;
  } else if (guidePlaced_ || IsGuideable()) {
    // The two hint arrays differ in length and so in type; the explicit span gives both branches a
    // common type.
    guidance.keyHints = guidePlaced_ ? std::span<const KeyHint>(kPlacedHints) : kGuideableHints;
    guidance.stepNames = kGuideSteps;
    guidance.currentStep = guidePlaced_ ? 2 : 1;
    guidance.sampleValues = kOffsetSample;
  } else if (startPoint_) {
    guidance.keyHints = kMeasuringHints;
    guidance.currentStep = 1;
  } else {
    guidance.keyHints = kIdleHints;
  }
  return guidance;
}

std::string_view MeasureTool::ValueLabel() const { return IsGuideable() || guidePlaced_ ? "Guide offset" : "Distance"; }

std::string MeasureTool::ValueText() const {
  if (!entry_.text.empty()) return entry_.text;
  // The stored distance is negative when a negative offset was typed, and the box shows only its
  // size.
  if (guidePlaced_) return model::FormatLength(std::abs(lastGuide_.distance), units_);
  if (IsGuideable()) {
    const std::optional<GuidePlacement> guide = ComputeGuidePlacement();
    return guide ? model::FormatLength(guide->distance, units_) : std::string{};
  }
  if (startPoint_ && current_.IsValid()) {
    return model::FormatLength(cgmath::Distance(startPoint_->Position(), current_.Position()), units_);
  }
  return {};
}

ValueBoxState MeasureTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  if (entry_.text.empty()) return box;
  if (const std::optional<double> length = entry_.ParseLength()) {
    box.state = ValueBoxState::kTyping;
    box.message = fmt::format("\u2192 {}", entry_.FormatLength(std::abs(*length)));
  } else {
    box.state = ValueBoxState::kRefused;
    box.message = "Not a length";
  }
  return box;
}

bool MeasureTool::IsTypingValue() const { return !entry_.text.empty() && (startPoint_ || guidePlaced_); }

// ---- Picking --------------------------------------------------------------------------------

std::expected<void, ToolError> MeasureTool::UpdateInputPoint(const ToolContext& context,
                                                             cgmath::Point2<float> pointer) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return {};
  }
  // A held measurement is frozen, so moving the pointer must not replace its end.
  if (held_) return {};
  viewport::View& view = context.view.get();
  const model::InstancePath& path = context.binding->editPath.get();
  const std::expected<void, viewport::ViewportError> picked =
      startPoint_ ? current_.PickFrom(view, path, pointer, *startPoint_) : current_.Pick(view, path, pointer);
  if (!picked) {
    view.SetCursorTooltip({});
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  UpdateTooltip(context);
  return {};
}

// Names the guide that the tool would make. Before the start this depends on what is under the
// pointer, afterwards on what the start hit, so the word no longer changes with the pointer. Label
// and word are joined when both exist.
void MeasureTool::UpdateTooltip(const ToolContext& context) {
  std::string_view word;
  if (!startPoint_) {
    if (guidesOn_ && current_.IsValid()) {
      if (measure::IsPointFeature(current_)) {
        word = "Guide point";
      } else if (StartDirection(current_)) {
        word = "Guide line";
      }
    }
  } else if (!held_ && guidesOn_ && (startIsPoint_ || startLineDirection_)) {
    word = startIsPoint_ ? "Guide point" : "Guide line";
  }
  const std::string_view label = current_.Label();
  std::string tooltip;
  if (word.empty()) {
    tooltip = label;
  } else if (label.empty()) {
    tooltip = word;
  } else {
    tooltip = fmt::format("{} \u00b7 {}", label, word);
  }
  context.view.get().SetCursorTooltip(std::move(tooltip));
}

ToolAnswer MeasureTool::Report() const { return ResultWithInputPoint(current_); }

// ---- Guide geometry -------------------------------------------------------------------------

std::optional<GuidePlacement> MeasureTool::ComputeGuidePlacement() const {
  // No placement without a start, a valid current point, a stamped path and guides switched on. A
  // result holds an origin, a unit direction, the guide line's direction and a distance.
  if (!startPoint_ || !current_.IsValid() || !stamp_.Path() || !guidesOn_) return std::nullopt;
  if (!startIsPoint_ && !startLineDirection_) return std::nullopt;
  const P3 s = startPoint_->Position();
  const V3 d = current_.Position() - s;
  if (startIsPoint_) {
    const double length = cgmath::Length(d);
    V3 direction{};
    if (length > kZeroLength) {
      direction = d / length;
    } else {
      // The pointer is still on the start, so there is no direction to take. The context's red
      // axis stands in, which lets a typed offset work at once.
      const std::optional<V3> red = UnitOf(stamp_.Transform().x_axis);
      if (!red) return std::nullopt;
      direction = *red;
    }
    // A zero line direction marks a guide point as opposed to a guide line.
    return GuidePlacement{s, direction, V3{}, length};
  }
  const V3 e = *startLineDirection_;
  // Only the movement across the line counts. With e = (1,0,0) and d = (3,4,0) this is (0,4,0), so
  // the guide runs parallel at distance 4 in direction (0,1,0).
  const V3 perpendicular = d - cgmath::Dot(d, e) * e;
  const double length = cgmath::Length(perpendicular);
  if (length > kZeroLength) return GuidePlacement{s, perpendicular / length, e, length};
  const std::optional<V3> fallback = FallbackOffsetDirection(e);
  if (!fallback) return std::nullopt;
  // The pointer is on the line itself: the distance is 0, but the direction is usable, so a typed
  // offset can still be applied.
  return GuidePlacement{s, *fallback, e, 0.0};
}

std::optional<V3> MeasureTool::FallbackOffsetDirection(const V3& line) const {
  const cgmath::Affine3<double>& transform = stamp_.Transform();
  const std::optional<cgmath::Plane3<double>> face = startPoint_ ? startPoint_->FacePlane() : std::nullopt;
  // Prefers a direction within the face under the start: line (1,0,0) with normal (0,0,1) gives
  // (0,-1,0). Without a face the context's z axis serves as the normal.
  const V3 normal = face ? face->normal : transform.z_axis;
  if (const std::optional<V3> across = UnitOf(cgmath::Cross(line, normal))) return across;
  // Reached when the line runs along the normal, where the first cross product vanishes.
  return UnitOf(cgmath::Cross(line, transform.y_axis));
}

std::optional<GuidePlacement> MeasureTool::TypedGuidePlacement() const {
  std::optional<GuidePlacement> guide = ComputeGuidePlacement();
  if (!guide) return std::nullopt;
  const std::optional<double> length = entry_.ParseLength();
  // A typed zero is refused like unreadable text, as it would put the guide on top of its start.
  if (!length || !(std::abs(*length) > kZeroLength)) return std::nullopt;
  // The sign is kept, so a negative length goes to the side away from the pointer.
  guide->distance = *length;
  return guide;
}

// ---- Placing --------------------------------------------------------------------------------

ToolAnswer MeasureTool::Finish(const ToolContext& context, bool doubleClick) {
  // Ends a measurement in one of two ways, by placing a guide or by holding the distance. A guide
  // needs a suitable start, a computed placement and a distance that isn't zero; a double click is
  // the exception.
  if (guidesOn_ && (startIsPoint_ || startLineDirection_)) {
    if (std::optional<GuidePlacement> guide = ComputeGuidePlacement()) {
      if (doubleClick) {
        // A double click on an edge asks for a guide along the edge itself, so the offset is zero
        // on purpose.
        guide->distance = 0.0;
        return PlaceGuide(context, *guide, false);
      }
      bool hold = false;
      if (const std::optional<double> typed = entry_.ParseLength()) {
        guide->distance = *typed;
      } else if (!entry_.text.empty()) {
        // Text that can't be read must not fall back to the pointer's distance and place a guide
        // the user did not ask for.
        hold = true;
      }
      if (!hold && std::abs(guide->distance) > kZeroLength) return PlaceGuide(context, *guide, false);
    }
  }
  // Goes through a separate point, so that current_ is not the source and the target of the same
  // assignment.
  viewport::InputPoint end;
  end.AssignFixed(current_);
  current_ = std::move(end);
  // Set before UpdateTooltip, which reads it to leave out the guide word.
  held_ = true;
  entry_.text.clear();
  UpdateTooltip(context);
  return Report();
}

// Adds the guide in one model operation. With amend set, the previous guide's commit is taken back
// first and the operation closes through Amend on that same revision instead of Commit, so a moved
// guide replaces the old one. State changes only after closing succeeds; a failure leaves the
// measurement as it was.
ToolAnswer MeasureTool::PlaceGuide(const ToolContext& context, const GuidePlacement& guide, bool amend) {
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string(kOperationName));
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  // For an amend this is the revision stamped right after the guide was placed, so it identifies
  // that very commit.
  const std::uint64_t revision = stamp_.Revision();
  if (amend) {
    if (auto reverted = operation->RevertLastCommitted(revision); !reverted) {
      return std::unexpected(ToolError::FromModelError(reverted.error()));
    }
  }
  const model::InstancePath& path = context.binding->editPath.get();
  const cgmath::Affine3<double> toLocal = path.Transformation().Inverse();
  const P3 position = toLocal.ApplyPoint(guide.origin + guide.direction * guide.distance);
  // Converted as a vector, so translation does not affect it and the zero direction of a guide
  // point stays zero.
  const V3 direction = toLocal.ApplyVector(guide.lineDirection);
  if (auto added = path.Context().AddGuide(*operation, position, direction); !added) {
    return std::unexpected(ToolError::FromModelError(added.error()));
  }
  auto closed = amend ? operation->Amend(revision) : operation->Commit();
  if (!closed) return std::unexpected(ToolError::FromModelError(closed.error()));

  // The order is essential. Reset clears the stamp and guidePlaced_, so both must be set after it,
  // and the stamp must be taken after the commit to hold the new revision. Otherwise a typed move
  // could not name the commit it amends.
  Reset(context);
  stamp_.Capture(context);
  lastGuide_ = guide;
  guidePlaced_ = true;
  return ToolResult(true, std::move(*closed));
}

// ---- Pointer --------------------------------------------------------------------------------

ToolAnswer MeasureTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  // Must run before the pick, because held_ would make UpdateInputPoint skip it and leave the old
  // end in place.
  if (held_ || guidePlaced_) Reset(context);
  if (auto picked = UpdateInputPoint(context, point); !picked) return std::unexpected(std::move(picked.error()));
  pressPosition_ = point;
  buttonHeld_ = true;
  // With a start already set, this press belongs to the second click, and the release does the
  // work.
  if (startPoint_ || !current_.IsValid() || !context.binding) {
    pressStartedMeasurement_ = false;
    return Report();
  }
  // The start is set on the press rather than the release, so that press, drag and release can
  // make a whole measurement.
  pressStartedMeasurement_ = true;
  startPoint_.emplace();
  startPoint_->AssignFixed(current_);
  stamp_.Capture(context);
  units_ = context.binding->model.get().UnitSettings();
  entry_.units = units_;
  startPressPosition_ = point;
  // Time and position of this press are kept to recognise a double click later.
  startPressTime_ = Now(context.clock);
  startIsPoint_ = measure::IsPointFeature(current_);
  if (startIsPoint_) {
    startEdge_.reset();
    startLineDirection_.reset();
  } else {
    startEdge_ = current_.Edge();
    startLineDirection_ = StartDirection(current_);
  }
  return Report();
}

ToolAnswer MeasureTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!buttonHeld_) return ToolResult{};
  buttonHeld_ = false;
  if (auto picked = UpdateInputPoint(context, point); !picked) return std::unexpected(std::move(picked.error()));
  if (!startPoint_ || !current_.IsValid() || !context.binding) return Report();
  const bool click = !IsDrag(pressPosition_, point);
  const bool startedHere = pressStartedMeasurement_;
  pressStartedMeasurement_ = false;
  // The release of the click that set the start leaves the measurement running. A drag from the
  // start passes this test and finishes at once.
  if (click && startedHere) return Report();
  // The second click counts as a double click only if the start was on an edge, nothing was typed,
  // and the release is near the first press and within the time window. The place and time are
  // those of the first press, not of its release.
  const bool doubleClick = click && startEdge_ && entry_.text.empty() && !IsDrag(startPressPosition_, point) &&
                           WithinWindow(startPressTime_, Now(context.clock), kDoubleClickWindow);
  return Finish(context, doubleClick);
}

ToolAnswer MeasureTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto picked = UpdateInputPoint(context, point); !picked) return std::unexpected(std::move(picked.error()));
  return Report();
}

// ---- Keys and typing ------------------------------------------------------------------------

ToolAnswer MeasureTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  // Refused while the button is down, so that the outcome of a press can't change before its
  // release. It stands above the start test, so guides can also be switched when idle.
  if (key == ToolKey::Ctrl && !repeat && !buttonHeld_) {
    const bool wasOn = guidesOn_;
    guidesOn_ = !guidesOn_;
    // Typed text is an offset for a guide, so it goes when guides are switched off or the start
    // can't carry one.
    if (wasOn || !(startIsPoint_ || startLineDirection_)) entry_.text.clear();
    UpdateTooltip(context);
    return Report();
  }
  // Without a running measurement or a placed guide, there is nothing for the editing keys to act
  // on.
  if (!startPoint_ && !guidePlaced_) return ToolResult{};
  if (key == ToolKey::Backspace) {
    if (entry_.text.empty()) return ToolResult{};
    entry_.Backspace();
    return Report();
  }
  if (key == ToolKey::Enter && !repeat && !entry_.text.empty()) {
    if (!guidePlaced_) {
      const std::optional<GuidePlacement> guide = TypedGuidePlacement();
      if (!guide) return Report();
      return PlaceGuide(context, *guide, false);
    }
    const std::optional<double> length = entry_.ParseLength();
    if (!length) return Report();
    GuidePlacement moved = lastGuide_;
    // Keeps the guide on the side where it lies: at -2, typing 3 gives -3, and typing -3 gives 3,
    // across the start. Zero is allowed here and moves the guide back onto its start.
    moved.distance = lastGuide_.distance < 0.0 ? -*length : *length;
    return PlaceGuide(context, moved, true);
  }
  return ToolResult{};
}

ToolAnswer MeasureTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  const char32_t c = static_cast<char32_t>(codePoint);
  // Characters count only where an offset has a use, so nothing can be typed into a plain or held
  // distance.
  if (!(guidePlaced_ || IsGuideable()) || !entry_.AcceptsCharacter(c)) return ToolResult{};
  entry_.Append(c);
  return Report();
}

// ---- Drawing --------------------------------------------------------------------------------

void MeasureTool::Draw(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return;
  }
  viewport::View& view = context.view.get();
  if (startPoint_ && current_.IsValid()) {
    // The lock is passed along because it colours the band when the point has no axis or
    // perpendicular inference of its own.
    const auto [color, width] = BandStyle(current_, view.InferenceLockKind());
    view.SetOverlayColor(color.r, color.g, color.b, 1.0f);
    view.SetOverlayLineWidth(width);
    view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
    const std::array<P3, 2> segment{startPoint_->Position(), current_.Position()};
    view.AddOverlayLines(segment);
    startPoint_->Draw(view);
  }
  if (current_.IsDisplayable()) current_.Draw(view);
}

}  // namespace tools
