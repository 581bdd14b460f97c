// The Text tool: places a leader text on clicked geometry (proposing its coordinates, length or
// area) or a screen text on empty space; characters typed next replace the label's text inside
// the label's own undo step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/TextStyle.h"
#include "model/UnitSettings.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"
#include "viewport/InputPoint.h"

namespace tools {

/// Tool 28. The anchor and the leader are world coordinates; a label is stored in the edit
/// context through the inverse of the transformation recorded at the first click.
class TextTool : public Tool {
 public:
  static constexpr ToolId kId = 28;

  /// The label placed last, open for typing.
  struct OpenLabel {
    cgmath::Point3<double> point{};
    cgmath::Vector3<double> leader{};
    /// A screen text's place as fractions of the view's width and height.
    cgmath::Point2<double> screenPosition{};
    bool screenText = false;
    std::string proposedText;
    /// UTF-8; the label shows it when not empty, else the proposed text.
    std::string typedText;
    /// The revision the label's own creation produced; typing amends only that history entry.
    std::uint64_t revision = 0;
  };

  TextTool() = default;
  ~TextTool() override;

  void Deactivate(const ToolContext& context) override;
  /// Only forgets the press.
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  /// The label being placed as a preview, or an outline around the open label, and the input
  /// point's markers while no label is open.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  /// "Text".
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  [[nodiscard]] ValueBoxState ValueBox() const override;
  /// While a label is open.
  [[nodiscard]] bool IsTypingValue() const override;
  /// A printable character replaces the open label's text with the typed text.
  ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// The first click places the anchor (geometry) or a screen text (empty space); the second
  /// creates the leader text. Code 5 for a failed pick, 6 for a failed model call.
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Backspace removes one typed character, Enter closes the label.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;

  /// @name State, for the session's display and for tests
  /// @{
  [[nodiscard]] bool HasAnchor() const { return anchorPlaced_; }
  [[nodiscard]] const cgmath::Point3<double>& Anchor() const { return anchor_; }
  [[nodiscard]] const cgmath::Vector3<double>& Leader() const { return leader_; }
  [[nodiscard]] const std::string& ProposedText() const { return proposedText_; }
  [[nodiscard]] const std::optional<OpenLabel>& Label() const { return openLabel_; }
  /// @}

  /// The style every label gets: default font, 14 px, dark grey.
  [[nodiscard]] static model::TextStyle LabelStyle();

 private:
  void Reset(const ToolContext& context);
  [[nodiscard]] bool ResetIfStale(const ToolContext& context);
  [[nodiscard]] std::expected<void, ToolError> UpdatePointer(const ToolContext& context, cgmath::Point2<float> screen);
  [[nodiscard]] ToolAnswer Click(const ToolContext& context, cgmath::Point2<float> screen);
  [[nodiscard]] std::string DefaultText() const;
  /// Creates the open label, or with `amend` re-creates it in its own history entry. A failed
  /// creation closes the label; a failed amend keeps it as it was.
  [[nodiscard]] ToolAnswer CommitLabel(const ToolContext& context, bool amend);
  /// The open label's text changed to `text`: re-create it, keeping the old text on failure.
  [[nodiscard]] ToolAnswer Retype(const ToolContext& context, std::string text);
  [[nodiscard]] ToolAnswer Reported() const;

  viewport::InputPoint input_;
  ContextStamp stamp_;
  model::UnitSettings units_{};
  cgmath::Point3<double> anchor_{};
  bool anchorPlaced_ = false;
  std::string proposedText_;
  cgmath::Vector3<double> leader_{};
  std::optional<OpenLabel> openLabel_;
  cgmath::Point2<float> pressPosition_{};
  bool pressed_ = false;
};

}  // namespace tools
