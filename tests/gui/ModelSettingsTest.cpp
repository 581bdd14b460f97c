// Model Settings' scene times and the Backdrop Color window headless: a refused glide time
// queues nothing, a drag in the picker sends one request at its end, a colour leaves the sky
// for the studio, and "Reset to Default" shows only off the default colour.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <variant>
#include <vector>

#include "gui/ModelSettings.h"
#include "gui/support/GuiHarness.h"
#include "platform/KeyCodes.h"

namespace {

using gui_test::GuiHarness;

using gui_test::Only;

TEST(ModelSettingsTest, AGlideTimeOutOfRangeIsRefusedAndOneInRangeIsSent) {
  GuiHarness harness(gui_test::PanelOnly());
  application::PresentationState state;
  state.sessionEditable = true;
  // Differs from both values typed below, so neither entry can pass as an unchanged value.
  state.sceneTransition.glide_time = 2.0;
  bool open = true;
  gui::RequestList requests;
  harness.extra = [&] { gui::DrawModelSettings(open, state, requests); };
  // The controls are looked up among the items of the last drawn frame, so the panel has to be
  // drawn before the lookup. The second frame gives the new window's layout time to settle.
  harness.Frame();
  harness.Frame();
  const std::vector<gui::RegisteredItem> controls = gui_test::ItemsLabelled("##control");
  ASSERT_GE(controls.size(), 2u);
  // The value controls share one label, so the glide time is found by its place from the end. With
  // three controls the index would be 1. The size check above keeps the unsigned subtraction from
  // wrapping around.
  const gui::RegisteredItem glide = controls[controls.size() - 2];  // the pause time comes last
  // Clears the requests first, so that each result belongs to one typed value. The click uses the
  // position taken before, which holds as long as the panel's layout does not shift, and Enter
  // commits the text.
  const auto typeInto = [&](std::string_view text) {
    requests.clear();
    (void)harness.ClickAt(glide.Centre());
    harness.Type(text);
    (void)harness.Key(platform::key::kEnter);
    harness.Frame();
  };
  typeInto("75");
  EXPECT_TRUE(Only<application::SetSceneTransitionAction>(requests).empty());
  // Sending 7 after the refused 75 also shows that a refusal leaves the control usable and that
  // new text replaces the old.
  typeInto("7");
  const auto sent = Only<application::SetSceneTransitionAction>(requests);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_DOUBLE_EQ(sent[0].transition.glide_time, 7.0);
}

/// The Backdrop Color window drawn alone on an environment of the test's.
struct BackdropRig {
  // The callback touches members declared after the harness. That works because it first runs in
  // the Frame() calls of this body, when all members have been initialised. It also captures this,
  // so the rig must not be copied or moved.
  BackdropRig() {
    harness.extra = [this] { gui::DrawBackdropColor(open, changed, environment, requests); };
    harness.Frame();
    harness.Frame();
  }
  GuiHarness harness{gui_test::PanelOnly()};
  bool open = true;
  bool changed = false;
  // Starts on the sky with the default studio colour, so the reset button is hidden at first and
  // picking a colour has to change the backdrop too.
  drawing::Environment environment{drawing::Backdrop::Sky, gui::kDefaultStudioColor};
  gui::RequestList requests;
};

TEST(BackdropColorTest, ADragSendsOneRequestAtItsEndAndLeavesTheSky) {
  BackdropRig rig;
  EXPECT_TRUE(gui_test::ItemsLabelled("Reset to Default").empty()) << "the colour is the default";
  // The swatch has no label of its own: the unlabelled item whose click opens the picker.
  ImGuiWindow* window = ImGui::FindWindowByName("Backdrop Color");
  ASSERT_NE(window, nullptr);
  // Items above this line lie in the title bar, where a click could act on the window instead of
  // the colour.
  const float belowTitle = window->TitleBarRect().Max.y;
  // Kept as a separate vector because the clicks in the loop draw new frames, and each frame has
  // its own items.
  const std::vector<gui::RegisteredItem> items = gui::LastFrameItems();
  for (const gui::RegisteredItem& item : items) {
    // Once a click has opened the picker, "sv" is found and the remaining items are skipped, so no
    // later click can close it again.
    if (!item.label.empty() || item.min.y < belowTitle || gui::FindItemByLabel("sv")) continue;
    (void)rig.harness.ClickAt(item.Centre());
    rig.harness.Frame();
  }
  const auto picker = gui::FindItemByLabel("sv");
  ASSERT_TRUE(picker);
  // Drops whatever the search for the swatch may have queued, so that what follows counts the drag
  // alone.
  rig.requests.clear();
  const ImVec2 from{picker->min.x + 5, picker->min.y + 5};
  (void)rig.harness.Event(gui_test::MouseEvent(platform::EventType::MouseMove, from.x, from.y));
  // Lets the picker see the pointer over it before the button goes down.
  rig.harness.Frame();
  platform::WindowEvent down = gui_test::MouseEvent(platform::EventType::MouseDown, from.x, from.y);
  (void)rig.harness.Event(down);
  rig.harness.Frame();
  // One frame per move, so a request sent on each change would show up in the check below. The
  // last step, with i at 20, reaches an offset of 60 and 40, the point where the button is
  // released.
  for (int i = 1; i <= 20; ++i) {
    (void)rig.harness.Event(gui_test::MouseEvent(platform::EventType::MouseMove, from.x + 3.0f * i, from.y + 2.0f * i));
    rig.harness.Frame();
  }
  EXPECT_TRUE(rig.requests.empty()) << "nothing is sent while the drag goes on";
  platform::WindowEvent up = gui_test::MouseEvent(platform::EventType::MouseUp, from.x + 60, from.y + 40);
  (void)rig.harness.Event(up);
  rig.harness.Frame();
  // A second frame after the release would show a request that was sent twice.
  rig.harness.Frame();
  const auto sent = Only<application::SetEnvironmentAction>(rig.requests);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].backdrop, static_cast<std::uint32_t>(drawing::Backdrop::Studio));
  EXPECT_FALSE(rig.environment.studio_color == gui::kDefaultStudioColor);
  // The window edits the environment in place during the drag, and the request has to carry the
  // final colour.
  EXPECT_EQ(sent[0].red, rig.environment.studio_color.red);
  EXPECT_EQ(sent[0].green, rig.environment.studio_color.green);
  EXPECT_EQ(sent[0].blue, rig.environment.studio_color.blue);
}

TEST(BackdropColorTest, ResetToDefaultShowsOffTheDefaultAndRestoresIt) {
  BackdropRig rig;
  // Plain is neither the sky nor the studio, so the test can tell that a reset keeps the backdrop,
  // unlike a colour picked while the sky is on.
  rig.environment = {drawing::Backdrop::Plain, {10, 20, 30}};
  rig.harness.Frame();
  ASSERT_FALSE(gui_test::ItemsLabelled("Reset to Default").empty());
  rig.requests.clear();
  (void)rig.harness.Click("Reset to Default");
  rig.harness.Frame();
  EXPECT_TRUE(rig.environment.studio_color == gui::kDefaultStudioColor);
  const auto sent = Only<application::SetEnvironmentAction>(rig.requests);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].backdrop, static_cast<std::uint32_t>(drawing::Backdrop::Plain));
  EXPECT_EQ(sent[0].red, gui::kDefaultStudioColor.red);
  // The last frame was drawn after the colour had returned to the default, so the button has to be
  // gone from it.
  EXPECT_TRUE(gui_test::ItemsLabelled("Reset to Default").empty());
}

}  // namespace
