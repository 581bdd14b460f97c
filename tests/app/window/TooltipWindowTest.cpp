// The inference tooltip beside the pointer stays inside the 3D view: with the pointer on the
// red axis at the view's right edge, the tooltip turns back into the view and the panel column
// beside it is drawn as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "app/support/BoxProject.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "model/Camera.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(TooltipWindowTest, AnInferenceTooltipAtTheViewsRightEdgeStaysInsideTheView) {
  testing_support::ScratchFolder scratch("tooltip-window");
  const fs::path project = scratch.path() / "box.plen";
  app_testing::WriteProjectAt(project, app_testing::BoxModel({0, 0, 0}, {2, 2, 2}, {0.8f, 0.8f, 0.8f, 1.0f}),
                              model::Camera({1, -7, 6}, {1, 1, 0.5}, {0, 0, 1}, true, 40.0));
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, project,
                                 app_testing::ScratchEnvironment(scratch.path()));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  const std::optional<std::array<double, 4>> view = app.ViewRect();
  ASSERT_TRUE(view);
  const double right = (*view)[0] + (*view)[2];

  // A point of the red axis a few pixels inside the view's right edge, away from the box.
  std::optional<std::array<int, 2>> spot;
  for (double x = 3; x < 60 && !spot; x += 0.05) {
    const std::optional<std::array<int, 2>> s = app.ScreenOf(x, 0, 0);
    if (s && (*s)[0] >= right - 14 && (*s)[0] <= right - 6 && (*s)[1] > (*view)[1] + 40 &&
        (*s)[1] < (*view)[1] + (*view)[3] - 60) {
      spot = s;
    }
  }
  ASSERT_TRUE(spot) << "the red axis does not reach the view's right edge";

  // A line from the axis near the box, then the pointer away from the axis.
  ASSERT_TRUE(app.Key("l"));
  const std::optional<std::array<int, 2>> start = app.ScreenOf(3, 0, 0);
  ASSERT_TRUE(start);
  ASSERT_TRUE(app.MoveTo((*start)[0], (*start)[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.MoveTo((*spot)[0] - 60, (*spot)[1] - 90));
  ASSERT_TRUE(app.Sync());
  const fs::path before = scratch.path() / "before.ppm";
  ASSERT_TRUE(app.Grab(before));
  ASSERT_TRUE(app.MoveTo((*spot)[0], (*spot)[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Sync());
  ASSERT_NE(app.Ask("tooltip").value_or("").find("On Red Axis"), std::string::npos) << app.Ask("tooltip").value_or("");
  const fs::path after = scratch.path() / "after.ppm";
  ASSERT_TRUE(app.Grab(after));

  const std::optional<app_testing::GrabImage> a = app_testing::ReadGrab(before);
  const std::optional<app_testing::GrabImage> b = app_testing::ReadGrab(after);
  ASSERT_TRUE(a && b);
  // Near the pointer, the panel column is drawn as before, and the tooltip's dark box shows
  // in the light view left of it.
  int panelChanged = 0;
  int darkBefore = 0;
  int darkAfter = 0;
  const auto dark = [](const app_testing::Pixel& p) { return p[0] + p[1] + p[2] < 3 * 70; };
  for (int y = std::max((*spot)[1] - 90, 0); y < (*spot)[1] + 60; ++y) {
    for (int x = static_cast<int>(right) + 3; x < static_cast<int>(right) + 160; ++x) {
      panelChanged += app_testing::Distance(a->At(x, y), b->At(x, y)) > 24 ? 1 : 0;
    }
    for (int x = static_cast<int>(right) - 220; x < static_cast<int>(right) - 3; ++x) {
      darkBefore += dark(a->At(x, y)) ? 1 : 0;
      darkAfter += dark(b->At(x, y)) ? 1 : 0;
    }
  }
  EXPECT_EQ(panelChanged, 0) << "the tooltip spilled over the panel column";
  EXPECT_GT(darkAfter - darkBefore, 600) << "no tooltip drawn inside the view";
  EXPECT_EQ(app.Ask("quit"), "ok");
}

}  // namespace
