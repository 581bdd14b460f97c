// Painting in the real window: B picks the Paint tool, a click on the box paints the face
// under the pointer as one valid edit, and undo through the session gives the old model back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(PaintWindowTest, AClickWithPaintIsOneValidEditThatUndoTakesBack) {
  testing_support::ScratchFolder scratch{"paint-window"};
  const fs::path box = scratch.path() / "box.plen";
  // The eye looks along +y at the origin, so the ray through the view's centre meets the box's y =
  // -0.5 face after 9.5 units.
  app_testing::WriteProjectAt(box, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                              model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, box,
                                 {{"PLENORA_DATA_DIR", (scratch.path() / "data").string()},
                                  {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  // Empty until the first dump answers; later dumps hand it back, so all of them are cut at the
  // same table end and can be compared as text.
  std::string tableEnd;
  const auto dump = [&](const std::string& name) {
    const fs::path path = scratch.path() / name;
    const std::optional<std::string> answer =
        tableEnd.empty() ? app.Ask("dump", path.string()) : app.Ask("dumpto", tableEnd + " " + path.string());
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a lambda that returns
    // a value.
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    // Drops the three characters of "ok ": an answer "ok 120" leaves "120", which later goes out
    // as "dumpto 120 <path>".
    if (tableEnd.empty() && answer) tableEnd = answer->substr(3);
    return app_testing::ReadFile(path);
  };
  const std::string before = dump("before.txt");
  // The model must be valid before the click, or the same check afterwards would say nothing about
  // painting.
  ASSERT_TRUE(before.ends_with("\nvalid\n")) << before;

  ASSERT_TRUE(app.Key("b"));
  const std::optional<std::array<int, 2>> centre = app.ViewCentre();
  ASSERT_TRUE(centre);
  ASSERT_TRUE(app.MoveTo((*centre)[0], (*centre)[1]));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("tool"), "17");
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  const std::string painted = dump("painted.txt");  // records past the old table end kept
  EXPECT_NE(painted, before);
  EXPECT_TRUE(painted.ends_with("\nvalid\n")) << painted;
  EXPECT_EQ(app.Ask("modified"), "1");

  EXPECT_EQ(app.Ask("undo"), "ok");
  // Whole-text equality, so any difference left within the first dump's range fails here.
  EXPECT_EQ(dump("undone.txt"), before);
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
