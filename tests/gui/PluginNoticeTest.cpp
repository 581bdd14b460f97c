// The plugin notice over the view on ImGui's own clock: shown from the frame its count
// changes, opaque until 3.5 s, fading to nothing at 4 s; wrapped at the view's width less 48
// up to 560; centred 24 px above the view's bottom; drawn on the foreground in theme colours.
#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>
#include <string>

#include "gui/PluginNotice.h"
#include "gui/Theme.h"
#include "gui/support/GuiHarness.h"

namespace {

struct NoticeRig {
  NoticeRig() {
    harness.extra = [this] {
      box = notice.Draw(state, left, top, right, bottom);
      if (box) {
        const ImDrawList& list = *ImGui::GetForegroundDrawList();
        fill = ThemeFillDrawn(list, gui::ThemeColorU32(2, box->opacity));
      }
    };
  }

  static bool ThemeFillDrawn(const ImDrawList& list, ImU32 colour) {
    for (const ImDrawVert& vertex : list.VtxBuffer) {
      if (vertex.col == colour) return true;
    }
    return false;
  }

  std::optional<gui::PluginNoticeBox> Frame(double seconds = 1.0 / 60.0) {
    harness.Frame({}, seconds);
    return box;
  }

  gui_test::GuiHarness harness;
  gui::PluginNotice notice;
  application::PresentationState state;
  float left = 100, top = 50, right = 1100, bottom = 650;
  std::optional<gui::PluginNoticeBox> box;
  bool fill = false;
};

TEST(PluginNoticeTest, NothingWithoutANoticeTaken) {
  NoticeRig rig;
  rig.state.pluginNotice = "Left over";
  EXPECT_FALSE(rig.Frame().has_value());
  rig.state.pluginNoticeCount = 1;
  rig.state.pluginNotice.clear();
  EXPECT_FALSE(rig.Frame().has_value());
}

TEST(PluginNoticeTest, ShowsForFourSecondsFadingInTheLastHalf) {
  NoticeRig rig;
  rig.Frame(0.25);  // times stay exact binary fractions
  rig.state.pluginNotice = "Box: its tool drew more than 8 MiB";
  rig.state.pluginNoticeCount = 1;
  const auto first = rig.Frame(0.25);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->opacity, 1.0f);
  EXPECT_TRUE(rig.fill);

  struct Step {
    double advance;  // seconds since the previous frame
    std::optional<float> opacity;
  };
  // Shown at t = 0; frames at 3.0, 3.75, 3.99 and 4.01.
  for (const Step& step : {Step{3.0, 1.0f}, Step{0.75, 0.5f}, Step{0.24, 0.02f}, Step{0.02, std::nullopt}}) {
    const auto drawn = rig.Frame(step.advance);
    ASSERT_EQ(drawn.has_value(), step.opacity.has_value());
    if (drawn) {
      EXPECT_NEAR(drawn->opacity, *step.opacity, 1e-5);
      EXPECT_TRUE(rig.fill);
    }
  }
  // A new notice, even with the same text, shows again for four seconds.
  rig.state.pluginNoticeCount = 2;
  EXPECT_TRUE(rig.Frame().has_value());
  EXPECT_TRUE(rig.Frame(3.9).has_value());
  EXPECT_FALSE(rig.Frame(0.2).has_value());
}

TEST(PluginNoticeTest, TwoNoticesInOneFrameShowTheLaterFromThatFrame) {
  NoticeRig rig;
  rig.state.pluginNotice = "First";
  rig.state.pluginNoticeCount = 1;
  rig.Frame();
  rig.Frame(3.0);
  rig.state.pluginNotice = "Third";
  rig.state.pluginNoticeCount = 3;
  const auto drawn = rig.Frame(0.5);
  ASSERT_TRUE(drawn.has_value());
  EXPECT_EQ(drawn->opacity, 1.0f);
  EXPECT_TRUE(rig.Frame(3.5).has_value());
}

TEST(PluginNoticeTest, WrapsAtTheViewsWidthLess48UpTo560AndSitsCentredAboveTheBottom) {
  struct Case {
    float width;
    std::optional<float> wrap;
  };
  for (const Case& c : {Case{1000, 560.0f}, Case{300, 252.0f}, Case{48, std::nullopt}, Case{20, std::nullopt}}) {
    SCOPED_TRACE(c.width);
    NoticeRig rig;
    rig.right = rig.left + c.width;
    rig.state.pluginNotice = std::string(40, 'w') + " " + std::string(40, 'w') + " plugin notice";
    rig.state.pluginNoticeCount = 1;
    const auto drawn = rig.Frame();
    ASSERT_EQ(drawn.has_value(), c.wrap.has_value());
    if (!drawn) continue;
    EXPECT_EQ(drawn->wrapWidth, *c.wrap);
    const ImVec2 text = ImGui::CalcTextSize(rig.state.pluginNotice.c_str(), nullptr, false, *c.wrap);
    EXPECT_FLOAT_EQ(drawn->max.x - drawn->min.x, text.x + 36);
    EXPECT_FLOAT_EQ(drawn->max.y - drawn->min.y, text.y + 24);
    EXPECT_FLOAT_EQ(drawn->max.y, rig.bottom - 24);
    EXPECT_FLOAT_EQ((drawn->min.x + drawn->max.x) / 2, rig.left + c.width / 2);
    // Wrapped: more than one line at the narrow width.
    if (c.width == 300) EXPECT_GT(text.y, ImGui::GetFontSize() * 1.5f);
  }
}

}  // namespace
