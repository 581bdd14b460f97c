// The Paste tool's body: the content follows the pointer as an orange wire preview with the
// inferences of a point picked from the content's reference point, and a click pastes it in one
// step, selects what was pasted and hands over to Select.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/EntitySnapshot.h"
#include "tools/ContextStamp.h"
#include "tools/PasteTool.h"
#include "viewport/InputPoint.h"

namespace tools {

class PlacementTool final : public PasteTool {
 public:
  PlacementTool() = default;
  ~PlacementTool() override;

  void Begin(const ToolContext& context, model::EntitySnapshot content, const cgmath::Affine3<double>& transform,
             cgmath::Point2<float> pointer, PlacementOptions options) override;
  [[nodiscard]] bool HasContent() const override { return content_.has_value(); }

  /// Same as Cancel.
  void Deactivate(const ToolContext& context) override;
  /// A temporary tool takes the buttons: a pending press is dropped, the placement stays.
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// Select, for every reason.
  [[nodiscard]] std::optional<ToolId> ToolAfterCancel(CancelReason reason) const override;
  /// Drops the content; the options and the base transformation stay until the next Begin.
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// After an accepted press: pastes where the pointer is. Code 5 for a failed pick, 6 for a
  /// failed model call (the model stays as it was and the placement is kept).
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Shift locks the current inference, the arrows lock an axis.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;
  /// The pointer is hidden while placing.
  [[nodiscard]] bool ShowsCursor(const ToolContext& context, cgmath::Point2<float> point) const override;

  /// The preview points moved by `offset`, camera-facing runs turned toward the view's camera
  /// at their moved placement.
  [[nodiscard]] std::vector<cgmath::Point3<double>> DisplacedPreview(const viewport::View& view,
                                                                     const cgmath::Vector3<double>& offset) const;

  /// @name State, for tests
  /// @{
  [[nodiscard]] const viewport::InputPoint& ReferencePoint() const { return reference_; }
  [[nodiscard]] const viewport::InputPoint& MovingPoint() const { return moving_; }
  [[nodiscard]] const std::vector<cgmath::Point3<double>>& PreviewPoints() const { return preview_; }
  [[nodiscard]] const std::vector<model::EntitySnapshot::FacingRun>& FacingRuns() const { return facingRuns_; }
  [[nodiscard]] bool IsArmed() const { return armed_; }
  [[nodiscard]] const PlacementOptions& Options() const { return options_; }
  /// @}

 private:
  void Reset(const ToolContext& context);
  /// Not handled, Select next.
  [[nodiscard]] static ToolAnswer HandOver();
  /// False (after a reset) when the stamp is empty or stale.
  [[nodiscard]] bool StillPlacing(const ToolContext& context);
  /// DisplacedPreview written into `points` (resized, its storage kept).
  void Displace(const viewport::View& view, const cgmath::Vector3<double>& offset,
                std::vector<cgmath::Point3<double>>& points) const;

  PlacementOptions options_;
  std::optional<model::EntitySnapshot> content_;
  cgmath::Affine3<double> base_ = cgmath::Affine3<double>::Identity();
  std::vector<cgmath::Point3<double>> preview_;
  std::vector<model::EntitySnapshot::FacingRun> facingRuns_;
  viewport::InputPoint reference_;
  viewport::InputPoint moving_;
  cgmath::Point2<float> lastPointer_{};
  bool armed_ = false;
  bool shiftLock_ = false;
  ContextStamp stamp_;
};

}  // namespace tools
