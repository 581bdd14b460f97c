// Moving in the real window: M picks the Move tool; a click on the selected box's corner, the
// pointer toward +x with the red axis locked, and a typed "2m" move the box (a group) in one
// "Move" step, giving exactly the dump of the same move made in process, and one undo gives
// back the exact model from before; Escape after the reference click changes nothing and
// leaves the tool waiting for a reference point.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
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
struct MoveWindow : BoxGroupWindow {
  MoveWindow() : BoxGroupWindow("move-window", Affine::Identity(), kTopCamera) {}
  void SelectBox() { BoxGroupWindow::SelectBox({2.5, 2.5, 1}); }
  void PickMove() { PickTool("m", "10"); }
};

TEST(MoveWindowTest, ATypedLengthTowardThePointerMovesTheBoxInOneStepThatUndoTakesBack) {
  MoveWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox();
  w.PickMove();
  w.ClickAt(kHigh);  // the top face's corner: an endpoint, so the reference is exact
  w.MoveTo(w.Screen(kHigh + cgmath::Vector3<double>{1, 0, 0}));  // inside the view, left of the panels
  ASSERT_TRUE(app.Key("Right"));  // the red axis: the direction is exactly +x
  ASSERT_TRUE(app.Sync());
  w.Type("2m");
  EXPECT_EQ(app.Ask("steps"), "Move");
  const std::string moved = w.CheckedDump("moved.txt");

  // The same move in process, on the model read from the same project file.
  auto contents = document::ReadProjectFile(w.Project());
  ASSERT_TRUE(contents.has_value()) << contents.error();
  model::Model& expected = contents->model;
  {
    auto operation = expected.BeginOperation("Move");
    ASSERT_TRUE(operation.has_value());
    model::Entities root = expected.RootContext();
    const cgmath::Affine3<double> shift = cgmath::Affine3<double>::Translation({2, 0, 0});
    ASSERT_TRUE(root.TransformEntities(*operation, root.Elements(), shift).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
  }
  EXPECT_EQ(moved, model::edit_testing::ExactDump(*expected.State(), w.TableEnd()) + "valid\n");

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

TEST(MoveWindowTest, EscapeAfterTheReferenceChangesNothing) {
  MoveWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox();
  w.PickMove();
  w.ClickAt(kHigh);
  EXPECT_EQ(app.Ask("status"), "Click the destination.");
  w.MoveTo(w.Screen({4, 1, 1}));
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("status"), "Click a reference point to move; drag a red grip to rotate.");
  EXPECT_EQ(app.Ask("tool"), "10");
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(w.CheckedDump("escaped.txt"), before);
  w.Quit();
}

}  // namespace
