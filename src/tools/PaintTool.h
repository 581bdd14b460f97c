// The Paint tool: paints the face or the group or component instance under a click with the
// current paint, and picks the paint from a surface (Alt-click, or every click in the
// material picker).
#pragma once

#include <string_view>

#include "tools/PaintSource.h"
#include "tools/Tool.h"

namespace tools {

/// One class for tool 17 (Paint) and tool 23 (Pick material, `pickerOnly`). A paint click is
/// one model operation "Paint"; a pick answers a `PaintPickRequest` and changes nothing.
class PaintTool : public Tool {
 public:
  /// `source` is the session's paint settings, not owned and not null (checked); it must
  /// outlive the tool.
  PaintTool(const PaintSource* source, bool pickerOnly);

  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// The picker, or Alt held.
  [[nodiscard]] bool IsPickingMaterial() const override;
  /// Escape in the picker returns to Paint (17).
  [[nodiscard]] std::optional<ToolId> ToolAfterCancel(CancelReason reason) const override;

  /// Remembers the press; whether the click picks is decided here (picker or Alt).
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// A release within 4 pixels of the press paints or picks at the release point. Code 5
  /// with the pick's message, code 6 with a failed model operation's.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Handled only for the Alt key, whose state they track.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;

 private:
  void Reset();

  const PaintSource* source_ = nullptr;
  bool pickerOnly_ = false;
  cgmath::Point2<float> pressPoint_{};
  bool pressed_ = false;
  bool altHeld_ = false;
  bool pickOnRelease_ = false;
};

}  // namespace tools
