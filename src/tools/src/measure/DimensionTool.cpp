/*
 * Places a linear dimension in three steps: start, end and offset. The step is not stored but
 * follows from which ends are set, and clicking an edge sets both at once. Pointer events refresh
 * the input point, a release advances the step through Click, and the last step ends in
 * PlaceDimension, by click or by typed length. Points are kept in world space and converted to the
 * edited context when the dimension is added. The stamp taken with the first point ties the work
 * to its context; once it no longer matches, everything is reset.
 */
#include "tools/DimensionTool.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <utility>

#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/Units.h"
#include "scene/AnnotationLabels.h"
#include "tools/ToolHelpers.h"
#include "tools/src/measure/PointFeatures.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

/// An end at most this far from the start is the start again.
constexpr double kSamePoint = 1e-9;
/// An offset with a squared length at most this has not been chosen yet.
constexpr double kNoOffset = 1e-18;
/// Below this the view-facing plane or the ray's meeting with it is degenerate.
constexpr double kDegenerate = 1e-12;

constexpr std::string_view kOperationName = "Dimension";
constexpr std::string_view kOffsetPrompt = "Move to offset the dimension, then click, or type an offset.";
constexpr std::string_view kEndPrompt = "Click the end point.";
constexpr std::string_view kStartPrompt = "Click a start point, or an edge to dimension it.";

constexpr KeyHint kOffsetHints[] = {{"ENTER", "", "", "Place at typed offset"}, {"ESC", "", "", "Cancel"}};
constexpr KeyHint kEndHints[] = {{"ESC", "", "", "Cancel"}};
constexpr std::string_view kSteps[] = {"Start point", "End point", "Offset"};
constexpr std::pair<std::string_view, std::string_view> kOffsetSample[] = {{"50cm", "Offset"}};
constexpr viewport::Rgba kPreviewColor{0.85f, 0.45f, 0.05f, 1.0f};

}  // namespace

// ---- Lifecycle ------------------------------------------------------------------------------

void DimensionTool::Reset(const ToolContext& context) {
  // Clearing both ends is what puts the tool back at its first step.
  start_.reset();
  end_.reset();
  startPoint_.Clear();
  offset_ = V3{};
  stamp_.Reset();
  current_.Clear();
  entry_.text.clear();
  buttonHeld_ = false;
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip({});
}

// On false the tool has already been reset, so callers must stop and not touch the ends they may
// have expected. Handlers call this before they use stored points.
bool DimensionTool::EnsureFresh(const ToolContext& context) {
  if (stamp_.Matches(context)) return true;
  Reset(context);
  return false;
}

void DimensionTool::Deactivate(const ToolContext& context) { Reset(context); }

// Any cancel drops the whole dimension, whatever the reason; there is no going back by one step.
void DimensionTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

// Only the press is forgotten; the chosen points survive for Resume. A release that arrives
// afterwards finds no press and does nothing.
void DimensionTool::Suspend(const ToolContext&) { buttonHeld_ = false; }

void DimensionTool::Resume(const ToolContext& context) { EnsureFresh(context); }

// ---- Texts and the value box ----------------------------------------------------------------

std::string_view DimensionTool::StatusText() const {
  if (InOffsetPhase()) return kOffsetPrompt;
  return start_ ? kEndPrompt : kStartPrompt;
}

ToolGuidance DimensionTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = StatusText();
  guidance.stepNames = kSteps;
  if (InOffsetPhase()) {
    guidance.keyHints = kOffsetHints;
    // Steps count from zero, so 2 is "Offset" in kSteps.
    guidance.currentStep = 2;
    guidance.sampleValues = kOffsetSample;
  } else if (start_) {
    guidance.keyHints = kEndHints;
    guidance.currentStep = 1;
  }
  return guidance;
}

std::string_view DimensionTool::ValueLabel() const { return InOffsetPhase() ? "Offset" : "Length"; }

