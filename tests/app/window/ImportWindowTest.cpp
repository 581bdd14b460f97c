// File > Import... in the real window: an OBJ read off the main thread, placed with one click
// in one undo step, its warning shown as the document's import notes; undo gives back the
// model as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/support/BoxProject.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

/// The exact dump, after the validator's verdict; `tableEnd` leaves out what undo leaves past it.
std::string Dump(app_testing::WindowHarness& app, const fs::path& path, std::string* tableEnd) {
  const std::optional<std::string> answer =
      tableEnd->empty() ? app.Ask("dump", path.string()) : app.Ask("dumpto", *tableEnd + " " + path.string());
  EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
  if (tableEnd->empty() && answer && answer->size() > 3) *tableEnd = answer->substr(3);
  return app_testing::ReadFile(path);
}

TEST(ImportWindowTest, AnObjIsPlacedWithOneClickInOneUndoStepAndItsWarningIsShown) {
  const testing_support::ScratchFolder scratch("import-window");
  const fs::path box = scratch.path() / "box.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {0.8f, 0.3f, 0.2f, 1}),
                              model::Camera({4, -6, 4}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45.0));
  // One good triangle and twelve without area: the import keeps one face and warns once.
  const fs::path obj = scratch.path() / "thin.obj";
  {
    std::ofstream out(obj);
    out << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nf 1 2 3\n";
    for (int i = 0; i < 12; ++i) out << "f 1 4 5\n";
  }
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, box, app_testing::ScratchEnvironment(scratch.path()));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  std::string tableEnd;
  const std::string before = Dump(app, scratch.path() / "before.txt", &tableEnd);
  EXPECT_NE(before.find("\nvalid"), std::string::npos) << before.substr(before.size() > 200 ? before.size() - 200 : 0);
  EXPECT_FALSE(app.ItemRect("Import notes")) << "an opened project without notes";

  ASSERT_NO_FATAL_FAILURE(app_testing::ImportAndPlace(app, obj));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("steps"), "Import OBJ");
  EXPECT_EQ(app.Ask("message"), "") << "a placed import shows no error";
  EXPECT_TRUE(app.ItemRect("Import notes")) << "the left-out faces are noted in the title bar";
  const std::string placed = Dump(app, scratch.path() / "placed.txt", &tableEnd);
  EXPECT_NE(placed.find("\nvalid"), std::string::npos);
  EXPECT_NE(placed, before);
  EXPECT_NE(placed.find("thin"), std::string::npos) << "the component named after the file";

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(Dump(app, scratch.path() / "undone.txt", &tableEnd), before) << "one undo step takes it all back";
  EXPECT_EQ(app.Ask("quit"), "ok");
}

}  // namespace
