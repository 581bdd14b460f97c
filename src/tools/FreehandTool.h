// The Freehand tool: a dragged stroke sampled on a drawing plane or on the geometry under the
// pointer, written as one "Draw freehand" curve that closes on its start; Ctrl "+"/"-" rebuild
// the last curve with more or fewer segments in the same undo step; and the reduction of a
// stroke to a number of segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/InstancePath.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "viewport/InputPoint.h"

namespace tools {

/// The indices, ascending, of the samples a stroke keeps when reduced to `segments` segments:
/// the first, the last and every `kept` index, then repeatedly the sample farthest from the
/// segment between its kept neighbours (the lowest index among equally far ones) until there
/// are `segments` + 1 or no sample is left between neighbours. Empty for fewer than two
/// samples or no segments; every index when `segments` >= samples − 1.
[[nodiscard]] std::vector<std::size_t> StrokeIndices(std::span<const cgmath::Point3<double>> samples,
                                                     std::span<const std::uint64_t> kept, std::uint64_t segments);

/// The samples of StrokeIndices in order, each within 1e-9 of the one before dropped.
[[nodiscard]] std::vector<cgmath::Point3<double>> SimplifyStroke(std::span<const cgmath::Point3<double>> samples,
                                                                 std::span<const std::uint64_t> kept,
                                                                 std::uint64_t segments);

/// Positions are model (root) coordinates, mapped into the edit context when the curve is added.
class FreehandTool final : public Tool {
 public:
  static constexpr ToolId kId = 14;

  FreehandTool();
  ~FreehandTool() override;

  /// Also Suspend and Cancel: a stroke in progress is dropped.
  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  /// The stroke coloured by its plane's axis, or the last curve's points.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// "Segments".
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  /// True while stroking.
  [[nodiscard]] bool WantsEveryPointerMove() const override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Ctrl (or Super) "+"/"-" after a stroke; the arrows lock the next stroke's plane.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;

  /// @name State, for the session's display and for tests
  /// @{
  [[nodiscard]] bool IsStroking() const { return stroking_; }
  [[nodiscard]] bool IsLastCurveAdjustable() const { return lastCurveAdjustable_; }
  [[nodiscard]] std::uint64_t SegmentCount() const { return segments_; }
  [[nodiscard]] const std::vector<cgmath::Point3<double>>& Samples() const { return samples_; }
  [[nodiscard]] const std::vector<std::uint64_t>& KeptIndices() const { return kept_; }
  [[nodiscard]] const std::vector<cgmath::Point3<double>>& LastCurvePoints() const { return lastCurve_; }
  /// 0 none, else the arrow key that locked it (25 left, 26 right, 27 up).
  [[nodiscard]] std::uint32_t PlaneLock() const { return planeLock_; }
  [[nodiscard]] const cgmath::Vector3<double>& PlaneNormal() const { return planeNormal_; }
  [[nodiscard]] const viewport::InputPoint& CurrentPoint() const { return current_; }
  /// @}

 private:
  void Reset(const ToolContext& context);
  [[nodiscard]] std::expected<void, ToolError> UpdateInputPoint(const ToolContext& context,
                                                                cgmath::Point2<float> screen);
  [[nodiscard]] cgmath::Vector3<double> DrawingPlaneNormal(const model::InstancePath& path) const;
  void AddSample(const ToolContext& context, cgmath::Point2<float> screen, bool final);
  [[nodiscard]] ToolAnswer CommitCurve(const ToolContext& context, bool amend);
  [[nodiscard]] ToolResult Handled() const;

  viewport::InputPoint current_;
  ContextStamp stamp_;
  std::vector<cgmath::Point3<double>> samples_;
  std::vector<cgmath::Point3<double>> lastCurve_;
  std::vector<std::uint64_t> kept_;
  viewport::InputPoint previous_;
  cgmath::Vector3<double> planeNormal_{0, 0, 1};
  cgmath::Point2<float> pointerPosition_{};
  cgmath::Point2<float> lastSamplePosition_{};
  cgmath::Point2<float> strokeStart_{};
  std::uint32_t planeLock_ = 0;
  std::uint64_t segments_ = 0;
  bool stroking_ = false;
  bool lastCurveAdjustable_ = false;
};

}  // namespace tools
