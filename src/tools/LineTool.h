// The Line tool: draws chains of straight edges by clicking points or by typing a length
// along the pointer's direction, a point on the drawing axes or an offset from the start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

/// Tool 4. Each edge is one model operation "Draw line", added with face filling on; the end
/// of one edge starts the next, and an edge that ends on the chain's first point ends the
/// chain. Positions are kept in model coordinates and mapped into the edited context only
/// for the model call.
class LineTool : public Tool {
 public:
  static constexpr ToolId kId = 4;

  void Deactivate(const ToolContext& context) override;
  /// Forgets a pending press only: a chain survives a temporary tool.
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// "Length".
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  [[nodiscard]] bool IsTypingValue() const override;
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// A release within 4 pixels of its press places the start point or commits an edge; a
  /// drag places nothing.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Backspace edits the typed text, Enter commits, Shift and the arrows lock the inference.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;

 private:
  void Reset(const ToolContext& context);
  std::expected<void, ToolError> PickInputPoint(const ToolContext& context, cgmath::Point2<float> screen);
  void EvaluateTypedValue(const ToolContext& context);
  [[nodiscard]] std::optional<InputPointReport> CurrentReport() const;
  ToolAnswer CommitSegment(const ToolContext& context);
  [[nodiscard]] ToolAnswer Handled() const;
  [[nodiscard]] bool MessageShown() const;

  cgmath::Point2<float> pressPosition_{};
  cgmath::Point2<float> pointerPosition_{};
  ContextStamp stamp_;
  ValueEntry entry_;
  std::string message_;
  viewport::InputPoint inputPoint_;
  std::optional<viewport::InputPoint> startPoint_;
  std::optional<cgmath::Point3<double>> chainOrigin_;
  cgmath::Vector3<double> typingDirection_{};
  cgmath::Point3<double> typedEnd_{};
  bool typedEndValid_ = false;
  bool pressed_ = false;
  bool shiftLock_ = false;
};

}  // namespace tools
