// The Flip tool: mirrors the selection, or the object clicked when nothing is selected, across
// one of three planes through its box centre, or across a plane taken from a hovered face; a
// click mirrors at once, a drag slides the plane first, an arrow key mirrors across that axis'
// plane. Copy mode makes a mirrored copy instead. Every flip is its own undo step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "tools/Tool.h"
#include "tools/TransformTargets.h"
#include "viewport/InputPoint.h"

namespace tools {

/// Tool 20. Planes and points are in world coordinates; the mirror reaches the model in the
/// edit context's coordinates.
class FlipTool : public Tool {
 public:
  static constexpr ToolId kId = 20;

  /// Across the red (0), green (1) or blue (2) frame axis, or the hovered face's plane (3).
  static constexpr std::int32_t kNoPlane = -1;
  static constexpr std::int32_t kFacePlane = 3;

  FlipTool() = default;
  ~FlipTool() override = default;

  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  [[nodiscard]] bool IsCopyMode() const override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;

  /// @name What the tool shows and holds
  /// @{
  [[nodiscard]] std::int32_t ActivePlane() const { return activePlane_; }
  [[nodiscard]] const cgmath::Point3<double>& PlaneOrigin() const { return planeOrigin_; }
  [[nodiscard]] const cgmath::Vector3<double>& PlaneNormal() const { return planeNormal_; }
  [[nodiscard]] bool IsDragging() const { return dragging_; }
  [[nodiscard]] bool UsesModelAxes() const { return modelAxes_; }
  [[nodiscard]] const TransformTargets& Targets() const { return targets_; }
  /// Why the copies could not be selected after a mirror copy; empty otherwise.
  [[nodiscard]] const std::string& Message() const { return message_; }
  /// The world corners of plane `index` (0 to 3), in order around the rectangle.
  [[nodiscard]] std::array<cgmath::Point3<double>, 4> PlaneCorners(std::int32_t index) const;
  /// The reflection across the active plane, in world coordinates.
  [[nodiscard]] cgmath::Affine3<double> MirrorTransform() const;
  /// @}

 private:
  void Reset(viewport::View& view);
  bool EnsureTargets(const ToolContext& context);
  void SetActivePlane(std::int32_t axis);
  void UpdatePlane(const ToolContext& context, cgmath::Point2<float> point);
  [[nodiscard]] std::optional<double> AxisParameterAt(const viewport::View& view, cgmath::Point2<float> point,
                                                      const cgmath::Point3<double>& anchor,
                                                      const cgmath::Vector3<double>& axis) const;
  ToolAnswer Commit(const ToolContext& context);

  TransformTargets targets_;
  cgmath::Point3<double> planeOrigin_{};
  cgmath::Point3<double> dragStartOrigin_{};
  cgmath::Point3<double> dragAnchor_{};
  cgmath::Vector3<double> planeNormal_{0, 0, 1};
  cgmath::Point2<float> pressPoint_{};
  double pressParameter_ = 0.0;
  std::int32_t activePlane_ = kNoPlane;
  bool dragging_ = false;
  bool copy_ = false;
  bool modelAxes_ = false;
  viewport::InputPoint inputPoint_;
  std::string message_;
};

}  // namespace tools
