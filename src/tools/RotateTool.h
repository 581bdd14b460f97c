// The Rotate tool: turns the selection, or the object clicked when nothing is selected, about
// a center and axis that a protractor shows, by a clicked or typed angle or slope; with copy
// mode it rotates copies and takes typed copy arrays. Adjustments amend the same undo step.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Ray.h"
#include "cgmath/Vector3.h"
#include "tools/CopyArray.h"
#include "tools/Tool.h"
#include "tools/TransformTargets.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

/// Tool 11. Points, axes and angles are in world coordinates and degrees (counter-clockwise
/// seen from the axis tip); the rotation reaches the model in the edit context's coordinates.
class RotateTool : public Tool {
 public:
  static constexpr ToolId kId = 11;

  enum class Step : std::uint32_t { Center = 0, Reference = 1, Angle = 2, Adjust = 3 };

  RotateTool() = default;
  ~RotateTool() override = default;

  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] bool IsCopyMode() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  [[nodiscard]] bool IsTypingValue() const override;
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;

  /// @name Driven by the Move tool's rotate grips
  /// @{
  /// A center is placed or a step past the center is under way.
  [[nodiscard]] bool IsEngaged() const;
  /// A rotation was committed and may be adjusted.
  [[nodiscard]] bool IsFinished() const;
  /// Starts a rotation of the selection in the Angle step with the button held, about the line
  /// through `center` along `axis`, measured from `start`; the release commits. False when
  /// the axis is zero or not finite, `start` lies on the axis, or nothing is selected.
  std::expected<bool, ToolError> BeginGripRotation(const ToolContext& context, const cgmath::Point3<double>& center,
                                                   const cgmath::Vector3<double>& axis,
                                                   const cgmath::Point3<double>& start, cgmath::Point2<float> screen);
  /// @}

  /// @name What the tool shows and holds
  /// @{
  [[nodiscard]] Step CurrentStep() const { return state_; }
  [[nodiscard]] double Angle() const { return angle_; }
  [[nodiscard]] const cgmath::Vector3<double>& Axis() const { return axis_; }
  [[nodiscard]] const std::optional<cgmath::Point3<double>>& Center() const { return center_; }
  [[nodiscard]] const std::optional<cgmath::Point3<double>>& CursorPoint() const { return cursorPoint_; }
  [[nodiscard]] const std::optional<cgmath::Vector3<double>>& LockedAxis() const { return lockedAxis_; }
  [[nodiscard]] const CopyArray& AppliedArray() const { return appliedArray_; }
  [[nodiscard]] const std::vector<model::DrawingElement>& LastCopies() const { return lastCopies_; }
  [[nodiscard]] const TransformTargets& Targets() const { return targets_; }
  [[nodiscard]] const std::string& Message() const { return message_; }
  /// The world length that shows as 60 pixels at the protractor; at least 1e-6.
  [[nodiscard]] double ProtractorRadius(const viewport::View& view) const;
  /// @}

 private:
  void Reset(viewport::View& view, bool keepLocks);
  std::expected<void, ToolError> Track(const ToolContext& context, cgmath::Point2<float> screen, Modifiers modifiers);
  std::expected<bool, ToolError> TakeTargets(const ToolContext& context);
  [[nodiscard]] cgmath::Vector3<double> SurfaceOrViewAxis(const viewport::InputPoint& point,
                                                          const ToolContext& context) const;
  bool EvaluateEntry();
  ToolAnswer Commit(const ToolContext& context);
  [[nodiscard]] cgmath::Affine3<double> LocalRotation(double degrees) const;
  [[nodiscard]] ToolAnswer HandledWithReport() const;
  [[nodiscard]] bool MessageShown() const;
  void DrawArrayPreview(viewport::View& view) const;

  Step state_ = Step::Center;
  viewport::InputPoint input_;
  std::vector<model::DrawingElement> lastCopies_;
  std::optional<cgmath::Point3<double>> center_;
  std::optional<cgmath::Point3<double>> cursorPoint_;
  cgmath::Vector3<double> axis_{0, 0, 1};
  cgmath::Vector3<double> referenceDir_{1, 0, 0};
  std::optional<cgmath::Point3<double>> appliedCenter_;
  cgmath::Vector3<double> appliedAxis_{0, 0, 1};
  std::optional<cgmath::Vector3<double>> lockedAxis_;
  std::optional<cgmath::Point3<double>> lockPoint_;
  ToolKey lockKey_ = ToolKey::None;
  cgmath::Point2<float> pressPoint_{};
  cgmath::Point2<float> pointerPoint_{};
  bool buttonHeld_ = false;
  bool gripDrag_ = false;
  bool shiftLock_ = false;
  bool copyMode_ = false;
  bool entryValid_ = true;
  double angle_ = 0.0;
  double appliedAngle_ = 0.0;
  double typingSign_ = 1.0;
  CopyArray copyArray_;
  CopyArray appliedArray_;
  ValueEntry entry_;
  std::string message_;
  TransformTargets targets_;
};

/// The rotation of copy i of `array` about the line through `center` along the unit `axis`:
/// scaling by ScaleAt(i) about the center, then turning by the remainder of Fraction(i)·degrees
/// divided by 360.
[[nodiscard]] cgmath::Affine3<double> RotateCopyTransform(const cgmath::Point3<double>& center,
                                                          const cgmath::Vector3<double>& axis, double degrees,
                                                          const CopyArray& array, std::uint64_t i);

/// The angle (degrees) typed text gives: a decimal of at most 360000 in size, or a rise:run
/// slope as atan2(rise, run); none for anything else.
[[nodiscard]] std::optional<double> ParseRotateAngle(std::string_view text);

}  // namespace tools
