// The Rectangle tool: draws a rectangle from two clicked corners (or a centre and a corner),
// or from a typed width and depth, as one "Draw rectangle" step that fills the loop with a face.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "tools/ContextStamp.h"
#include "tools/DrawingPlane.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

/// Four corners c0, c1, c2, c3: c1 = c0 + a·u, c2 = c1 + b·v (opposite c0), c3 = c0 + b·v.
using RectangleCorners = std::array<cgmath::Point3<double>, 4>;

/// Tool 5. Positions are model (root) coordinates; the corners are mapped into the edit context
/// just before the edges are added.
class RectangleTool : public Tool {
 public:
  static constexpr ToolId kId = 5;

  RectangleTool() = default;
  ~RectangleTool() override;

  void Deactivate(const ToolContext& context) override;
  /// Only releases the button.
  void Suspend(const ToolContext& context) override;
  /// Resets unless the context stamp still matches.
  void Resume(const ToolContext& context) override;
  /// The outline (axis-coloured when its plane is an axis plane), the square's diagonal, the
  /// plane indicator before the first click and the input point's markers.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// "Width, depth".
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  /// Typed text and a first point.
  [[nodiscard]] bool IsTypingValue() const override;
  /// Characters of a width and depth, once a first point is set.
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// A click (within 4 pixels of the press) sets the first point or makes the rectangle. Code 5
  /// for a failed pick, 6 for a failed model call (the model and the tool then stay as before).
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Ctrl toggles centre mode, the arrow keys lock the drawing plane, Enter makes the rectangle
  /// (or applies a typed size), Backspace edits the typed size.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;
  ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) override;

  /// @name State, for the session's display and for tests
  /// @{
  [[nodiscard]] bool HasFirstPoint() const { return firstPoint_.has_value(); }
  /// A rectangle was just made and a typed size would replace it.
  [[nodiscard]] bool IsMade() const { return madeCorners_.has_value(); }
  [[nodiscard]] bool IsCentreMode() const { return centreMode_; }
  /// 0 none, 1 red, 2 green, 3 blue.
  [[nodiscard]] std::uint32_t AxisLock() const { return axisLock_; }
  [[nodiscard]] const std::optional<RectangleCorners>& MadeCorners() const { return madeCorners_; }
  [[nodiscard]] const viewport::InputPoint& CurrentPoint() const { return current_; }
  /// @}

  /// True when the sides are equal within a relative 1e-6.
  [[nodiscard]] static bool IsSquare(const RectangleCorners& corners);
  /// Upright axes for a pointer off the drawing plane: v is the first of the context's blue, red
  /// and green axes that `d` neither lies along nor runs perpendicular to (within 1e-9), u the
  /// unit part of `d` across it; none when no axis qualifies.
  [[nodiscard]] static std::optional<DrawingAxes> UprightAxes(const cgmath::Vector3<double>& d,
                                                              const model::InstancePath& path);

 private:
  struct OutlineStyle {
    float r, g, b;
    bool aligned;
  };

  void Reset(const ToolContext& context);
  [[nodiscard]] std::expected<void, ToolError> UpdateInputPoint(const ToolContext& context,
                                                                cgmath::Point2<float> screen);
  [[nodiscard]] std::optional<RectangleCorners> PointerCorners(const ToolContext& context) const;
  /// The made corners in the made state, else the pointer's rectangle.
  [[nodiscard]] std::optional<RectangleCorners> ShownCorners(const ToolContext& context) const;
  [[nodiscard]] static OutlineStyle OutlineColor(const cgmath::Vector3<double>& normal,
                                                 const model::InstancePath& path);
  void ApplyTypedSize();
  [[nodiscard]] std::optional<InputPointReport> CurrentReport() const;
  [[nodiscard]] ToolAnswer MakeRectangle(const ToolContext& context);
  [[nodiscard]] ToolResult Handled() const;
  [[nodiscard]] bool IsTyping() const { return !value_.text.empty(); }

  cgmath::Point2<float> pressPosition_{};
  cgmath::Point2<float> pointerPosition_{};
  ContextStamp stamp_;
  ValueEntry value_;
  std::string message_;
  viewport::InputPoint current_;
  std::optional<viewport::InputPoint> firstPoint_;
  DrawingAxes typedAxes_{};
  std::optional<RectangleCorners> typedCorners_;
  std::optional<RectangleCorners> madeCorners_;
  std::optional<DrawingAxes> uprightAxes_;
  std::uint32_t axisLock_ = 0;
  bool buttonHeld_ = false;
  bool centreMode_ = false;
};

}  // namespace tools
