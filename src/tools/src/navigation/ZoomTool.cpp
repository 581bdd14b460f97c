/*
 * Zooms the camera by wheel or by vertical drag, scaling eye and target together about a fixed
 * anchor point. The wheel path takes its anchor from the geometry or depth under the pointer,
 * while a drag uses the camera target; both end in the same camera routine. A drag starts on a
 * left press, measures each move from the previous point, and ends on release, cancel, suspend or
 * deactivate. With Shift held and a perspective camera, a drag changes the field of view instead.
 */
#include "tools/ZoomTool.h"

#include <algorithm>
#include <cmath>

#include "tools/src/navigation/NavigationDrag.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr KeyHint kZoomHints[] = {{"SHIFT", "", "", "Adjust field of view"}};

// −ln 1.2: a wheel step of +1 divides the distances to the anchor by 1.2.
constexpr double kWheelStepLog = -0.1823215567939546;

bool IsFinite(const cgmath::Point3<double>& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

// Scales eye and target about the anchor by exp(logFactor), so the view direction stays the same
// while the eye-target distance changes by that factor. Returns false and leaves the camera
// untouched on non-finite input, coincident eye and target, or a non-finite result.
bool ZoomCameraAbout(model::Camera& camera, const cgmath::Point3<double>& anchor, double logFactor) {
  const cgmath::Point3<double> eye = camera.GetEye();
  const cgmath::Point3<double> target = camera.GetTarget();
  if (!IsFinite(eye) || !IsFinite(target) || !IsFinite(anchor)) return false;
  const double distanceSquared = cgmath::LengthSquared(eye - target);
  const double distance = std::sqrt(distanceSquared);
  if (!std::isfinite(logFactor) || distanceSquared == 0.0 || !std::isfinite(distance)) return false;
  // Keeps the scaled eye-target distance between 1e-6 and 1e12. At distance 10 the factor is
  // limited to 1e-7 through 1e11.
  const double clamped = std::clamp(logFactor, std::log(1e-6 / distance), std::log(1e12 / distance));
  const double s = std::exp(clamped);
  const cgmath::Point3<double> newEye = anchor + (eye - anchor) * s;
  const cgmath::Point3<double> newTarget = anchor + (target - anchor) * s;
  // Both points are checked before either is set, so a failure cannot leave the camera half moved.
  if (!IsFinite(newEye) || !IsFinite(newTarget)) return false;
  camera.SetEye(newEye);
  camera.SetTarget(newTarget);
  return true;
}

ToolAnswer WheelZoom(const ToolContext& context, cgmath::Point2<float> point, float delta) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || delta == 0.0f || !std::isfinite(delta)) {
    return detail::Handled(false);
  }
  viewport::View& view = context.view.get();
  const auto ray = view.PickRay(point);
  if (!ray) return std::unexpected(ToolError{ToolError::kRefused, ray.error().message});
  model::Camera& camera = view.Camera();
  const cgmath::Vector3<double> dir = camera.GetTarget() - camera.GetEye();
  const double lengthSquared = cgmath::LengthSquared(dir);
  const double len = std::sqrt(lengthSquared);
  if (lengthSquared == 0.0 || !std::isfinite(len)) {
    return std::unexpected(ToolError{ToolError::kRefused, "camera direction is invalid"});
  }
  // Without a usable hit, the anchor lies at the depth of the camera target.
  double anchorDepth = len;
  if (context.binding) {
    viewport::PickHelper helper = view.MakePickHelper(context.binding->editPath.get());
    if (const auto picked = helper.PickPoint(point, 6.0f)) {
      // The first hit with a finite, positive depth wins. A failed pick or hits without such a
      // depth leave the target depth in place.
      for (std::uint64_t i = 0; i < *picked; ++i) {
        const std::optional<double> depth = helper.HitDepth(i);
        if (depth && std::isfinite(*depth) && *depth > 0.0) {
          anchorDepth = *depth;
          break;
        }
      }
    }
  }
  const cgmath::Vector3<double> n = dir / len;
  // Cosine-like factor between the ray and the view direction; near zero the ray never reaches the
  // plane at anchorDepth.
  const double c = cgmath::Dot(ray->direction, n);
  if (!std::isfinite(c) || std::abs(c) <= 1e-12) {
    return std::unexpected(ToolError{ToolError::kRefused, "pick ray is parallel to the zoom anchor plane"});
  }
  // anchorDepth is measured along the view direction, not along the ray, hence the division by c.
  // With the ray starting at the eye, depth 10 and c = 0.8, t is 12.5.
  const double t = (anchorDepth - cgmath::Dot(ray->origin - camera.GetEye(), n)) / c;
  const cgmath::Point3<double> anchor = ray->origin + ray->direction * t;
  return detail::Handled(ZoomCameraAbout(camera, anchor, static_cast<double>(delta) * kWheelStepLog));
}

void ZoomTool::Deactivate(const ToolContext&) { dragging_ = false; }
void ZoomTool::Suspend(const ToolContext&) { dragging_ = false; }
void ZoomTool::Cancel(const ToolContext&, CancelReason) { dragging_ = false; }

std::string_view ZoomTool::StatusText() const {
  return "Drag to zoom. Hold Shift and drag to adjust field of view.";
}

ToolGuidance ZoomTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = "Drag to zoom.";
  guidance.keyHints = kZoomHints;
  return guidance;
}

ToolAnswer ZoomTool::OnLeftButtonDown(const ToolContext&, Modifiers, cgmath::Point2<float> point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return detail::Handled(false);
  last_ = point;
  dragging_ = true;
  return detail::Handled(true);
}

ToolAnswer ZoomTool::OnLeftButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) {
  if (!dragging_) return detail::Handled(false);
  dragging_ = false;
  return detail::Handled(true);
}

ToolAnswer ZoomTool::OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  // A non-finite point leaves last_ alone, so the next good move is measured from the last good
  // point.
  if (!dragging_ || !std::isfinite(point.x) || !std::isfinite(point.y)) return detail::Handled(false);
  const float dy = point.y - last_.y;
  last_ = point;
  if (dy == 0.0f) return detail::Handled(false);
  model::Camera& camera = context.view.get().Camera();
  // Shift is read on each move, so the mode can change in mid-drag. A camera without perspective
  // zooms even with Shift held.
  if ((modifiers & kShift) != 0 && camera.IsPerspective()) {
    const double fov = camera.GetFieldOfView();
    if (!std::isfinite(fov)) return detail::Handled(false);
    // A dy of 20 adds 5, turning 45 into 50; the result stays within 1 to 120.
    camera.SetFieldOfView(std::clamp(fov + 0.25 * static_cast<double>(dy), 1.0, 120.0));
    return detail::Handled(true);
  }
  const cgmath::Point3<double> target = camera.GetTarget();
  // The target is its own anchor, so only the eye moves. A dy of 100 gives exp(0.3), about 1.35
  // times the distance.
  return detail::Handled(ZoomCameraAbout(camera, target, static_cast<double>(dy) * 0.003));
}

}  // namespace tools
