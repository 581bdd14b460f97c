// The Outliner in the real window on a project holding one unnamed box group: a click on its
// "Group" row selects the group, a double click enters it and the row reads " [editing]", and
// its eye hides it, the dump holding the hidden flag.
#include <gtest/gtest.h>

#include <string>

#include "app/window/BoxGroupWindow.h"

namespace {

using box_group_window::BoxGroupWindow;

/// Clicks the item's centre `clicks` times in a row, as one double click when 2.
void ClickRow(app_testing::WindowHarness& app, const std::string& label, int clicks) {
  const auto rect = app.WaitForItem(label);
  ASSERT_TRUE(rect) << label;
  ASSERT_TRUE(app.MoveTo(static_cast<int>((*rect)[0] + (*rect)[2] / 2), static_cast<int>((*rect)[1] + (*rect)[3] / 2)));
  ASSERT_TRUE(app.Sync());
  for (int i = 0; i < clicks; ++i) {
    ASSERT_TRUE(app.Press(1));
    ASSERT_TRUE(app.Release(1));
  }
  ASSERT_TRUE(app.Sync());
}

TEST(OutlinerWindow, ARowClickSelectsItsGroupAndADoubleClickEntersIt) {
  BoxGroupWindow window("outliner-window-select", box_group_window::Affine::Identity());
  app_testing::WindowHarness& app = window.App();
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitReady());
  ASSERT_EQ(app.Ask("selection"), "");
  ClickRow(app, "Group", 1);
  const std::string selection = app.Ask("selection").value_or("none");
  EXPECT_TRUE(selection.starts_with("group ") && box_group_window::Entries(selection) == 1) << selection;
  EXPECT_FALSE(app.ItemRect("Group [editing]").has_value());

  ClickRow(app, "Group", 2);
  EXPECT_TRUE(app.WaitForItem("Group [editing]").has_value());
  window.Quit();
}

TEST(OutlinerWindow, TheEyeHidesTheGroup) {
  BoxGroupWindow window("outliner-window-eye", box_group_window::Affine::Identity());
  app_testing::WindowHarness& app = window.App();
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitReady());
  (void)window.CheckedDump("before.txt");
  ASSERT_TRUE(app.WaitForItem("visibility").has_value());
  ASSERT_TRUE(app.ClickItem("visibility"));
  ASSERT_TRUE(app.Sync());
  const std::string expected = window.ExpectedDump("Hide", [](model::Entities& root, model::ModelOperation& op) {
    const auto groups = root.Groups();
    return groups.size() == 1 && groups[0].SetHidden(op, true).has_value();
  });
  EXPECT_EQ(window.CheckedDump("after.txt"), expected);
  EXPECT_EQ(app.Ask("steps"), "Hide");
  window.Quit();
}

}  // namespace
