/*
 * Draws a circle or regular polygon as a closed ring of straight edges: one click fixes the
 * centre, then a click or a typed radius sets the size, and MakeShape adds the whole ring in one
 * operation and resets the tool. UpdateInputPoint holds the pointer to the drawing plane once
 * there is a centre. PreviewPoints supplies the ring to both Draw and MakeShape, so the outline
 * shown is the one committed. While value_ holds text the pointer is ignored and typedPoints_
 * holds the ring, or nothing if the text gives none. A polygon also accepts a side count and turns
 * its first corner toward the pointer.
 */
#include "tools/RadialDrawingTool.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "cgmath/Tolerance.h"
#include "fmt/format.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "tools/ToolHelpers.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// Compared with squared lengths, so it stands for a length of 1e-9.
constexpr double kTinySquared = 1e-18;

constexpr KeyHint kCircleIdleHints[] = {{"ARROWS", "", "", "Lock plane"}};
constexpr KeyHint kCircleCentreHints[] = {{"ENTER", "", "", "Apply value"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kPolygonIdleHints[] = {{"ENTER", "", "", "Apply value"},
                                         {"+", "", "", "More sides"},
                                         {"-", "", "", "Fewer sides"},
                                         {"ARROWS", "", "", "Lock plane"}};
constexpr KeyHint kPolygonCentreHints[] = {{"ENTER", "", "", "Apply value"},
                                           {"+", "", "", "More sides"},
                                           {"-", "", "", "Fewer sides"},
                                           {"ESC", "", "", "Cancel"}};
constexpr std::string_view kSteps[] = {"Center", "Radius"};
constexpr std::pair<std::string_view, std::string_view> kRadiusSample[] = {{"2m", "Radius"}};
constexpr std::pair<std::string_view, std::string_view> kSidesSample[] = {{"5s", "Sides"}};
constexpr std::pair<std::string_view, std::string_view> kRadiusAndSidesSamples[] = {{"2m", "Radius"}, {"5s", "Sides"}};

struct Colour {
  float r, g, b;
};
constexpr Colour kRed = {0.85f, 0.1f, 0.1f};
constexpr Colour kGreen = {0.1f, 0.65f, 0.15f};
constexpr Colour kBlue = {0.1f, 0.25f, 0.9f};
constexpr Colour kNeutral = {0.1f, 0.1f, 0.1f};

bool IsFinite(const P3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A vector with no direction gives the zero vector, so callers get no sign of failure.
V3 Unit(const V3& v) { return cgmath::Normalized(v).value_or(V3{}); }

void SetStroke(viewport::View& view, const Colour& colour, float width) {
  view.SetOverlayColor(colour.r, colour.g, colour.b, 1.0f);
  view.SetOverlayLineWidth(width);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
}

}  // namespace

// Places the corners at centre + u * r cos θ + v * r sin θ, which is a true circle only if u and v
// are perpendicular unit vectors. With radius 2, count 4 and the x and y axes, the corners are
// (2,0), (0,2), (-2,0) and (0,-2). The first corner lies along u, and the ring isn't closed by a
// repeated point.
std::optional<std::vector<P3>> RegularPolygonPoints(const P3& centre, const V3& u, const V3& v, double radius,
                                                    int count) {
  // The negated comparison also refuses a NaN radius.
  if (!(radius > cgmath::kDistanceTolerance) || !std::isfinite(radius) || count < 1) return std::nullopt;
  std::vector<P3> points;
  points.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const double theta = k == 0 ? 0.0 : static_cast<double>(k) * 2.0 * std::numbers::pi / static_cast<double>(count);
    const P3 p = centre + u * (radius * std::cos(theta)) + v * (radius * std::sin(theta));
    if (!IsFinite(p)) return std::nullopt;
    // Many segments on a small radius can bring neighbours within tolerance. The whole ring is
    // then refused, as an edge that short would be degenerate.
    if (k > 0 && cgmath::Length(p - points.back()) <= cgmath::kDistanceTolerance) return std::nullopt;
    points.push_back(p);
  }
  // Checks the closing edge, which the loop doesn't reach. A count of 1 fails here, since its
  // first and last points are the same.
  if (cgmath::Length(points.back() - points.front()) <= cgmath::kDistanceTolerance) return std::nullopt;
  return points;
}

// Reset leaves segmentCount_ alone, so a side count chosen for one polygon carries over to the
// next.
RadialDrawingTool::RadialDrawingTool(bool polygon)
    : polygon_(polygon), segmentCount_(polygon ? kPolygonSides : kCircleSegments) {}

RadialDrawingTool::~RadialDrawingTool() = default;

viewport::InputPoint& RadialDrawingTool::ResetInputPoint(std::optional<viewport::InputPoint>& point) {
  point.reset();
  return point.emplace();
}

void RadialDrawingTool::Reset(const ToolContext& context) {
  swallowedCharacter_ = 0;
  axisLock_ = 0;
  centre_.reset();
  stamp_.Reset();
  value_.text.clear();
  typedPoints_.reset();
  current_.Clear();
  buttonHeld_ = false;
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip(std::string{});
}

void RadialDrawingTool::Deactivate(const ToolContext& context) { Reset(context); }
// Keeps the centre and typed text for Resume; dropping the press means a release that arrives
// later does nothing.
void RadialDrawingTool::Suspend(const ToolContext&) { buttonHeld_ = false; }
void RadialDrawingTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

void RadialDrawingTool::Resume(const ToolContext& context) {
  if (!stamp_.Matches(context)) Reset(context);
}

bool RadialDrawingTool::IsTypingValue() const { return IsTyping(); }

// Needs centre_ to be set. A circle uses the plane's axes as they are; a polygon turns u toward
// the pointer so that a corner lands there. With the centre at the origin, normal z and the
// pointer at (3,4,0), u is (0.6,0.8,0) and v is (-0.8,0.6,0), so radius 5 puts the first corner on
// the pointer.
DrawingAxes RadialDrawingTool::ShapeAxes(const model::InstancePath& path) const {
  DrawingAxes axes = RectangleDrawingAxes(*centre_, path, axisLock_);
  if (!polygon_ || !current_.IsValid()) return axes;
  const V3 d = current_.Position() - centre_->Position();
  // With the pointer on the centre there is no direction to turn to, so the plane's own axes stay.
  if (cgmath::LengthSquared(d) <= kTinySquared) return axes;
  axes.u = d / cgmath::Length(d);
  axes.v = Unit(cgmath::Cross(RectangleDrawingFrame(*centre_, path, axisLock_), axes.u));
  return axes;
}

std::expected<void, ToolError> RadialDrawingTool::UpdateInputPoint(const ToolContext& context,
                                                                   cgmath::Point2<float> screen) {
  pointerPosition_ = screen;
  if (!stamp_.Matches(context)) {
    Reset(context);
    return {};
  }
  // The last picked point stays frozen while there is text, so handlers that clear the text call
  // this again.
  if (IsTyping()) return {};
  viewport::View& view = context.view.get();
  const model::InstancePath& path = context.binding->editPath.get();
  if (!centre_) {
    if (auto picked = current_.Pick(view, path, screen); !picked) {
      view.SetCursorTooltip(std::string{});
      return std::unexpected(ToolError::WithCode5(picked.error()));
    }
  } else {
    // Worked out on each update, so a changed axis lock takes effect at the next pick.
    const V3 normal = RectangleDrawingFrame(*centre_, path, axisLock_);
    // The pick can succeed and still leave current_ cleared, when the pointer's ray misses the
    // plane; callers test IsValid for that. On an error it has already cleared the tooltip.
    if (auto picked = PlaneConstrainedPick(current_, *centre_, context, screen, normal); !picked) {
      return std::unexpected(picked.error());
    }
  }
  view.SetCursorTooltip(std::string{current_.Label()});
  return {};
}

std::optional<std::vector<P3>> RadialDrawingTool::PreviewPoints(const ToolContext& context) const {
  // Returned even when empty: a side count or an unusable radius shows no ring and doesn't fall
  // back to the pointer's radius.
  if (IsTyping()) return typedPoints_;
  if (!centre_ || !current_.IsValid() || !context.binding) return std::nullopt;
  const model::InstancePath& path = stamp_.Path() ? *stamp_.Path() : context.binding->editPath.get();
  const DrawingAxes axes = ShapeAxes(path);
  const double radius = cgmath::Length(current_.Position() - centre_->Position());
  return RegularPolygonPoints(centre_->Position(), axes.u, axes.v, radius, segmentCount_);
}

void RadialDrawingTool::ApplyTypedRadius(const ToolContext& context) {
  // Dropped first, so each early return leaves no ring from an earlier state of the text.
  typedPoints_.reset();
  context.view.get().SetCursorTooltip(std::string{});
  if (!IsTyping() || IsTypingSideCount() || !centre_) return;
  const std::optional<double> radius = value_.ParsePositiveLength();
  if (!radius) return;
  // Uses the axes captured at the first typed character, so the ring keeps its orientation as the
  // number grows.
  typedPoints_ = RegularPolygonPoints(centre_->Position(), typedAxes_.u, typedAxes_.v, *radius, segmentCount_);
}

std::optional<InputPointReport> RadialDrawingTool::CurrentReport() const {
  if (IsTyping()) {
    if (!typedPoints_) return std::nullopt;
    // A typed ring is reported by its first corner, as no picked point belongs to it.
    return InputPointReport{{}, typedPoints_->front()};
  }
  return ReportOf(current_);
}

ToolResult RadialDrawingTool::Handled() const { return ToolResult(true, std::nullopt, CurrentReport()); }

ToolAnswer RadialDrawingTool::MakeShape(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  if (!centre_) return ToolResult{};
  if (IsTyping()) ApplyTypedRadius(context);
  const std::optional<std::vector<P3>> points = PreviewPoints(context);
  // Without a ring nothing is reset, so the centre and the text stay and can be corrected.
  if (!points || !context.binding) return Handled();

  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string{polygon_ ? "Draw polygon" : "Draw circle"});
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  const model::InstancePath& path = context.binding->editPath.get();
  // The ring is in world space, while edges are added in the edited context's coordinates.
  const cgmath::Affine3<double> toContext = path.Transformation().Inverse();
  std::vector<P3> local;
  local.reserve(points->size());
  for (const P3& p : *points) local.push_back(toContext.ApplyPoint(p));
  model::Entities entities = path.Context();
  model::FaceFill fill;
  fill.fill = true;
  // The modulo closes the ring: four points give the edges 0-1, 1-2, 2-3 and 3-0.
  for (std::size_t k = 1; k <= local.size(); ++k) {
    auto added = entities.AddEdge(*operation, local[k - 1], local[k % local.size()], std::nullopt, fill);
    if (!added) return std::unexpected(ToolError::FromModelError(added.error()));  // aborts the operation
  }
  // Taken before Reset, which clears the text and points it is built from.
  const std::optional<InputPointReport> report = CurrentReport();
  // If the ring changes nothing, the tool still starts over, but returns neither a change set nor
  // a report.
  if (!operation->HasChanges()) {
    operation->Abort();
    Reset(context);
    return ToolResult(true);
  }
  auto committed = operation->Commit();
  if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));
  Reset(context);
  return ToolResult(true, std::move(*committed), report);
}

