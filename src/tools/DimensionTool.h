// The Dimension tool: places a linear dimension between two clicked points or along a clicked
// edge, pulled away from the measured points by the pointer or by a typed offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/UnitSettings.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

/// Tool 27. Each placement is one model operation "Dimension" adding a linear dimension with
/// an empty text to the active context. States: picking the start, picking the end, and the
/// offset phase (start and end set).
class DimensionTool : public Tool {
 public:
  static constexpr ToolId kId = 27;

  ~DimensionTool() override = default;

  void Deactivate(const ToolContext& context) override;
  /// Releases the button only.
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// "Offset" in the offset phase, else "Length".
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  [[nodiscard]] bool IsTypingValue() const override;
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// The start must be a click; the end may be clicked or be the end of a drag.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// In the offset phase: Backspace edits the typed offset, Enter places at it.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;

  /// @name State, for tests
  /// @{
  [[nodiscard]] const std::optional<cgmath::Point3<double>>& Start() const { return start_; }
  [[nodiscard]] const std::optional<cgmath::Point3<double>>& End() const { return end_; }
  /// From the dimension line towards the pointer (world).
  [[nodiscard]] const cgmath::Vector3<double>& Offset() const { return offset_; }
  [[nodiscard]] bool InOffsetPhase() const { return start_ && end_; }
  /// @}

 private:
  void Reset(const ToolContext& context);
  bool EnsureFresh(const ToolContext& context);
  std::expected<void, ToolError> UpdateInputPoint(const ToolContext& context, cgmath::Point2<float> pointer);
  void UpdateOffset(const ToolContext& context, cgmath::Point2<float> pointer);
  [[nodiscard]] cgmath::Vector3<double> PerpendicularOffset(const cgmath::Vector3<double>& offset) const;
  ToolAnswer Click(const ToolContext& context);
  ToolAnswer PlaceDimension(const ToolContext& context, const cgmath::Vector3<double>& offset);
  [[nodiscard]] ToolAnswer Report() const;

  viewport::InputPoint current_;
  ContextStamp stamp_;
  model::UnitSettings units_{};
  ValueEntry entry_;
  std::optional<cgmath::Point3<double>> start_;
  std::optional<cgmath::Point3<double>> end_;
  viewport::InputPoint startPoint_;
  cgmath::Vector3<double> offset_{};
  cgmath::Point2<float> pressPosition_{};
  bool buttonHeld_ = false;
};

}  // namespace tools
