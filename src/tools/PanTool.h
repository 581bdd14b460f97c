// The Pan tool: moves eye and target together so the scene follows the pointer.
#pragma once

#include <cstdint>
#include <string_view>

#include "cgmath/Point3.h"
#include "tools/Tool.h"

namespace tools {

/// Edits only the view's camera; every answer carries only the handled flag.
class PanTool : public Tool {
 public:
  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;

  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnMiddleButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnMiddleButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// While dragging, one pixel moves the camera by tan(fov/2) × 2 × distance / view height;
  /// unhandled with a view under 1 pixel high or a degenerate camera.
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;

 private:
  cgmath::Point2<float> last_{};
  std::uint32_t button_ = 0;
  bool dragging_ = false;
};

}  // namespace tools
