// When the interface next changes without input: frames while input settles and while a
// button is held, and otherwise only at the hover delay of a tooltip and the caret's blink,
// so that running frames at those times alone still shows the tooltip and blinks the caret.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include <gtest/gtest.h>

#include "gui/Gui.h"
#include "support/GuiHarness.h"

namespace {

using gui_test::GuiHarness;
using gui_test::MouseEvent;
using platform::EventType;

/// A window at the top left with a button that has a tooltip and a text field.
void DrawWidgets() {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({400, 200});
  ImGui::Begin("Widgets", nullptr, ImGuiWindowFlags_NoDecoration);
  ImGui::SetCursorPos({20, 20});
  ImGui::Button("Tipped", {100, 30});
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) ImGui::SetTooltip("The tip");
  ImGui::SetCursorPos({20, 100});
  ImGui::SetNextItemWidth(200);
  char buffer[64] = {};
  ImGui::InputText("##field", buffer, sizeof buffer);
  ImGui::End();
}

bool TooltipShown() {
  const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  return tooltip != nullptr && tooltip->Active;
}

class GuiPacingTest : public ::testing::Test {
 protected:
  GuiPacingTest() { harness_.extra = DrawWidgets; }
  void Move(float x, float y) { (void)harness_.Event(MouseEvent(EventType::MouseMove, x, y)); }
  double Due() const { return harness_.gui.SecondsUntilChange(); }
  /// Frames until the interface asks for none at once; false when it keeps asking.
  bool Settle() {
    for (int i = 0; i < 10; ++i) {
      harness_.Frame();
      if (Due() > 0) return true;
    }
    return false;
  }

  GuiHarness harness_{gui_test::PanelOnly()};
};

TEST_F(GuiPacingTest, InputSettlesOverAFewFramesAndAHeldButtonKeepsThemComing) {
  Move(300, 180);  // the window's empty corner: no tooltip, no field
  harness_.Frame();
  EXPECT_EQ(Due(), 0) << "the frame after input";
  ASSERT_TRUE(Settle());
  // Held outside every window, where no item becomes active.
  Move(700, 500);
  ASSERT_TRUE(Settle());
  (void)harness_.Event(MouseEvent(EventType::MouseDown, 700, 500));
  for (int i = 0; i < 6; ++i) {
    harness_.Frame();
    EXPECT_EQ(Due(), 0) << "frame " << i << " with the button held";
  }
  (void)harness_.Event(MouseEvent(EventType::MouseUp, 700, 500));
  EXPECT_TRUE(Settle()) << "the released button still asks for frames";
  // Resting over nothing with a hover delay: only the pointer's own rest and ImGui's layout
  // save may come due, never a frame at once.
  EXPECT_GT(Due(), 0);
}

TEST_F(GuiPacingTest, FramesAtTheDueTimesAloneShowTheTooltip) {
  Move(70, 35);
  ASSERT_TRUE(Settle());
  ASSERT_FALSE(TooltipShown());
  double waited = 0;
  for (int i = 0; i < 6 && !TooltipShown(); ++i) {
    const double due = Due();
    ASSERT_TRUE(std::isfinite(due)) << "no frame is due while the tooltip waits";
    ASSERT_GT(due, 0);
    waited += due;
    harness_.Frame({}, due);
  }
  EXPECT_TRUE(TooltipShown());
  EXPECT_LE(waited, 0.45) << "the tooltip's delay is 0.4 s";
}

TEST_F(GuiPacingTest, TheCaretOfTheActiveFieldIsDueAtEachBlink) {
  Move(120, 110);
  harness_.Frame();
  (void)harness_.Event(MouseEvent(EventType::MouseDown, 120, 110));
  harness_.Frame();
  (void)harness_.Event(MouseEvent(EventType::MouseUp, 120, 110));
  harness_.Frame();
  ASSERT_TRUE(Settle());
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_NE(g.ActiveId, 0u);
  ASSERT_EQ(g.InputTextState.ID, g.ActiveId) << "the field did not take the keys";
  // Frames only at the due times (the pointer's rest comes due too) blink the caret: shown
  // for 0.8 s, hidden for 0.4 s, and never more than a blink apart.
  const auto shown = [&] {
    const float anim = g.InputTextState.CursorAnim;
    return anim <= 0.0f || std::fmod(anim, 1.2f) <= 0.8f;
  };
  int blinks = 0;
  double waited = 0;
  for (int i = 0; i < 12 && blinks < 4; ++i) {
    const bool before = shown();
    const double due = Due();
    ASSERT_GT(due, 0);
    ASSERT_LE(due, 1.21);
    waited += due;
    harness_.Frame({}, due);
    if (shown() != before) ++blinks;
  }
  EXPECT_EQ(blinks, 4);
  EXPECT_LE(waited, 0.3 + 0.8 + 0.4 + 0.8 + 0.4 + 0.1) << "the caret's first blinks: its rest after input, then 0.8 s and 0.4 s";
}

}  // namespace