ToolAnswer RadialDrawingTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  pressPosition_ = point;
  buttonHeld_ = true;
  return Handled();
}

ToolAnswer RadialDrawingTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!buttonHeld_) return ToolResult{};
  buttonHeld_ = false;
  // A drag neither places the centre nor sets the radius; both need a press and release at nearly
  // the same spot.
  if (IsDrag(pressPosition_, point)) return Handled();
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  // A click can't place the centre while a polygon has text, and a circle takes no text before its
  // centre. So the first character typed after the centre always finds an empty box, and
  // typedAxes_ is set before a radius uses it.
  if (polygon_ && IsTyping() && (!centre_ || IsTypingSideCount())) return Handled();
  if (centre_) {
    // A typed radius needs no valid pointer position, so either one is enough.
    if (current_.IsValid() || IsTyping()) return MakeShape(context);
    return Handled();
  }
  if (!current_.IsValid() || !context.binding) return Handled();
  centre_ = current_;
  stamp_.Capture(context);
  // Later radii are read and shown in the units the model had when the centre was placed.
  value_.units = context.binding->model.get().UnitSettings();
  return Handled();
}

ToolAnswer RadialDrawingTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  return Handled();
}

ToolAnswer RadialDrawingTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  // OnKeyDown has already changed the side count for this plus or minus, so the character from the
  // same key press is dropped once.
  if (swallowedCharacter_ != 0 && swallowedCharacter_ == codePoint) {
    swallowedCharacter_ = 0;
    return Handled();
  }
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  const auto character = static_cast<char32_t>(codePoint);
  // A polygon takes text before its centre, for the side count; a circle has nothing to type until
  // the centre exists.
  if (!(polygon_ || centre_) || !value_.AcceptsCharacter(character)) return ToolResult{};
  // Captured before the character is appended, while the box is still empty, and kept until the
  // entry ends.
  if (!IsTyping() && centre_) {
    const model::InstancePath& path = stamp_.Path() ? *stamp_.Path() : context.binding->editPath.get();
    typedAxes_ = ShapeAxes(path);
  }
  value_.Append(character);
  ApplyTypedRadius(context);
  return Handled();
}