// Typed text wins over measured values, so the box does not change under the user's typing when
// the pointer moves. The offset is shown as a length and therefore without its side.
std::string DimensionTool::ValueText() const {
  if (!entry_.text.empty()) return entry_.text;
  if (InOffsetPhase()) return model::FormatLength(cgmath::Length(PerpendicularOffset(offset_)), units_);
  if (start_ && current_.IsValid()) return model::FormatLength(cgmath::Distance(*start_, current_.Position()), units_);
  return {};
}

ValueBoxState DimensionTool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? ValueBoxState::kEmpty : ValueBoxState::kShowing;
  if (!InOffsetPhase() || entry_.text.empty()) return box;
  if (const std::optional<double> length = entry_.ParseLength()) {
    box.state = ValueBoxState::kTyping;
    // The preview shows the size only. A minus sign still counts when the dimension is placed,
    // where it selects the opposite side.
    box.message = fmt::format("\u2192 {}", entry_.FormatLength(std::abs(*length)));
  } else {
    box.state = ValueBoxState::kRefused;
    box.message = "Not a length";
  }
  return box;
}

bool DimensionTool::IsTypingValue() const { return !entry_.text.empty() && InOffsetPhase(); }

// ---- Picking and the offset -----------------------------------------------------------------

ToolAnswer DimensionTool::Report() const { return ResultWithInputPoint(current_); }

std::expected<void, ToolError> DimensionTool::UpdateInputPoint(const ToolContext& context,
                                                               cgmath::Point2<float> pointer) {
  if (!EnsureFresh(context)) return {};
  viewport::View& view = context.view.get();
  const model::InstancePath& path = context.binding->editPath.get();
  // Only the end is picked relative to the start. In the offset step an ordinary pick is used,
  // because just its position matters.
  const bool pickingEnd = start_ && !end_;
  const std::expected<void, viewport::ViewportError> picked =
      pickingEnd ? current_.PickFrom(view, path, pointer, startPoint_) : current_.Pick(view, path, pointer);
  if (!picked) {
    view.SetCursorTooltip({});
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  view.SetCursorTooltip(current_.IsValid() ? std::string(current_.Label()) : std::string{});
  // This must follow the pick, since UpdateOffset reads the fresh current_.
  if (InOffsetPhase()) UpdateOffset(context, pointer);
  return {};
}

// Finds the offset from a point feature under the pointer, or else from where the pointer's ray
// meets a plane through the dimension line. Where neither gives a usable result it returns early,
// and the last good offset stays in force.
void DimensionTool::UpdateOffset(const ToolContext& context, cgmath::Point2<float> pointer) {
  const P3 start = *start_;
  const std::optional<V3> along = cgmath::Normalized(*end_ - start);
  if (!along) return;
  const V3 u = *along;
  const auto across = [&](const P3& q) {
    const V3 d = q - start;
    // Removes the part along the line. With the start at the origin and u = (1,0,0), the point
    // (3,2,0) gives (0,2,0).
    return d - cgmath::Dot(d, u) * u;
  };
  if (current_.IsValid() && measure::IsPointFeature(current_)) {
    offset_ = across(current_.Position());
    return;
  }
  const viewport::View& view = context.view.get();
  const std::expected<cgmath::Ray<double>, viewport::ViewportError> ray = view.PickRay(pointer);
  if (!ray) return;
  const V3 w = view.Camera().GetTarget() - view.Camera().GetEye();
  // Taking the line's direction out of the view direction leaves the normal of the plane that
  // holds the line and faces the viewer most directly. Looking straight along the line leaves
  // almost nothing, so no plane can be chosen.
  const V3 facing = w - cgmath::Dot(w, u) * u;
  if (cgmath::LengthSquared(facing) < kDegenerate) return;
  const double denominator = cgmath::Dot(ray->direction, facing);
  // A ray parallel to the plane does not meet it, and dividing would give a huge or infinite
  // distance.
  if (std::abs(denominator) < kDegenerate) return;
  // Distance along the ray to the plane. With the start at the origin, facing (0,0,-1) and a ray
  // from (0,0,5) along (0,0,-1), this is 5 / 1 = 5.
  const double t = cgmath::Dot(start - ray->origin, facing) / denominator;
  // Written as a negated test so that NaN is refused too, along with meetings at or behind the
  // ray's origin.
  if (!(t > 0.0) || !std::isfinite(t)) return;
  offset_ = across(ray->origin + t * ray->direction);
}

// Makes the offset perpendicular in the local space of the edited context, because a transform
// with uneven scale does not preserve right angles. With x scaled by 2, the line (2,2,0) and
// offset (2,-2,0) become (1,2,0) and (1,-2,0) locally; the perpendicular part is (1.6,-0.8,0),
// which is (3.2,-0.8,0) in world space. Without both ends, or with a line of no length, the offset
// comes back unchanged.
cgmath::Vector3<double> DimensionTool::PerpendicularOffset(const V3& offset) const {
  if (!start_ || !end_) return offset;
  const cgmath::Affine3<double>& linear = stamp_.Transform();
  const cgmath::Affine3<double> inverse = linear.Inverse();
  const V3 line = inverse.ApplyVector(*end_ - *start_);
  const double squared = cgmath::LengthSquared(line);
  if (!(squared > 0.0)) return offset;
  const V3 local = inverse.ApplyVector(offset);
  return linear.ApplyVector(local - (cgmath::Dot(local, line) / squared) * line);
}

// ---- Pointer --------------------------------------------------------------------------------

ToolAnswer DimensionTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto picked = UpdateInputPoint(context, point); !picked) return std::unexpected(std::move(picked.error()));
  // A press only records where it happened. The step advances on release, so a drag can be told
  // from a click.
  pressPosition_ = point;
  buttonHeld_ = true;
  return Report();
}

