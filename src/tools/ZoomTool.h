// Zooming the camera: the Zoom tool's vertical drag (Shift changes the field of view) and
// the wheel zoom about the model point under the pointer, both scaling about an anchor.
#pragma once

#include <string_view>

#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "tools/Tool.h"

namespace tools {

/// Scales eye and target about `anchor` by e^`logFactor`, the factor clamped so that the
/// eye-to-target distance ends between 1e-6 and 1e12. False, with the camera unchanged, when
/// the eye, target, anchor or factor is not finite, the eye lies on the target or a result
/// is not finite. Up, projection and field of view are kept.
[[nodiscard]] bool ZoomCameraAbout(model::Camera& camera, const cgmath::Point3<double>& anchor, double logFactor);

/// The wheel zoom of every tool: a step of +1 divides the distances to the model point under
/// `point` (picked with a 6 pixel aperture when the context has an edit binding, else on the
/// plane through the target) by 1.2, −1 multiplies them. Handled when the camera changed;
/// a zero or non-finite delta or point is not handled and picks nothing. Code 5 with the
/// view's message when it has no pick ray, "camera direction is invalid" or "pick ray is
/// parallel to the zoom anchor plane"; the camera then stays unchanged.
[[nodiscard]] ToolAnswer WheelZoom(const ToolContext& context, cgmath::Point2<float> point, float delta);

/// Zooms about the target while the user drags vertically (e^(0.003 × dy)); with Shift held
/// on a perspective camera it changes the field of view by 0.25 degree a pixel, within
/// [1, 120]. Never answers an error.
class ZoomTool : public Tool {
 public:
  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;

  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;

 private:
  cgmath::Point2<float> last_{};
  bool dragging_ = false;
};

}  // namespace tools