ToolAnswer RadialDrawingTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return ToolResult{};
  }
  // Repeats aren't filtered, so holding the key keeps stepping until the clamp stops it. While
  // typing, the key is left to the text entry.
  if ((key == ToolKey::Plus || key == ToolKey::Minus) && polygon_ && !IsTyping()) {
    const bool more = key == ToolKey::Plus;
    swallowedCharacter_ = more ? U'+' : U'-';
    segmentCount_ = std::clamp(segmentCount_ + (more ? 1 : -1), kMinSides, kMaxSides);
    return Handled();
  }
  // Applies the side count without making a shape. A count that doesn't parse or is out of range
  // leaves the text in place.
  if (key == ToolKey::Enter && IsTyping() && IsTypingSideCount()) {
    if (repeat) return Handled();
    if (const std::optional<int> sides = value_.ParseSegmentCount(kMinSides, kMaxSides)) {
      segmentCount_ = *sides;
      // The text must go before UpdateInputPoint runs, which returns early while there is any.
      value_.text.clear();
      typedPoints_.reset();
      if (auto updated = UpdateInputPoint(context, pointerPosition_); !updated) return std::unexpected(updated.error());
    }
    return Handled();
  }
  if ((key == ToolKey::Left || key == ToolKey::Right || key == ToolKey::Up) && !IsTyping()) {
    // Repeats are ignored, as a held arrow would otherwise switch the lock on and off.
    if (!repeat) {
      const auto lock = static_cast<std::uint32_t>(ArrowKeyAxisLock(key));
      // Pressing the arrow of the current lock releases it, and another arrow moves the lock
      // directly.
      axisLock_ = axisLock_ == lock ? 0 : lock;
      if (auto updated = UpdateInputPoint(context, pointerPosition_); !updated) return std::unexpected(updated.error());
    }
    return Handled();
  }
  // A circle without a centre has no value to edit or apply, so the remaining keys aren't claimed.
  if (!polygon_ && !centre_) return ToolResult{};
  if (key == ToolKey::Backspace) {
    value_.Backspace();
    ApplyTypedRadius(context);
    // Once the last character is gone the pointer takes over again, starting from its latest
    // position.
    if (!IsTyping()) {
      if (auto updated = UpdateInputPoint(context, pointerPosition_); !updated) return std::unexpected(updated.error());
    }
    return Handled();
  }
  if (key == ToolKey::Enter) {
    // A held Enter is swallowed, so it can't commit again after the reset.
    if (repeat) return ToolResult(true);
    return MakeShape(context);
  }
  return ToolResult{};
}

