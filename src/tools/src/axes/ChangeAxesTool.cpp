/*
 * Redefines the axes of the selected component's definition from three clicks: origin, red
 * direction, green direction. UpdateInputPoint resolves the pointer into current_, and
 * OnLeftButtonUp hands it to PickOrigin while origin_ is empty and to PickDirection afterwards.
 * origin_ and redAxis_ thus hold the step, which Draw, StatusText and Guidance read. From the
 * origin click on, stamp_, instance_ and placement_ record what the clicks refer to, and
 * EnsureValid drops all progress when they no longer fit. The model is changed in PickDirection
 * alone, within one operation.
 */
#include "tools/ChangeAxesTool.h"

#include <array>
#include <cmath>
#include <utility>

#include "model/ModelOperation.h"
#include "tools/PasteTool.h"
#include "tools/ToolHelpers.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

constexpr std::string_view kStepName = "Change component axes";
constexpr ToolId kSelectTool = 3;
constexpr KeyHint kHints[] = {{"ESC", "", "", "Cancel"}};
constexpr viewport::Rgba kRed = {0.9f, 0.1f, 0.1f, 1.0f};
constexpr viewport::Rgba kGreen = {0.1f, 0.8f, 0.1f, 1.0f};
constexpr viewport::Rgba kBlue = {0.1f, 0.3f, 0.9f, 1.0f};

void DrawSegment(viewport::ViewOverlay& overlay, const viewport::Rgba& color, const P3& from, const V3& direction,
                 double length) {
  // The direction's own magnitude is dropped, so callers may pass unnormalized cross products and
  // still get a segment of `length`.
  const std::optional<V3> unit = cgmath::Normalized(direction);
  if (!unit) return;
  overlay.SetColor(color);
  const std::array<P3, 2> points = {from, from + *unit * length};
  overlay.AddLines(points);
}

}  // namespace

const ToolDescriptor& ChangeAxesTool::Descriptor() {
  static const ToolDescriptor descriptor = [] {
    ToolDescriptor d;
    d.id = kId;
    d.label = "Change Axes";
    return d;
  }();
  return descriptor;
}

ChangeAxesTool::~ChangeAxesTool() = default;

void ChangeAxesTool::Reset(const ToolContext& context) {
  origin_.reset();
  stamp_.Reset();
  current_.Clear();
  buttonHeld_ = false;
  instance_.reset();
  redAxis_.reset();
  context.view.get().ClearInferenceLock();
  context.view.get().SetCursorTooltip(std::string{});
}

bool ChangeAxesTool::EnsureValid(const ToolContext& context) {
  if (stamp_.Matches(context)) {
    // Without a recorded path there is no captured component to compare, so the selection may
    // still change freely.
    if (!stamp_.Path()) return true;
    const std::vector<model::DrawingElement>& selected = context.binding->selection.get().Elements();
    // After the origin click the same instance must remain the sole selection and stay where it
    // was. redAxis_ is stored in definition coordinates obtained through placement_, so it would
    // point elsewhere if the instance moved.
    if (instance_ && instance_->IsValid() && selected.size() == 1 && selected.front() == *instance_ &&
        stamp_.Transform() * instance_->Transformation() == placement_) {
      return true;
    }
  }
  Reset(context);
  return false;
}

void ChangeAxesTool::Deactivate(const ToolContext& context) { Reset(context); }

void ChangeAxesTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

// Origin and red axis survive; only the press is forgotten, so a release without a new press does
// nothing.
void ChangeAxesTool::Suspend(const ToolContext&) { buttonHeld_ = false; }

void ChangeAxesTool::Resume(const ToolContext& context) { (void)EnsureValid(context); }

ToolAnswer ChangeAxesTool::Reported() const { return ResultWithInputPoint(current_); }

std::expected<void, ToolError> ChangeAxesTool::UpdateInputPoint(const ToolContext& context,
                                                                cgmath::Point2<float> screen) {
  // This also counts as success after a reset: the callers go on with a cleared current_ and no
  // origin.
  if (!EnsureValid(context)) return {};
  viewport::View& view = context.view.get();
  const model::InstancePath& path = context.binding->editPath.get();
  auto picked = origin_ ? current_.PickFrom(view, path, screen, *origin_) : current_.Pick(view, path, screen);
  if (!picked) {
    view.SetCursorTooltip(std::string{});
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  view.SetCursorTooltip(std::string{current_.Label()});
  return {};
}

ToolAnswer ChangeAxesTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  // A press only notes where it began; the step advances on release.
  pressPosition_ = point;
  buttonHeld_ = true;
  return Reported();
}

ToolAnswer ChangeAxesTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  return Reported();
}

ToolAnswer ChangeAxesTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!buttonHeld_) return ToolResult{};
  buttonHeld_ = false;
  // A drag sets neither origin nor direction, so the same step waits for the next click.
  if (IsDrag(pressPosition_, point)) return Reported();
  // The release position is the one used. This call may reset the tool, so origin_ must be read
  // after it.
  if (auto updated = UpdateInputPoint(context, point); !updated) return std::unexpected(updated.error());
  if (!current_.IsValid() || !context.binding) return Reported();
  return origin_ ? PickDirection(context) : PickOrigin(context);
}

