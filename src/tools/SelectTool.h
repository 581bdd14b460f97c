// The Select tool: picks by click, by window (drag right) or by crossing (drag left), with
// Shift, Ctrl and Cmd choosing how the pick combines with the selection; also the view's
// pickable items. A plain click asks the session to navigate contexts.
#pragma once

#include <string_view>

#include "cgmath/Point3.h"
#include "tools/Tool.h"

namespace tools {

/// Edits the binding's selection and the view's selected pickables directly: no model
/// operation, nothing journalled.
class SelectTool : public Tool {
 public:
  static constexpr ToolId kId = 3;
  /// A press becomes a drag once the pointer is strictly farther than this from it.
  static constexpr float kDragThreshold = 4.0f;
  static constexpr float kClickAperture = 6.0f;

  /// Ends a press without selecting and clears the overlay.
  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  /// The drag rectangle: solid for a window, dashed for a crossing.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;

  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// A click picks under the pointer, a drag by the rectangle. Refusals: code 5 with the
  /// pick's message, code 6 with the selection's; either leaves both selections unchanged.
  /// A plain click (no modifiers at press or release) carries a context navigation request.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;

 private:
  void Reset(const ToolContext& context);

  cgmath::Point2<float> press_{};
  cgmath::Point2<float> current_{};
  bool pressed_ = false;
  bool plainPress_ = false;
  bool dragging_ = false;
};

}  // namespace tools