ToolAnswer RadialDrawingTool::OnKeyUp(const ToolContext&, ToolKey key, Modifiers) {
  // If the key press sent no character, the pending one is forgotten here, so it can't swallow a
  // later keystroke.
  if (key == ToolKey::Plus || key == ToolKey::Minus) swallowedCharacter_ = 0;
  ToolResult result;
  result.handled = key == ToolKey::Backspace && (polygon_ || centre_.has_value());
  return result;
}

void RadialDrawingTool::Draw(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset(context);
    return;
  }
  viewport::View& view = context.view.get();
  if (const std::optional<std::vector<P3>> points = PreviewPoints(context); points && centre_) {
    // The outline's colour shows the locked plane, while the radius line below is coloured by the
    // pointer's own axis inference.
    const Colour* lockColour = axisLock_ == 1 ? &kRed : axisLock_ == 2 ? &kGreen : axisLock_ == 3 ? &kBlue : nullptr;
    SetStroke(view, lockColour ? *lockColour : kNeutral, lockColour ? 3.0f : 1.5f);
    std::vector<P3> outline = *points;
    // A line strip doesn't close itself, so the first corner is repeated at the end.
    outline.push_back(points->front());
    view.AddOverlayLineStrip(outline);

    const P3 c = centre_->Position();
    const P3& first = points->front();
    P3 end = first;
    if (current_.IsValid()) {
      const V3 d = current_.Position() - c;
      // Runs toward the pointer but stops at the ring's radius. With the centre at the origin, a
      // typed radius of 2 and the pointer at (3,4,0), it ends at (1.2,1.6,0). Without a usable
      // pointer direction it goes to the first corner.
      if (cgmath::LengthSquared(d) > kTinySquared) end = c + d / cgmath::Length(d) * cgmath::Length(c - first);
    }
    const Colour* axisColour = current_.HasInference(viewport::InferenceKind::RedAxis)     ? &kRed
                               : current_.HasInference(viewport::InferenceKind::GreenAxis) ? &kGreen
                               : current_.HasInference(viewport::InferenceKind::BlueAxis)  ? &kBlue
                                                                                           : nullptr;
    SetStroke(view, axisColour ? *axisColour : kNeutral, axisColour ? 3.0f : 1.5f);
    const P3 radius[] = {c, end};
    view.AddOverlayLines(radius);
  }
  if (!IsTyping() && current_.IsDisplayable()) current_.Draw(view);
}

