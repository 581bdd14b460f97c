// The Offset tool: draws a copy of a face's border, or of a preselected chain of connected
// coplanar edges, at a distance inside its plane, as one "Offset" step that a typed distance
// amends and a double-click on another face repeats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/PlanarOffset.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "tools/ToolClock.h"
#include "tools/ValueEntry.h"

namespace model {
class Entities;
class ModelOperation;
}  // namespace model

namespace tools {

/// 0 nothing under way, 1 the distance follows the pointer, 2 committed (typed text amends).
enum class OffsetState : std::uint32_t { Face = 0, Distance = 1, Adjust = 2 };

/// Tool 16. Points and directions are world coordinates; distances are metres.
class OffsetTool : public Tool {
 public:
  static constexpr ToolId kId = 16;

  /// What would be offset: one closed contour per face loop (outer first), or one contour
  /// for an edge chain; contour curve identifiers index `curves`.
  struct Target {
    std::vector<model::Contour> contours;
    std::vector<model::Curve> curves;
    cgmath::Vector3<double> normal{};
    bool fromFace = false;
  };

  OffsetTool() = default;
  ~OffsetTool() override;

  /// Resets: the offset under way is abandoned, the last distance forgotten, overlaps off.
  void Deactivate(const ToolContext& context) override;
  /// Forgets the press; the offset under way stays.
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  /// The target in blue, the preview in green and the distance as a dashed line.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  [[nodiscard]] bool IsTypingValue() const override;
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Ends a drag, a second click or a double-click repeat with a commit. Code 6 for a failed
  /// model step.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Code 5 when the view cannot pick.
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Alt toggles overlaps, Backspace edits the typed text, Enter applies it.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;

  /// @name State, for the session's display and for tests
  /// @{
  [[nodiscard]] OffsetState State() const { return state_; }
  [[nodiscard]] const std::optional<Target>& HoverTarget() const { return hoverTarget_; }
  [[nodiscard]] const std::optional<Target>& ActiveTarget() const { return activeTarget_; }
  [[nodiscard]] const std::vector<model::Contour>& Preview() const { return preview_; }
  [[nodiscard]] double Distance() const { return distance_; }
  [[nodiscard]] const cgmath::Vector3<double>& Direction() const { return direction_; }
  [[nodiscard]] bool Overlaps() const { return overlaps_; }
  [[nodiscard]] const std::string& Message() const { return message_; }
  /// @}

 private:
  void Reset(const ToolContext& context);
  [[nodiscard]] bool EnsureValid(const ToolContext& context);
  [[nodiscard]] bool IsTyping() const { return !valueEntry_.text.empty(); }

  // OffsetTargets.cpp
  [[nodiscard]] std::expected<void, ToolError> PickTarget(const ToolContext& context, cgmath::Point2<float> point);
  [[nodiscard]] std::optional<Target> BuildChainTarget(const ToolContext& context);
  [[nodiscard]] std::optional<Target> BuildFaceTarget(const ToolContext& context, const model::Face& face) const;
  [[nodiscard]] std::optional<cgmath::Point3<double>> PointOnOffsetPlane(const ToolContext& context,
                                                                         cgmath::Point2<float> point) const;
  void SetOutwardDirection(const cgmath::Point3<double>& q);

  // OffsetCommit.cpp
  void UpdateDistance(const ToolContext& context, cgmath::Point2<float> point);
  void UpdatePreview();
  [[nodiscard]] ToolAnswer Commit(const ToolContext& context, bool amend);

  static void DrawContours(viewport::View& view, const std::vector<model::Contour>& contours);

  std::optional<Target> hoverTarget_;
  std::optional<Target> activeTarget_;
  cgmath::Point3<double> anchor_{};
  cgmath::Vector3<double> direction_{};
  cgmath::Point2<float> pressPoint_{};
  ToolTime pressTime_{};
  std::vector<model::Contour> preview_;
  ContextStamp stamp_;
  ValueEntry valueEntry_;
  std::string message_;
  double distance_ = 0.0;
  double signFactor_ = 1.0;
  double lastDistance_ = 0.0;
  bool hasLastDistance_ = false;
  OffsetState state_ = OffsetState::Face;
  bool buttonDown_ = false;
  bool secondPress_ = false;
  bool dragged_ = false;
  bool overlaps_ = false;
  bool commitPending_ = false;
};

}  // namespace tools