ToolAnswer DimensionTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!buttonHeld_) return ToolResult{};
  buttonHeld_ = false;
  if (auto picked = UpdateInputPoint(context, point); !picked) return std::unexpected(std::move(picked.error()));
  // A drag before there is a start sets nothing. Once the start exists, a release after a drag
  // counts like a click, so the end can be set by dragging to it.
  if (!start_ && IsDrag(pressPosition_, point)) return Report();
  return Click(context);
}

ToolAnswer DimensionTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto picked = UpdateInputPoint(context, point); !picked) return std::unexpected(std::move(picked.error()));
  return Report();
}

ToolAnswer DimensionTool::Click(const ToolContext& context) {
  if (!EnsureFresh(context) || !context.binding) return Report();
  // Tested before the validity of the pick, because placing uses the stored offset and needs
  // nothing under the pointer.
  if (InOffsetPhase()) return PlaceDimension(context, offset_);
  if (!current_.IsValid()) return Report();
  const P3 p = current_.Position();
  if (start_) {
    // An end on top of the start would give a line without direction, so the click is ignored and
    // the tool keeps waiting for an end. The negated test also refuses NaN.
    if (!(cgmath::Distance(p, *start_) > kSamePoint)) return Report();
    end_ = p;
    offset_ = V3{};
    return Report();
  }
  // From here on the tool holds points, so the context is stamped now. The units are copied at the
  // same time, for both display and parsing.
  stamp_.Capture(context);
  units_ = context.binding->model.get().UnitSettings();
  entry_.units = units_;
  // An edge hit away from a point feature takes the whole edge and goes straight to the offset
  // step. If the edge's ends can't be found, the hit becomes an ordinary start point.
  if (!measure::IsPointFeature(current_)) {
    if (const auto ends = measure::EdgeWorldEnds(current_)) {
      start_ = ends->first;
      end_ = ends->second;
      offset_ = V3{};
      return Report();
    }
  }
  start_ = p;
  // Kept besides start_ because picking the end and drawing need the full input point, not just
  // its position.
  startPoint_.AssignFixed(current_);
  return Report();
}

