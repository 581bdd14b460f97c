// Filleting in the real window: the Fillet tool by id, a click on the box's top front edge, a
// move in front of it and a second click make one "Fillet" step that undo takes back whole,
// and Escape during a drag from the edge leaves the model as it was.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

// The box fills 0 to 1 on each axis, so its top front edge runs along x at y = 0, z = 1, and this
// is its midpoint.
const P3 kTopFrontMiddle{0.5, 0.0, 1.0};
// 0.15 m from the edge towards the camera at the same height, off the box, so the pointer is
// clearly away from the edge when it sets the radius.
const P3 kInFront{0.5, -0.15, 1.0};

class BevelWindow {
 public:
  BevelWindow()
      : scratch_{"bevel-window"}, channel_(scratch_.path() / "channel"), project_(scratch_.path() / "box.plen") {
    // The channel folder and the project file are both made before the harness starts, since it is
    // handed their paths.
    fs::create_directories(channel_);
    // Seen from the front and above: the top front edge lies between two visible faces.
    app_testing::WriteProjectAt(project_, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {0.8f, 0.3f, 0.2f, 1.0f}),
                                model::Camera({2.5, -5, 3}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45.0));
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Channel() const { return channel_; }

  /// The exact dump, valid and sound; the first records the table end later dumps use.
  std::string CheckedDump(const std::string& name) {
    const fs::path path = scratch_.path() / name;
    // The first call stores what follows "ok " in the answer: "ok 57" gives "57", and the next
    // call asks for "dumpto" with 57 and the path. Dumps of one window thus cover the same table
    // range and can be compared as text, even after steps that add entities.
    const std::optional<std::string> answer =
        tableEnd_.empty() ? app_->Ask("dump", path.string()) : app_->Ask("dumpto", tableEnd_ + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    if (tableEnd_.empty() && answer) tableEnd_ = answer->substr(3);
    const std::string dump = app_testing::ReadFile(path);
    EXPECT_TRUE(dump.ends_with("\nvalid\n")) << name;
    EXPECT_EQ(app_->Ask("check"), "sound") << name;
    return dump;
  }

  std::array<int, 2> Screen(const P3& p) {
    const auto screen = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(screen.has_value()) << p.x << " " << p.y << " " << p.z;
    return screen.value_or(std::array<int, 2>{0, 0});
  }

  void Quit() {
    EXPECT_EQ(app_->Ask("quit"), "ok");
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
  }

 private:
  // Declared first: the paths below are built from it, and it is destroyed after the harness that
  // uses them.
  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  fs::path project_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::string tableEnd_;
};

TEST(BevelWindowTest, ClickingAnEdgeThenInFrontOfItFilletsItAsOneStep) {
  BevelWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  // Taken before any edit, so the table end it fixes is that of the untouched box.
  const std::string before = w.CheckedDump("before.txt");
  ASSERT_EQ(app.Ask("usetool", "24"), "ok");
  ASSERT_EQ(app.Ask("tool"), "24");
  const auto edge = w.Screen(kTopFrontMiddle);
  ASSERT_TRUE(app.MoveTo(edge[0], edge[1]));
  ASSERT_TRUE(app.Sync());
  // Press and release with no move between them make a click, after which the tool waits for a
  // second one. The drag test keeps the button down instead.
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("status"), "Click to set the radius.");
  const auto front = w.Screen(kInFront);
  ASSERT_TRUE(app.MoveTo(front[0], front[1]));
  ASSERT_TRUE(app.Sync());
  EXPECT_NE(app.Ask("value").value_or(""), "") << "the pointer sets the radius";
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  // Steps are joined by "|", so the bare name proves that the two clicks made a single step.
  EXPECT_EQ(app.Ask("steps"), "Fillet");
  EXPECT_EQ(app.Ask("status"), "Type a value to adjust, or click another edge.");
  EXPECT_NE(w.CheckedDump("filleted.txt"), before);
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  w.Quit();
}

TEST(BevelWindowTest, EscapeDuringADragLeavesTheModel) {
  BevelWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  ASSERT_EQ(app.Ask("usetool", "24"), "ok");
  const auto edge = w.Screen(kTopFrontMiddle);
  ASSERT_TRUE(app.MoveTo(edge[0], edge[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  // Offsets are in pixels, down the screen: with the edge at y = 300 the pointer goes to 315 and
  // then 330, the button still held.
  ASSERT_TRUE(app.MoveTo(edge[0], edge[1] + 15));
  ASSERT_TRUE(app.MoveTo(edge[0], edge[1] + 30));
  ASSERT_TRUE(app.Sync());
  EXPECT_NE(app.Ask("value").value_or(""), "") << "the drag sets the radius";
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  // The release comes after Escape and must not commit the cancelled drag; the empty value, the
  // empty step list and the equal dump check that.
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("value"), "");
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(w.CheckedDump("escaped.txt"), before);
  w.Quit();
}

}  // namespace
