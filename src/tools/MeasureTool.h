// The Measure tool: shows the distance between two clicked points and places guides, a guide
// point from a point feature or a parallel guide line from an edge or guide line, at the
// measured or typed offset; a length typed right after moves the guide in the same step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/UnitSettings.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "tools/ToolClock.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

/// Where a guide goes: `origin + direction × distance`, running along `lineDirection` (zero
/// for a guide point). World coordinates; the distance may be negative.
struct GuidePlacement {
  cgmath::Point3<double> origin{};
  cgmath::Vector3<double> direction{};
  cgmath::Vector3<double> lineDirection{};
  double distance = 0.0;
};

/// Tool 9. Each guide is one model operation "Add guide"; Ctrl switches guide creation off
/// and on, and with guides off the second click holds the measured distance.
class MeasureTool : public Tool {
 public:
  static constexpr ToolId kId = 9;

  ~MeasureTool() override = default;

  void Deactivate(const ToolContext& context) override;
  /// Releases the button only: the measurement survives a temporary tool.
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// "Guide offset" while a guide can be placed or was just placed, else "Distance".
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  [[nodiscard]] bool IsTypingValue() const override;
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// A click or the end of a drag from the start finishes: a guide, or the held distance.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Ctrl toggles guides; Backspace edits the typed text; Enter places or moves the guide.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;

  /// @name State, for the status area and tests
  /// @{
  [[nodiscard]] bool GuidesOn() const { return guidesOn_; }
  [[nodiscard]] bool HasStartPoint() const { return startPoint_.has_value(); }
  [[nodiscard]] bool IsHeld() const { return held_; }
  [[nodiscard]] bool GuidePlaced() const { return guidePlaced_; }
  [[nodiscard]] const GuidePlacement& LastGuide() const { return lastGuide_; }
  /// @}

 private:
  void Reset(const ToolContext& context);
  std::expected<void, ToolError> UpdateInputPoint(const ToolContext& context, cgmath::Point2<float> pointer);
  void UpdateTooltip(const ToolContext& context);
  [[nodiscard]] bool IsGuideable() const;
  [[nodiscard]] std::optional<GuidePlacement> ComputeGuidePlacement() const;
  [[nodiscard]] std::optional<cgmath::Vector3<double>> FallbackOffsetDirection(
      const cgmath::Vector3<double>& line) const;
  [[nodiscard]] std::optional<GuidePlacement> TypedGuidePlacement() const;
  ToolAnswer Finish(const ToolContext& context, bool doubleClick);
  ToolAnswer PlaceGuide(const ToolContext& context, const GuidePlacement& guide, bool amend);
  [[nodiscard]] ToolAnswer Report() const;

  viewport::InputPoint current_;
  std::optional<viewport::InputPoint> startPoint_;
  ContextStamp stamp_;
  model::UnitSettings units_{};
  ValueEntry entry_;
  std::optional<model::Edge> startEdge_;
  std::optional<cgmath::Vector3<double>> startLineDirection_;
  GuidePlacement lastGuide_{};
  bool guidePlaced_ = false;
  bool startIsPoint_ = false;
  bool pressStartedMeasurement_ = false;
  cgmath::Point2<float> pressPosition_{};
  cgmath::Point2<float> startPressPosition_{};
  ToolTime startPressTime_{};
  bool buttonHeld_ = false;
  bool held_ = false;
  bool guidesOn_ = true;
};

}  // namespace tools