ToolAnswer ChangeAxesTool::PickOrigin(const ToolContext& context) {
  const std::vector<model::DrawingElement>& selected = context.binding->selection.get().Elements();
  // Unless exactly one component is selected, origin_ stays empty and the next click is tried as
  // an origin again.
  if (selected.size() != 1) return Reported();
  instance_ = model::TryAsComponentInstance(selected.front());
  if (!instance_) return Reported();
  origin_.emplace();
  origin_->AssignFixed(current_);
  stamp_.Capture(context);
  // Maps definition coordinates to those of the picked points; PickDirection and Draw use the
  // inverse for the way back.
  placement_ = stamp_.Transform() * instance_->Transformation();
  return Reported();
}

ToolAnswer ChangeAxesTool::PickDirection(const ToolContext& context) {
  // The axes are built in definition coordinates, as ChangeAxes receives them. Right angles hold
  // there; an unevenly scaled instance can show them skewed.
  const cgmath::Affine3<double> toDefinition = placement_.Inverse();
  const P3 o = toDefinition.ApplyPoint(origin_->Position());
  const V3 d = toDefinition.ApplyPoint(current_.Position()) - o;
  // A point within 1e-8 of the origin gives no usable direction, so the click is ignored and the
  // step stays.
  if (cgmath::LengthSquared(d) < 1e-16) return Reported();
  const V3 u = d / cgmath::Length(d);
  if (!redAxis_) {
    redAxis_ = u;
    return Reported();
  }
  const V3 r = *redAxis_;
  const V3 c = cgmath::Cross(r, u);
  // Both vectors have unit length, so this is the squared sine of their angle. Within about 1e-6
  // radians of parallel or opposite they span no plane, and another click is awaited.
  if (cgmath::LengthSquared(c) < 1e-12) return Reported();
  const V3 z = c / cgmath::Length(c);
  cgmath::Affine3<double> axes;
  axes.x_axis = r;
  // The green click only has to fall on the right side of the red axis. With r = (1, 0, 0) and u =
  // (0.6, 0.8, 0), c is (0, 0, 0.8), z is (0, 0, 1) and green becomes (0, 1, 0). The three axes
  // are orthonormal and right-handed.
  axes.y_axis = cgmath::Cross(z, r);
  axes.z_axis = z;
  axes.translation = o - P3{0, 0, 0};

  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string{kStepName});
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  // The error returns skip Reset, so origin and red axis are still set after a failure.
  if (auto changed = instance_->Definition().ChangeAxes(*operation, axes); !changed) {
    return std::unexpected(ToolError::FromModelError(changed.error()));
  }
  auto committed = operation->Commit();
  if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));
  Reset(context);
  ToolResult result(true, PasteTool::ResultWithSelection(*committed));
  result.nextTool = kSelectTool;
  return result;
}

void ChangeAxesTool::Draw(const ToolContext& context) {
  if (!EnsureValid(context)) return;
  viewport::View& view = context.view.get();
  if (origin_ && current_.IsValid()) {
    viewport::ViewOverlay& overlay = view.Overlay();
    overlay.SetLineWidth(1.5f);
    overlay.SetLineStyle(viewport::LineStyle::Dashed);
    const P3 o = origin_->Position();
    const P3 q = current_.Position();
    if (!redAxis_) {
      overlay.SetColor(kRed);
      const std::array<P3, 2> points = {o, q};
      overlay.AddLines(points);
    } else {
      // Every axis is drawn as long as the pointer is far from the origin.
      const double length = cgmath::Length(q - o);
      const cgmath::Affine3<double> toDefinition = placement_.Inverse();
      DrawSegment(overlay, kRed, o, placement_.ApplyVector(*redAxis_), length);
      const V3 d = toDefinition.ApplyPoint(q) - toDefinition.ApplyPoint(o);
      // The construction of PickDirection without normalizing, which DrawSegment does: c is the
      // blue direction and c × red the green one. With the pointer on the red line c vanishes and
      // only red is drawn.
      const V3 c = cgmath::Cross(*redAxis_, d);
      if (cgmath::LengthSquared(c) > 1e-16) {
        DrawSegment(overlay, kGreen, o, placement_.ApplyVector(cgmath::Cross(c, *redAxis_)), length);
        DrawSegment(overlay, kBlue, o, placement_.ApplyVector(c), length);
      }
    }
    origin_->Draw(view);
  }
  if (current_.IsDisplayable()) current_.Draw(view);
}

std::string_view ChangeAxesTool::StatusText() const {
  // The latest step is tested first: origin_ is still set when redAxis_ is, so the other order
  // would hide the green step.
  if (redAxis_) return "Click the green-axis direction. Esc cancels.";
  if (origin_) return "Click the red-axis direction. Esc cancels.";
  return "Select one component, then click its new origin. Esc cancels.";
}

ToolGuidance ChangeAxesTool::Guidance() const {
  ToolGuidance guidance;
  if (redAxis_) {
    guidance.prompt = "Click green-axis direction.";
  } else if (origin_) {
    guidance.prompt = "Click red-axis direction.";
  } else {
    guidance.prompt = "Select a component; click its new origin.";
  }
  guidance.keyHints = kHints;
  return guidance;
}

}  // namespace tools
