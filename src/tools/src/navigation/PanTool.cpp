/*
 * Slides the camera sideways and up or down while the left or middle button is held. A press
 * records the position and the button, each move pans by the step since the stored position, and
 * the release of that same button ends the drag. The distance and frame are taken from the live
 * camera on each move, so nothing about the camera is kept between steps.
 */
#include "tools/PanTool.h"

#include <cmath>

#include "tools/src/navigation/CameraMoves.h"
#include "tools/src/navigation/NavigationDrag.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr KeyHint kPanHints[] = {{"SHIFT", "MIDDLE MOUSE", "", "Temporary pan"}};

}  // namespace

void PanTool::Deactivate(const ToolContext&) { dragging_ = false; }
void PanTool::Suspend(const ToolContext&) { dragging_ = false; }
void PanTool::Cancel(const ToolContext&, CancelReason) { dragging_ = false; }

std::string_view PanTool::StatusText() const {
  return dragging_ ? "Drag to pan the view; release to finish."
                   : "Drag to pan the view. Shift+middle mouse temporarily pans from another tool.";
}

ToolGuidance PanTool::Guidance() const {
  ToolGuidance guidance;
  // The hint for panning from another tool appears only while no drag is running.
  if (dragging_) {
    guidance.prompt = "Drag to pan; release to finish.";
  } else {
    guidance.prompt = "Drag to pan.";
    guidance.keyHints = kPanHints;
  }
  return guidance;
}

ToolAnswer PanTool::OnLeftButtonDown(const ToolContext&, Modifiers, cgmath::Point2<float> point) {
  // The position is stored unchecked; a non-finite one is caught by the first move.
  last_ = point;
  button_ = detail::kLeftButton;
  dragging_ = true;
  return detail::Handled(true);
}

ToolAnswer PanTool::OnMiddleButtonDown(const ToolContext&, Modifiers, cgmath::Point2<float> point) {
  last_ = point;
  button_ = detail::kMiddleButton;
  dragging_ = true;
  return detail::Handled(true);
}

ToolAnswer PanTool::OnLeftButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) {
  return detail::Handled(detail::EndNavigationDrag(dragging_, button_, detail::kLeftButton));
}

ToolAnswer PanTool::OnMiddleButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) {
  return detail::Handled(detail::EndNavigationDrag(dragging_, button_, detail::kMiddleButton));
}

ToolAnswer PanTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  // Without a drag or a view height the next move still measures from the last step.
  if (!dragging_) return detail::Handled(false);
  const std::int32_t height = context.view.get().Size().height;
  if (height < 1) return detail::Handled(false);
  const float dx = point.x - last_.x;
  const float dy = point.y - last_.y;
  // Testing the differences covers both positions. After a press at NaN, the first finite move
  // still yields NaN and only resets the start; the one after it pans.
  if (!std::isfinite(dx) || !std::isfinite(dy)) {
    // A non-finite position would carry the camera to NaN; measure the next move from here.
    last_ = point;
    return detail::Handled(false);
  }
  model::Camera& camera = context.view.get().Camera();
  const double distance = cgmath::Length(camera.GetEye() - camera.GetTarget());
  const std::optional<detail::CameraFrame> frame = detail::MakeCameraFrame(camera);
  // With eye and target together, or up along the line of sight, there is no plane to pan in. The
  // step is discarded, so the view does not jump once a frame can be built again.
  if (!(distance > 1e-9) || !frame) {
    last_ = point;
    return detail::Handled(false);
  }
  detail::PanCamera(camera, *frame, dx, dy, distance, static_cast<double>(height));
  last_ = point;
  return detail::Handled(true);
}

}  // namespace tools
