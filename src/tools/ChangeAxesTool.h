// The Change Axes tool: gives the selected component's definition a new origin and axes by
// three clicks (origin, red direction, green side) while every instance stays where it is.
#pragma once

#include <optional>
#include <string_view>

#include "cgmath/Affine3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "viewport/InputPoint.h"

namespace tools {

struct ToolDescriptor;

/// Tool 22. The third click changes the definition as one "Change component axes" step and
/// asks for the Select tool.
class ChangeAxesTool : public Tool {
 public:
  static constexpr ToolId kId = 22;

  /// Id 22, "Change Axes", not listed: no pictures, no shortcut. Made once, on first use.
  [[nodiscard]] static const ToolDescriptor& Descriptor();

  ChangeAxesTool() = default;
  ~ChangeAxesTool() override;

  void Deactivate(const ToolContext& context) override;
  /// Only releases the button.
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  /// Dashed axis lines from the origin toward the pointer, and the points' markers.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Code 5 for a failed pick, 6 for a failed model call (the clicks so far are kept).
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;

  /// @name State, for tests
  /// @{
  [[nodiscard]] bool HasOrigin() const { return origin_.has_value(); }
  [[nodiscard]] const std::optional<cgmath::Vector3<double>>& RedAxis() const { return redAxis_; }
  /// @}

 private:
  void Reset(const ToolContext& context);
  /// Keeps the gesture while the stamp matches and the selection is still exactly the
  /// instance, placed as at the origin click; else resets and answers false.
  [[nodiscard]] bool EnsureValid(const ToolContext& context);
  [[nodiscard]] std::expected<void, ToolError> UpdateInputPoint(const ToolContext& context,
                                                                cgmath::Point2<float> screen);
  [[nodiscard]] ToolAnswer PickOrigin(const ToolContext& context);
  [[nodiscard]] ToolAnswer PickDirection(const ToolContext& context);
  [[nodiscard]] ToolAnswer Reported() const;

  viewport::InputPoint current_;
  std::optional<viewport::InputPoint> origin_;
  cgmath::Affine3<double> placement_ = cgmath::Affine3<double>::Identity();
  std::optional<model::ComponentInstance> instance_;
  std::optional<cgmath::Vector3<double>> redAxis_;
  cgmath::Point2<float> pressPosition_{};
  bool buttonHeld_ = false;
  ContextStamp stamp_;
};

}  // namespace tools
