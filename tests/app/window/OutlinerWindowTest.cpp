// The Outliner in the real window on a project holding one box group: a click on its row
// selects the group, its eye hides it from the view, and a double click opens it for editing.
#include <gtest/gtest.h>

#include "app/support/ScreenPixels.h"
#include "app/window/BoxGroupWindow.h"

namespace {

using box_group_window::BoxGroupWindow;
using box_group_window::P3;

TEST(OutlinerWindow, ARowSelectsItsGroupOpensItAndItsEyeHidesIt) {
  BoxGroupWindow window("plenora_outliner_window", box_group_window::Affine::Identity());
  app_testing::WindowHarness& app = window.App();
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitReady());
  ASSERT_TRUE(app.WaitForItem("Group").has_value());
  EXPECT_EQ(app.Ask("selection").value_or("none"), "");

  ASSERT_TRUE(app.ClickItem("Group"));
  ASSERT_TRUE(app.Sync());
  const std::string selected = app.Ask("selection").value_or("none");
  EXPECT_TRUE(selected.starts_with("group ")) << selected;
  EXPECT_EQ(box_group_window::Entries(selected), 1u);

  // The box's centre shows the box before it is hidden.
  const std::array<int, 2> centre = window.Screen(P3{2.5, 2.5, 0.5});
  const std::filesystem::path before = window.Channel() / "before.ppm";
  ASSERT_TRUE(app.Grab(before));

  // The eye hides the group: the model records it and the view no longer draws the box.
  ASSERT_TRUE(app.ClickItem("visibility"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Sync());
  const std::optional<std::string> steps = app.Ask("steps");
  ASSERT_TRUE(steps.has_value());
  EXPECT_FALSE(steps->empty()) << "hiding is an undoable step";
  const std::filesystem::path after = window.Channel() / "after.ppm";
  ASSERT_TRUE(app.Grab(after));
  const std::vector<app_testing::Pixel> was = app_testing::ReadPixels(before, {{centre[0], centre[1]}});
  const std::vector<app_testing::Pixel> now = app_testing::ReadPixels(after, {{centre[0], centre[1]}});
  ASSERT_EQ(was.size(), 1u);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_GT(app_testing::Distance(was[0], now[0]), 24) << "the box still shows after hiding it";
  // Undo shows it again.
  EXPECT_EQ(app.Ask("undo").value_or("none"), "ok");
  ASSERT_TRUE(app.Sync());
  const std::filesystem::path shown = window.Channel() / "shown.ppm";
  ASSERT_TRUE(app.Grab(shown));
  const std::vector<app_testing::Pixel> again = app_testing::ReadPixels(shown, {{centre[0], centre[1]}});
  ASSERT_EQ(again.size(), 1u);
  EXPECT_LT(app_testing::Distance(was[0], again[0]), 24);
  // A double click opens the group: the row names the edit context.
  const std::optional<std::array<double, 4>> row = app.ItemRect("Group");
  ASSERT_TRUE(row.has_value());
  ASSERT_TRUE(app.MoveTo(static_cast<int>((*row)[0] + (*row)[2] / 2), static_cast<int>((*row)[1] + (*row)[3] / 2)));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Burst("click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(app.Sync());
  EXPECT_TRUE(app.WaitForItem("Group [editing]").has_value());
}

}  // namespace