std::string_view RadialDrawingTool::StatusText() const {
  if (polygon_) return centre_ ? "Click a vertex to set the radius." : "Click the polygon center.";
  return centre_ ? "Click to set the radius." : "Click the circle center.";
}

ToolGuidance RadialDrawingTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = StatusText();
  guidance.stepNames = kSteps;
  guidance.currentStep = centre_ ? 1 : 0;
  if (polygon_) {
    // The explicit span is needed because the two arrays differ in length and the conditional
    // operator needs one common type.
    guidance.keyHints = centre_ ? std::span<const KeyHint>(kPolygonCentreHints) : kPolygonIdleHints;
    guidance.sampleValues =
        centre_ ? std::span<const std::pair<std::string_view, std::string_view>>(kRadiusAndSidesSamples) : kSidesSample;
  } else {
    guidance.keyHints = centre_ ? std::span<const KeyHint>(kCircleCentreHints) : kCircleIdleHints;
    if (centre_) guidance.sampleValues = kRadiusSample;
  }
  guidance.toggles[0] = GuidanceToggle{AxisLockLabel(static_cast<viewport::InferenceLock>(axisLock_)), true};
  return guidance;
}

std::string_view RadialDrawingTool::ValueLabel() const {
  // Before the centre a polygon's number can only be a side count; afterwards it is a radius
  // unless the text is in side-count form.
  if (polygon_ && (!centre_ || (IsTyping() && IsTypingSideCount()))) return "Sides";
  return "Radius";
}

std::string RadialDrawingTool::ValueText() const {
  if (IsTyping()) return value_.text;
  if (centre_) {
    if (!current_.IsValid() || !stamp_.Path()) return {};
    return value_.FormatLength(cgmath::Length(current_.Position() - centre_->Position()));
  }
  // Before the centre, the box shows a polygon's current side count and stays empty for a circle.
  return polygon_ ? std::to_string(segmentCount_) : std::string{};
}

ValueBoxState RadialDrawingTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  if (box.text.empty() || !IsTyping()) return box;
  if (IsTypingSideCount()) {
    if (const std::optional<int> sides = value_.ParseSegmentCount(kMinSides, kMaxSides)) {
      box.state = ValueBoxState::kTyping;
      box.message = fmt::format("→ {} sides", *sides);
    } else {
      box.state = ValueBoxState::kRefused;
      // The limits are written out in this text, so it must be kept in step with kMinSides and
      // kMaxSides.
      box.message = "Sides must be 3 to 360";
    }
  } else if (centre_) {
    // Told whether a ring exists, so a length that parses but gives no usable ring can be shown as
    // out of range.
    value_.Preview(box, typedPoints_.has_value(), "Radius out of range");
  } else {
    box.state = ValueBoxState::kTyping;
    // A polygon without a centre and a number without the suffix: "5" isn't a radius yet, but "5s"
    // would set the sides.
    box.message = "Add s to set sides";
  }
  return box;
}

}  // namespace tools
