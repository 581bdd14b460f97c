// The Circle and Polygon tools: a closed regular polygon around a clicked centre, sized by a
// second click or a typed radius, made as one "Draw circle" or "Draw polygon" step whose loop
// is filled with a face; and the vertices of a regular polygon.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "tools/ContextStamp.h"
#include "tools/DrawingPlane.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

/// The `count` vertices c + r·cos θk·u + r·sin θk·v, θk = k·2π/count, starting at c + r·u and
/// running counter-clockwise about u × v. None for r <= 1e-9 or not finite, for a count below
/// one, for a coordinate that is not finite and when two neighbours (the last and the first
/// included) lie within 1e-9.
[[nodiscard]] std::optional<std::vector<cgmath::Point3<double>>> RegularPolygonPoints(
    const cgmath::Point3<double>& centre, const cgmath::Vector3<double>& u, const cgmath::Vector3<double>& v,
    double radius, int count);

/// One class for both tools; the flag chooses the polygon's behaviour (a side count changed by
/// "+", "-" and a typed "Ns", the first vertex at the pointer). Positions are model (root)
/// coordinates, mapped into the edit context just before the edges are added.
class RadialDrawingTool : public Tool {
 public:
  static constexpr int kCircleSegments = 24;
  static constexpr int kPolygonSides = 6;
  static constexpr int kMinSides = 3;
  static constexpr int kMaxSides = 360;

  explicit RadialDrawingTool(bool polygon);
  ~RadialDrawingTool() override;

  void Deactivate(const ToolContext& context) override;
  /// Only releases the button.
  void Suspend(const ToolContext& context) override;
  /// Resets unless the context stamp still matches.
  void Resume(const ToolContext& context) override;
  /// The outline (coloured by the axis lock), the radius line (coloured by the pointer's axis
  /// inference) and the input point's markers.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// "Sides" for a polygon without centre or with a typed side count, else "Radius".
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  /// Typed text is held.
  [[nodiscard]] bool IsTypingValue() const override;
  /// A radius or (polygon) side count; a circle takes characters only once its centre is set.
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// A click (within 4 pixels of the press) sets the centre or makes the shape. Code 5 for a
  /// failed pick, 6 for a failed model call (the model and the tool then stay as before).
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// "+" and "-" change a polygon's sides, the arrows lock the drawing plane, Enter applies a
  /// side count or makes the shape, Backspace edits the typed text.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;

  /// Replaces the held point, if any, with a fresh empty one and returns it.
  static viewport::InputPoint& ResetInputPoint(std::optional<viewport::InputPoint>& point);

  /// @name State, for the session's display and for tests
  /// @{
  [[nodiscard]] bool IsPolygon() const { return polygon_; }
  [[nodiscard]] int SegmentCount() const { return segmentCount_; }
  [[nodiscard]] bool HasCentre() const { return centre_.has_value(); }
  /// 0 none, 1 red, 2 green, 3 blue.
  [[nodiscard]] std::uint32_t AxisLock() const { return axisLock_; }
  [[nodiscard]] const viewport::InputPoint& CurrentPoint() const { return current_; }
  [[nodiscard]] const std::optional<std::vector<cgmath::Point3<double>>>& TypedPoints() const { return typedPoints_; }
  /// The vertices a click or Enter would make now: the typed ones while typing, else those of
  /// the pointer's radius.
  [[nodiscard]] std::optional<std::vector<cgmath::Point3<double>>> PreviewPoints(const ToolContext& context) const;
  /// @}

 private:
  void Reset(const ToolContext& context);
  [[nodiscard]] std::expected<void, ToolError> UpdateInputPoint(const ToolContext& context,
                                                                cgmath::Point2<float> screen);
  void ApplyTypedRadius(const ToolContext& context);
  [[nodiscard]] std::optional<InputPointReport> CurrentReport() const;
  [[nodiscard]] ToolAnswer MakeShape(const ToolContext& context);
  /// The first vertex's direction and the quarter turn in the plane through the centre.
  [[nodiscard]] DrawingAxes ShapeAxes(const model::InstancePath& path) const;
  [[nodiscard]] ToolResult Handled() const;
  [[nodiscard]] bool IsTyping() const { return !value_.text.empty(); }
  /// A polygon's text ending in 's' or 'S'.
  [[nodiscard]] bool IsTypingSideCount() const { return polygon_ && value_.EndsWithSegmentSuffix(); }

  bool polygon_ = false;
  int segmentCount_ = kCircleSegments;
  cgmath::Point2<float> pressPosition_{};
  cgmath::Point2<float> pointerPosition_{};
  ContextStamp stamp_;
  ValueEntry value_;
  viewport::InputPoint current_;
  std::optional<viewport::InputPoint> centre_;
  DrawingAxes typedAxes_{};
  std::optional<std::vector<cgmath::Point3<double>>> typedPoints_;
  bool buttonHeld_ = false;
  std::uint32_t swallowedCharacter_ = 0;
  std::uint32_t axisLock_ = 0;
};

/// Tool 12: a 24-sided circle whose first vertex lies on the drawing plane's first axis.
class CircleTool final : public RadialDrawingTool {
 public:
  static constexpr ToolId kId = 12;
  CircleTool() : RadialDrawingTool(false) {}
};

/// Tool 19: a regular polygon of 3 to 360 sides (6 at first) whose first vertex is at the
/// pointer.
class PolygonTool final : public RadialDrawingTool {
 public:
  static constexpr ToolId kId = 19;
  PolygonTool() : RadialDrawingTool(true) {}
};

}  // namespace tools
