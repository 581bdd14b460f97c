// The six solid tools (Union, Subtract, Intersect, Trim, Split, Outer Shell): click one solid
// group or component, then another, and the two are combined in one named step; a container
// that is not a solid is refused with the reason on the status line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/Entity.h"
#include "tools/HoverTarget.h"
#include "tools/Tool.h"

namespace tools {

struct ToolDescriptor;

/// The operation index of a solid tool; its tool id is 29 + the index.
enum class SolidOperation : std::uint32_t {
  Union = 0,
  Subtract = 1,
  Intersect = 2,
  Trim = 3,
  Split = 4,
  OuterShell = 5,
};

class SolidTool final : public Tool {
 public:
  static constexpr ToolId kFirstId = 29;

  /// The container under the pointer and, when it is refused, why.
  struct Hover {
    model::DrawingElement entity;
    std::optional<std::string> problem;
  };

  explicit SolidTool(SolidOperation operation) : operation_(operation) {}
  ~SolidTool() override;

  /// The descriptor of operation `index` (0 to 5; larger values give the last): id 29 +
  /// index, its label, not listed, no shortcut, no pictures. The six are made together once.
  [[nodiscard]] static const ToolDescriptor& Descriptor(std::uint32_t index);
  /// "Union" ... "Outer Shell": the label and the step's name.
  [[nodiscard]] static std::string_view OperationName(SolidOperation operation);

  /// Starts from the selection when it is exactly one solid, else clears the selection.
  void Activate(const ToolContext& context) override;
  void Deactivate(const ToolContext& context) override;
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  /// Outlines the hovered solid in blue (not the first pick, which shows as selected).
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  [[nodiscard]] bool IsHoverRejected() const override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// A click (within 4 px of the press) picks the first solid, then combines it with the
  /// second. Code 5 for a failed pick, 6 for a model refusal ("Could not Subtract: ...").
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;

  /// @name State, for tests
  /// @{
  [[nodiscard]] SolidOperation Operation() const { return operation_; }
  [[nodiscard]] const std::optional<model::DrawingElement>& FirstPick() const { return first_; }
  [[nodiscard]] const std::optional<Hover>& Hovered() const { return hover_; }
  /// How many containers were diagnosed (a hover on the same container at the same revision
  /// reuses the last diagnosis).
  [[nodiscard]] std::uint64_t Diagnoses() const { return diagnoses_; }
  /// @}

 private:
  void Reset(const ToolContext& context);
  [[nodiscard]] bool TakeSelectionAsFirst(const ToolContext& context);
  void DropStalePicks(const ToolContext& context);
  [[nodiscard]] std::expected<void, ToolError> UpdateHover(const ToolContext& context, cgmath::Point2<float> point);
  [[nodiscard]] ToolAnswer Combine(const ToolContext& context, const model::DrawingElement& second);
  [[nodiscard]] std::string_view Prompt() const;

  SolidOperation operation_;
  std::optional<model::DrawingElement> first_;
  std::optional<Hover> hover_;
  std::uint64_t diagnosedRevision_ = 0;
  std::optional<model::DrawingElement> diagnosedEntity_;
  std::optional<std::string> diagnosis_;
  cgmath::Point2<float> pressPosition_{};
  bool pressed_ = false;
  std::string statusMessage_;
  std::uint64_t diagnoses_ = 0;
  HoverTargetCache outline_;
};

}  // namespace tools
