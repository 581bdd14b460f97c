// The Orbit tool: turns the camera about a pivot while the user drags; Shift pans, Ctrl
// rotates freely about the camera's own axes. Also the middle button's temporary tool.
#pragma once

#include <cstdint>
#include <string_view>

#include "cgmath/Point3.h"
#include "tools/Tool.h"

namespace tools {

/// Edits only the view's camera; every answer carries only the handled flag.
class OrbitTool : public Tool {
 public:
  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;

  /// Begins a drag at a finite point; with an edit binding the target first moves onto the
  /// line of sight at the depth of the face or edge under the pointer (6 pixel aperture).
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnMiddleButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Handled only for the button that began the drag, which then ends.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnMiddleButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Orbits (0.25 degree a pixel), pans with Shift or rotates freely with Ctrl; unhandled
  /// without motion or on a degenerate camera, which stays unchanged.
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;

 private:
  ToolAnswer BeginDrag(const ToolContext& context, std::uint32_t button, cgmath::Point2<float> point);
  ToolAnswer EndDrag(std::uint32_t button);
  void CaptureState(const model::Camera& camera);

  cgmath::Point2<float> last_{};
  std::uint32_t button_ = 0;
  bool dragging_ = false;
  double yaw_ = 0.0;
  double pitch_ = 0.0;
  double distance_ = 1.0;
  cgmath::Point3<double> pivot_{};
};

}  // namespace tools
