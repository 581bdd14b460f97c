// Rotating in the real window: Q picks the Rotate tool; three clicks and a typed "60" turn a
// selected 1 m box (a group) about a vertical axis through its top corner in one "Rotate"
// step, giving exactly the dump of the same rotation made in process; Escape between the
// clicks changes nothing; Ctrl makes "Rotate Copy", whose typed arrays replace the copies
// inside that one step and become the selection. Every step leaves a valid model, and one
// undo gives back the exact model from before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "app/window/BoxGroupWindow.h"
#include "cgmath/Affine3.h"
#include "document/ProjectFile.h"
#include "model/Camera.h"
#include "model/Entities.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/support/EditSupport.h"
#include "support/ScratchFolder.h"

namespace {

using namespace box_group_window;

/// The window on the box group seen from above, the Select tool current.
struct RotateWindow : BoxGroupWindow {
  RotateWindow() : BoxGroupWindow("rotate-window", Affine::Identity(), kTopCamera) {}
  void SelectBox() { BoxGroupWindow::SelectBox({2.5, 2.5, 1}); }
  void PickRotate() { PickTool("q", "11"); }
};

TEST(RotateWindowTest, ClicksThenATypedAngleTurnTheBoxInOneStepThatUndoTakesBack) {
  RotateWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox();
  w.PickRotate();
  ASSERT_TRUE(app.Key("Up"));  // the blue axis, locked before the center is placed
  ASSERT_TRUE(app.Sync());
  const P3 corner = kHigh;  // the top face's corner: an endpoint, so the center is exact
  w.ClickAt(corner);
  w.ClickAt({2.5, 3, 1});  // the midpoint of the top face's back edge: reference along −x
  w.ClickAt({3, 2.5, 1});  // the midpoint of its right edge: about 90 degrees
  EXPECT_EQ(app.Ask("steps"), "Rotate");
  w.Type("60");
  EXPECT_EQ(app.Ask("steps"), "Rotate");
  const std::string rotated = w.CheckedDump("rotated.txt");

  // The same rotation in process, on the model read from the same project file.
  auto contents = document::ReadProjectFile(w.Project());
  ASSERT_TRUE(contents.has_value()) << contents.error();
  model::Model& expected = contents->model;
  {
    auto operation = expected.BeginOperation("Rotate");
    ASSERT_TRUE(operation.has_value());
    const cgmath::Affine3<double> rotation = cgmath::Affine3<double>::RotationAbout(
        corner, {0, 0, 1}, std::remainder(60.0, 360.0) * (std::numbers::pi / 180.0));
    model::Entities root = expected.RootContext();
    ASSERT_TRUE(root.TransformEntities(*operation, root.Elements(), rotation).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
  }
  EXPECT_EQ(rotated, model::edit_testing::ExactDump(*expected.State(), w.TableEnd()) + "valid\n");

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

TEST(RotateWindowTest, EscapeBetweenTheClicksChangesNothing) {
  RotateWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox();
  w.PickRotate();
  w.ClickAt(kHigh);
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  w.ClickAt(kHigh);
  w.ClickAt({2.5, 3, 1});
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  w.ClickAt({3, 2.5, 1});  // after Escape this only places a new center
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(w.CheckedDump("escaped.txt"), before);
  w.Quit();
}

TEST(RotateWindowTest, CtrlMakesCopiesAndTypedArraysReplaceThemInOneStep) {
  RotateWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox();
  w.PickRotate();
  ASSERT_TRUE(app.Key("ctrl"));
  ASSERT_TRUE(app.Sync());
  w.ClickAt({0, 0, 0});  // the origin, clear of the box: the copies do not touch it
  w.ClickAt({1, 0, 0});
  w.Type("30");
  EXPECT_EQ(app.Ask("steps"), "Rotate Copy");
  const auto selected = [&] { return app.Ask("selection").value_or(""); };
  EXPECT_EQ(Entries(selected()), 1u);
  for (const std::string array : {"x3", "x3 80%"}) {
    SCOPED_TRACE(array);
    w.Type(array);
    EXPECT_EQ(app.Ask("steps"), "Rotate Copy");
    EXPECT_EQ(Entries(selected()), 3u) << selected();
    w.CheckedDump("copies.txt");
  }
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

}  // namespace
