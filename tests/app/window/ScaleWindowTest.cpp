// Scaling in the real window: S picks the Scale tool; dragging the top corner grip of a
// selected 1 m box (a group) to about 1.5 and typing "2" give one "Scale" step holding
// exactly the box scaled by 2 about its opposite corner, made in process from the same
// project; one undo gives back the exact model. Escape during a grip drag changes nothing
// and leaves the tool choosing a grip.
#include <gtest/gtest.h>

#include <string>

#include "app/window/GripWindow.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"

namespace {

using namespace grip_window;

void PickScale(GripWindow& w) {
  w.Key("s");
  ASSERT_EQ(w.App().Ask("tool"), "13");
  EXPECT_EQ(w.App().Ask("status"), "Choose a grip to scale.");
}

TEST(ScaleWindowTest, ADraggedCornerThenATypedFactorIsOneScaleStepThatUndoTakesBack) {
  GripWindow w("scale-window", Affine::Identity());
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox({2.5, 2.5, 1});
  PickScale(w);
  const std::array<int, 2> grip = w.Screen(kHigh);
  const std::array<int, 2> target = w.Screen({3.5, 3.5, 1.5});
  w.MoveTo(grip);
  ASSERT_TRUE(app.Press(1));
  w.MoveTo({(grip[0] + target[0]) / 2, (grip[1] + target[1]) / 2});
  w.MoveTo(target);
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("steps"), "Scale");
  const std::string dragged = w.CheckedDump("dragged.txt");
  EXPECT_NE(dragged, before);

  w.Type("2");
  EXPECT_EQ(app.Ask("steps"), "Scale");
  const std::string typed = w.CheckedDump("typed.txt");
  Affine twice = Affine::Scaling(2, 2, 2);
  twice.translation = {-kLow.x, -kLow.y, -kLow.z};  // about the corner opposite the grip
  EXPECT_EQ(typed, w.ExpectedDump("Scale", [&](model::Entities& root, model::ModelOperation& operation) {
    return root.TransformEntities(operation, root.Elements(), twice).has_value();
  }));

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

TEST(ScaleWindowTest, EscapeDuringAGripDragChangesNothingAndTheToolChoosesAGripAgain) {
  GripWindow w("scale-escape-window", Affine::Identity());
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox({2.5, 2.5, 1});
  PickScale(w);
  w.MoveTo(w.Screen(kHigh));
  ASSERT_TRUE(app.Press(1));
  w.MoveTo(w.Screen({3.5, 3.5, 1.5}));
  EXPECT_EQ(app.Ask("status"), "Click to finish the scale.");
  w.Key("Escape");
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(w.CheckedDump("escaped.txt"), before);
  EXPECT_EQ(app.Ask("tool"), "13");
  EXPECT_EQ(app.Ask("status"), "Choose a grip to scale.");
  w.Quit();
}

}  // namespace
