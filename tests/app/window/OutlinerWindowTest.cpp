// The Outliner in the real window on a project holding one unnamed box group: a click on its
// "Group" row selects the group, a double click enters it and the row reads " [editing]", and
// its eye hides it, the dump holding the hidden flag and the box's pixels gone from the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/support/ScreenPixels.h"
#include "app/window/BoxGroupWindow.h"

namespace {

namespace fs = std::filesystem;
using box_group_window::BoxGroupWindow;

/// Clicks the item `clicks` times in a row, as one double click when 2, `dx` pixels right of
/// its centre. Presses close in time and place count on from each other, so a gesture that
/// follows another at once is made at least 7 pixels from it, as a user's next click would be.
void ClickRow(app_testing::WindowHarness& app, const std::string& label, int clicks, int dx = 0) {
  const auto rect = app.WaitForItem(label);
  ASSERT_TRUE(rect) << label;
  ASSERT_TRUE(
      app.MoveTo(static_cast<int>((*rect)[0] + (*rect)[2] / 2) + dx, static_cast<int>((*rect)[1] + (*rect)[3] / 2)));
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
  ClickRow(app, "Group", 1, -40);
  const std::string selection = app.Ask("selection").value_or("none");
  EXPECT_TRUE(selection.starts_with("group ") && box_group_window::Entries(selection) == 1) << selection;
  EXPECT_FALSE(app.ItemRect("Group [editing]").has_value());

  ClickRow(app, "Group", 2);
  EXPECT_TRUE(app.WaitForItem("Group [editing]").has_value());
  window.Quit();
}

/// The rectangle around the box's corners on the screen, x0 y0 x1 y1, widened by `margin`.
std::array<int, 4> BoxOnScreen(BoxGroupWindow& window, int margin) {
  std::array<int, 4> r{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
  for (int i = 0; i < 8; ++i) {
    const auto& lo = box_group_window::kLow;
    const auto& hi = box_group_window::kHigh;
    const std::array<int, 2> p = window.Screen({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    r = {std::min(r[0], p[0] - margin), std::min(r[1], p[1] - margin), std::max(r[2], p[0] + margin),
         std::max(r[3], p[1] + margin)};
  }
  return r;
}

/// The largest step of one channel between horizontally or vertically adjacent pixels of the
/// rectangle: small across the smooth backdrop, large at an edge or a face's border.
int LargestStep(const app_testing::GrabImage& grab, const std::array<int, 4>& r) {
  int step = 0;
  for (int y = r[1]; y < r[3]; ++y) {
    for (int x = r[0]; x < r[2]; ++x) {
      step = std::max({step, app_testing::Distance(grab.At(x, y), grab.At(x + 1, y)),
                       app_testing::Distance(grab.At(x, y), grab.At(x, y + 1))});
    }
  }
  return step;
}

TEST(OutlinerWindow, TheEyeHidesTheGroup) {
  // From above, the box lies clear of the axes, on the smooth backdrop.
  BoxGroupWindow window("outliner-window-eye", box_group_window::Affine::Identity(), box_group_window::kTopCamera);
  app_testing::WindowHarness& app = window.App();
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitReady());
  (void)window.CheckedDump("before.txt");
  const std::array<int, 4> box = BoxOnScreen(window, 3);
  const std::array<int, 4> inside = BoxOnScreen(window, -3);
  ASSERT_LT(inside[0], inside[2]);
  ASSERT_LT(inside[1], inside[3]);
  const std::optional<std::array<int, 2>> viewCentre = app.ViewCentre();
  ASSERT_TRUE(viewCentre);
  ASSERT_GT(box[0], 0);
  ASSERT_GT(box[1], 84);
  ASSERT_LT(box[2], 2 * (*viewCentre)[0]);
  const fs::path shownPath = window.Project().parent_path() / "shown.ppm";
  ASSERT_TRUE(app.Grab(shownPath));
  const std::optional<app_testing::GrabImage> shown = app_testing::ReadGrab(shownPath);
  ASSERT_TRUE(shown);
  EXPECT_GT(LargestStep(*shown, box), 40) << "the box's edges show before the click";

  ASSERT_TRUE(app.WaitForItem("visibility").has_value());
  ASSERT_TRUE(app.ClickItem("visibility"));
  ASSERT_TRUE(app.Sync());
  const std::string expected = window.ExpectedDump("Hide", [](model::Entities& root, model::ModelOperation& op) {
    const auto groups = root.Groups();
    return groups.size() == 1 && groups[0].SetHidden(op, true).has_value();
  });
  EXPECT_EQ(window.CheckedDump("after.txt"), expected);
  EXPECT_EQ(app.Ask("steps"), "Hide");

  // The pointer leaves the eye, so that no tooltip covers the view. The box's pixels are gone:
  // its rectangle holds only the backdrop, and most of the pixels inside its outline changed.
  ASSERT_TRUE(app.MoveTo(4, 630));
  ASSERT_TRUE(app.Sync());
  const fs::path hiddenPath = window.Project().parent_path() / "hidden.ppm";
  ASSERT_TRUE(app.Grab(hiddenPath));
  const std::optional<app_testing::GrabImage> hidden = app_testing::ReadGrab(hiddenPath);
  ASSERT_TRUE(hidden);
  EXPECT_LE(LargestStep(*hidden, box), 6) << "nothing but the backdrop where the box was";
  int changed = 0;
  for (int y = inside[1]; y < inside[3]; ++y) {
    for (int x = inside[0]; x < inside[2]; ++x)
      changed += app_testing::Distance(shown->At(x, y), hidden->At(x, y)) > 24 ? 1 : 0;
  }
  EXPECT_GT(changed, (inside[2] - inside[0]) * (inside[3] - inside[1]) / 2);
  window.Quit();
}

}  // namespace