ToolAnswer DimensionTool::PlaceDimension(const ToolContext& context, const V3& offset) {
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string(kOperationName));
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  const model::InstancePath& path = context.binding->editPath.get();
  // The ends go through as points, but the offset as a vector, so that the context's translation
  // does not shift it.
  const cgmath::Affine3<double> toLocal = stamp_.Transform().Inverse();
  auto added = path.Context().AddLinearDimension(*operation, toLocal.ApplyPoint(*start_), toLocal.ApplyPoint(*end_),
                                                 toLocal.ApplyVector(offset), std::string{});
  if (!added) return std::unexpected(ToolError::FromModelError(added.error()));
  auto committed = operation->Commit();
  if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));
  // Reset runs only after a successful commit. On the error returns above, the ends and offset are
  // still there for another try.
  Reset(context);
  return ToolResult(true, std::move(*committed));
}

// ---- Keys and typing ------------------------------------------------------------------------

ToolAnswer DimensionTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!EnsureFresh(context) || !InOffsetPhase()) return ToolResult{};
  if (key == ToolKey::Backspace) {
    if (entry_.text.empty()) return ToolResult{};
    entry_.Backspace();
    return Report();
  }
  if (key == ToolKey::Enter && !repeat && !entry_.text.empty()) {
    const std::optional<double> length = entry_.ParseLength();
    // Unreadable text stays in the buffer, so it can be corrected.
    if (!length) return Report();
    V3 offset = offset_;
    // The pointer has not given an offset yet, so a direction across the view is used. A line
    // along (1,0,0) seen along (0,0,-1) gives (0,1,0).
    if (cgmath::LengthSquared(offset) <= kNoOffset) {
      const viewport::View& view = context.view.get();
      offset = cgmath::Cross(*end_ - *start_, view.Camera().GetTarget() - view.Camera().GetEye());
    }
    const V3 across = PerpendicularOffset(offset);
    const double squared = cgmath::LengthSquared(across);
    // No direction is left when the view runs along the line. Nothing is placed then, and the
    // typed text stays.
    if (!(squared > 0.0)) return Report();
    // Only the direction comes from the pointer; the length is the typed one. With across (0,3,0),
    // typing -2 m gives (0,-2,0), on the other side of the line.
    return PlaceDimension(context, across / std::sqrt(squared) * *length);
  }
  return ToolResult{};
}

ToolAnswer DimensionTool::OnCharacter(const ToolContext& context, std::uint32_t codePoint) {
  // Typing counts only in the offset step, although the box shows a length earlier as well.
  if (!EnsureFresh(context) || !InOffsetPhase()) return ToolResult{};
  const char32_t c = static_cast<char32_t>(codePoint);
  if (!entry_.AcceptsCharacter(c)) return ToolResult{};
  entry_.Append(c);
  return Report();
}

// ---- Drawing --------------------------------------------------------------------------------

void DimensionTool::Draw(const ToolContext& context) {
  if (!EnsureFresh(context)) return;
  viewport::View& view = context.view.get();
  if (InOffsetPhase()) {
    const std::expected<viewport::detail::ViewProjection, viewport::ViewportError> projection = view.Projection();
    // Without a projection the label can't be laid out, so this frame shows no preview.
    if (projection) {
      const std::string text = model::FormatLength(cgmath::Distance(*start_, *end_), units_);
      const scene::AnnotationLabel label =
          scene::BuildDimensionLabel(*start_, *end_, PerpendicularOffset(offset_), text, *projection);
      scene::DrawAnnotationPreview(view.Overlay(), label, kPreviewColor);
    }
    return;
  }
  if (start_ && current_.IsValid()) {
    view.SetOverlayColor(kPreviewColor[0], kPreviewColor[1], kPreviewColor[2], kPreviewColor[3]);
    view.SetOverlayLineWidth(1.5f);
    view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
    const std::array<P3, 2> segment{*start_, current_.Position()};
    view.AddOverlayLines(segment);
    startPoint_.Draw(view);
  }
  if (current_.IsDisplayable()) current_.Draw(view);
}

}  // namespace tools
