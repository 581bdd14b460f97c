/*
 * Drives the camera from a left or middle button drag: orbit by default, pan with Shift, free
 * rotation with Ctrl. A press may first move the camera's target to the depth of the picked point,
 * which makes that depth the pivot. Each pointer move then measures the step from the last
 * position, reads the state and frame from the live camera, and applies one of the shared camera
 * moves. The drag lasts until the button that began it is released, or until the tool is
 * deactivated, suspended or cancelled.
 */
#include "tools/OrbitTool.h"

#include <cmath>

#include "tools/src/navigation/CameraMoves.h"
#include "tools/src/navigation/NavigationDrag.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr KeyHint kOrbitHints[] = {{"SHIFT", "", "", "Pan"}, {"CTRL", "", "", "Rotate freely"}};

}  // namespace

void OrbitTool::Deactivate(const ToolContext&) { dragging_ = false; }
void OrbitTool::Suspend(const ToolContext&) { dragging_ = false; }
// Cancelling only stops the drag; the camera keeps the place it has reached.
void OrbitTool::Cancel(const ToolContext&, CancelReason) { dragging_ = false; }

std::string_view OrbitTool::StatusText() const { return "Drag to orbit. Hold Shift to pan or Ctrl to rotate freely."; }

ToolGuidance OrbitTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = "Drag to orbit.";
  guidance.keyHints = kOrbitHints;
  return guidance;
}

ToolAnswer OrbitTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  return BeginDrag(context, detail::kLeftButton, point);
}

ToolAnswer OrbitTool::OnMiddleButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  return BeginDrag(context, detail::kMiddleButton, point);
}

ToolAnswer OrbitTool::OnLeftButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) {
  return detail::Handled(detail::EndNavigationDrag(dragging_, button_, detail::kLeftButton));
}

ToolAnswer OrbitTool::OnMiddleButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) {
  return detail::Handled(detail::EndNavigationDrag(dragging_, button_, detail::kMiddleButton));
}

ToolAnswer OrbitTool::BeginDrag(const ToolContext& context, std::uint32_t button, cgmath::Point2<float> point) {
  // Refused before anything is stored, so a drag always starts from a finite position.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return detail::Handled(false);
  model::Camera& camera = context.view.get().Camera();
  if (context.binding) {
    // Orbit about the picked point's depth on the current line of sight.
    viewport::PickHelper helper = context.view.get().MakePickHelper(context.binding->editPath.get());
    const auto picked = helper.PickPoint(point, 6.0f);
    if (picked && *picked > 0) {
      const std::optional<double> depth = helper.HitDepth(0);
      const cgmath::Vector3<double> toTarget = camera.GetTarget() - camera.GetEye();
      const double lengthSquared = cgmath::LengthSquared(toTarget);
      // Unless the depth is finite and positive and the line of sight has a length, the present
      // target stays the pivot.
      if (depth && std::isfinite(*depth) && *depth > 1e-9 && lengthSquared > 1e-18) {
        const cgmath::Vector3<double> forward = toTarget / std::sqrt(lengthSquared);
        // Sliding the target along the line of sight leaves the eye and viewing direction alone.
        // With the target 10 units ahead and a hit at depth 4, the pivot ends up 4 units ahead.
        camera.SetTarget(camera.GetEye() + forward * *depth);
      }
    }
  }
  CaptureState(camera);
  last_ = point;
  // Pressing the other button during a drag restarts it here, and from then on only that button's
  // release ends it.
  button_ = button;
  dragging_ = true;
  return detail::Handled(true);
}

ToolAnswer OrbitTool::OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !dragging_) return detail::Handled(false);
  const float dx = point.x - last_.x;
  const float dy = point.y - last_.y;
  // Stored before the checks below, so a step that cannot be applied is dropped instead of being
  // added to the next one.
  last_ = point;
  if (dx == 0.0f && dy == 0.0f) return detail::Handled(false);
  model::Camera& camera = context.view.get().Camera();
  // Picks up changes made to the camera since the last step; the pivot is thus its current target.
  CaptureState(camera);
  const std::optional<detail::CameraFrame> frame = detail::MakeCameraFrame(camera);
  if (!frame) return detail::Handled(false);
  const detail::OrbitState state{yaw_, pitch_, distance_, pivot_};
  // Modifiers are read on each move, so the mode can change in mid-drag. Shift wins when both keys
  // are held.
  if ((modifiers & kShift) != 0) {
    const std::int32_t height = context.view.get().Size().height;
    if (height < 1) return detail::Handled(false);
    detail::PanCamera(camera, *frame, dx, dy, distance_, static_cast<double>(height));
  } else if ((modifiers & kCtrl) != 0) {
    detail::RotateCameraFreely(camera, state, *frame, dx, dy);
  } else {
    detail::OrbitCameraTurntable(camera, state, *frame, dx, dy);
  }
  CaptureState(camera);
  return detail::Handled(true);
}

void OrbitTool::CaptureState(const model::Camera& camera) {
  const detail::OrbitState state = detail::CaptureOrbitState(camera);
  yaw_ = state.yaw;
  pitch_ = state.pitch;
  distance_ = state.distance;
  pivot_ = state.pivot;
}

}  // namespace tools
