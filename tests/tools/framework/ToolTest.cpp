// The base tool: what a tool that defines only the required operations answers, its value
// box, and the names of keys and cancel reasons.
#include "tools/Tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewport/View.h"

namespace tools {
namespace {

constexpr cgmath::Point2<float> kPoint{3.0f, 4.0f};

// Overrides no optional operation, so what the tests get from those is the base class's own
// answer.
class MinimalTool : public Tool {
 public:
  // The tests set these two fields; ValueText and IsTypingValue hand them back, and the base
  // ValueBox builds its state from them.
  std::string text;
  bool typing = false;

  void Deactivate(const ToolContext&) override {}
  void Suspend(const ToolContext&) override {}
  void Cancel(const ToolContext&, CancelReason) override {}
  std::string_view StatusText() const override { return "minimal"; }
  ToolGuidance Guidance() const override { return {}; }
  std::string ValueText() const override { return text; }
  bool IsTypingValue() const override { return typing; }
  // The required operations answer handled, so an unhandled answer in the tests can't come from
  // this class.
  ToolAnswer OnLeftButtonDown(const ToolContext&, Modifiers, cgmath::Point2<float>) override { return ToolResult(true); }
  ToolAnswer OnLeftButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) override { return ToolResult(true); }
  ToolAnswer OnPointerMove(const ToolContext&, Modifiers, cgmath::Point2<float>) override { return ToolResult(true); }
};

TEST(Tool, TheOptionalOperationsIgnoreTheirEvents) {
  viewport::View view;
  const ToolContext context{view, std::nullopt};
  MinimalTool tool;
  // Some events carry modifiers, to show that the base answers don't depend on them.
  const std::vector<ToolAnswer> answers = {
      tool.OnMiddleButtonDown(context, kShift, kPoint), tool.OnMiddleButtonUp(context, 0, kPoint),
      tool.OnRightButtonDown(context, kCtrl, kPoint),   tool.OnRightButtonUp(context, 0, kPoint),
      tool.OnWheel(context, 0, 1.0f, kPoint),           tool.OnKeyDown(context, ToolKey::Enter, false, 0),
      tool.OnKeyUp(context, ToolKey::Enter, 0),         tool.OnCharacter(context, 'a')};
  for (const ToolAnswer& answer : answers) {
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->handled);
    EXPECT_FALSE(answer->changeSet.has_value());
    EXPECT_FALSE(answer->inputPoint.has_value());
    // Index 0 is the first alternative of the request, the one a default result holds.
    EXPECT_EQ(answer->request.index(), 0u);
    EXPECT_FALSE(answer->nextTool.has_value());
  }
  EXPECT_TRUE(tool.ShowsCursor(context, kPoint));
  EXPECT_FALSE(tool.ToolAfterCancel(CancelReason::Escape).has_value());
  EXPECT_FALSE(tool.WantsEveryPointerMove() || tool.IsPickingMaterial() || tool.IsHoverRejected() ||
               tool.IsCopyMode());
}

TEST(Tool, TheBaseValueBoxFollowsTheTextAndTyping) {
  struct Case {
    std::string text;
    bool typing;
    std::uint8_t state;
  };
  // An empty text gives state 0 even while typing. With a text the state is 1 when it is just
  // shown and 2 when it is being typed.
  const std::vector<Case> cases = {{"", false, 0}, {"", true, 0}, {"12", false, 1}, {"12", true, 2}};
  for (const Case& c : cases) {
    MinimalTool tool;
    tool.text = c.text;
    tool.typing = c.typing;
    const ValueBoxState box = tool.ValueBox();
    EXPECT_EQ(box.label, "Distance");
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.state, c.state) << "text '" << c.text << "', typing " << c.typing;
    EXPECT_TRUE(box.message.empty());
  }
}

TEST(ToolKeys, KeysAndCancelReasonsNameThemselves) {
  // In the order of the key values, starting at 1 and not at 0: value 21 is names[20], "ctrl", and
  // value 40 is the last, "x". A new key therefore belongs at the end, with the loop's limit
  // raised.
  const std::vector<std::string> names = {
      "+", "-", "escape", "a",     "c",    "e",    "f",    "y",     "h",         "l",
      "m", "o", "p",      "q",     "r",    "s",    "t",    "z",     "space",     "shift",
      "ctrl", "alt", "command", "down", "left", "right", "up", "enter", "backspace", "b",
      "d", "g", "i",      "j",     "k",    "n",    "u",    "v",     "w",         "x"};
  for (std::uint32_t value = 1; value <= 40; ++value) {
    EXPECT_EQ(ToolKeyName(static_cast<ToolKey>(value)), names[value - 1]) << "key " << value;
  }
  // Values on both sides of the range, 0 and 41, must give an empty name and not read past a
  // table.
  EXPECT_EQ(ToolKeyName(ToolKey::None), "");
  EXPECT_EQ(ToolKeyName(static_cast<ToolKey>(41)), "");
  EXPECT_EQ(CancelReasonName(CancelReason::Escape), "escape");
  EXPECT_EQ(CancelReasonName(CancelReason::Reselected), "reselected");
  EXPECT_EQ(CancelReasonName(CancelReason::FocusLost), "focusLost");
  EXPECT_EQ(CancelReasonName(CancelReason::History), "history");
  // The cast makes a value after the last reason, which must give an empty name as well.
  EXPECT_EQ(CancelReasonName(static_cast<CancelReason>(4)), "");
}

}  // namespace
}  // namespace tools
