// The Scale tool: surrounds the selection, or the object clicked when nothing is selected,
// with an oriented box of grips; dragging or clicking a grip scales about the opposite grip or
// the box centre, typed factors, percentages, sizes and per-axis lists set the scale exactly,
// and in copy mode typed counts make scaled copies. Adjustments amend the same undo step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "tools/Tool.h"
#include "tools/TransformTargets.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

/// Tool 13. Grip vectors and factors are in the target frame's axes (red, green, blue); the
/// scale reaches the model in the edit context's coordinates.
class ScaleTool : public Tool {
 public:
  static constexpr ToolId kId = 13;

  enum class State : std::uint32_t { Idle = 0, Scaling = 1, Scaled = 2 };

  using Triple = std::array<double, 3>;

  /// The factors of each copy, in order; invalid when a factor is out of range.
  struct CopyScaleList {
    std::vector<Triple> scales;
    bool valid = false;
  };

  ScaleTool() = default;
  ~ScaleTool() override = default;

  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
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

  /// @name What the tool shows and holds
  /// @{
  [[nodiscard]] State CurrentState() const { return state_; }
  [[nodiscard]] const Triple& Scale() const { return scale_; }
  [[nodiscard]] const std::vector<Triple>& Grips() const { return grips_; }
  [[nodiscard]] int HoveredGrip() const { return hoveredGrip_; }
  [[nodiscard]] const Triple& ActiveGrip() const { return activeGrip_; }
  [[nodiscard]] bool IsUniform() const;
  [[nodiscard]] std::uint64_t CopyCount() const { return copyCount_; }
  [[nodiscard]] bool Divides() const { return divide_; }
  [[nodiscard]] const std::vector<model::DrawingElement>& LastCopies() const { return lastCopies_; }
  [[nodiscard]] const TransformTargets& Targets() const { return targets_; }
  [[nodiscard]] const std::string& Message() const { return message_; }
  /// The factors of copies 1 to `copyCount` from the current scale.
  [[nodiscard]] CopyScaleList CopyScales() const;
  /// The world position of grip `index` of the box as taken, before any scale.
  [[nodiscard]] cgmath::Point3<double> GripPosition(std::size_t index) const;
  /// @}

 private:
  void Reset(viewport::View& view);
  bool RefreshTargets(const ToolContext& context);
  [[nodiscard]] int GripAt(const viewport::View& view, cgmath::Point2<float> q) const;
  void TrackPointer(const ToolContext& context, cgmath::Point2<float> q);
  [[nodiscard]] cgmath::Affine3<double> ScaleTransform(const Triple& s) const;
  void DrawGrip(viewport::View& view, const cgmath::Point3<double>& p, const std::array<float, 4>& colour,
                float size) const;
  bool ApplyTypedValue(const ToolContext& context);
  [[nodiscard]] std::string FormatScale() const;
  ToolAnswer Commit(const ToolContext& context);
  [[nodiscard]] cgmath::Point3<double> Centre() const;
  [[nodiscard]] cgmath::Point3<double> Anchor(const Triple& grip) const;
  [[nodiscard]] bool IsCornerGrip(const Triple& grip) const;
  [[nodiscard]] bool MessageShown() const;

  TransformTargets targets_;
  std::vector<model::DrawingElement> lastCopies_;
  bool copy_ = false;
  std::uint64_t copyCount_ = 1;
  bool divide_ = false;
  std::uint64_t committedCopyCount_ = 1;
  bool committedDivide_ = false;
  std::vector<Triple> grips_;
  Triple activeGrip_{0, 0, 0};
  Triple scale_{1, 1, 1};
  Triple committedScale_{1, 1, 1};
  cgmath::Point2<float> pressPosition_{};
  cgmath::Point2<float> pointerPosition_{};
  viewport::InputPoint inputPoint_;
  int hoveredGrip_ = -1;
  State state_ = State::Idle;
  bool buttonDown_ = false;
  bool pressStartedScale_ = false;
  bool aboutCenter_ = false;
  bool uniformToggle_ = false;
  ValueEntry valueEntry_;
  bool valueValid_ = true;
  std::string message_;
};

}  // namespace tools
