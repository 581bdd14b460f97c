// Saving in the real window: Ctrl+S writes the edit where the project came from, and Save As
// onto an existing project asks "Replace project?" before anything is written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "document/ProjectFile.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SaveWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 1 m red box seen from 10 m along −y: its face fills the window's centre.
    app_testing::WriteProjectAt(Box(), app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
    fs::create_directories(Channel());
  }
  fs::path Box() const { return scratch_.path() / "box.plen"; }
  fs::path Channel() const { return scratch_.path() / "channel"; }
  app_testing::WindowHarness::Environment Environment() const {
    return {{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
            {"PLENORA_RECOVERY_SECONDS", std::nullopt},
            {"HOME", (scratch_.path() / "home").string()},
            {"XDG_CONFIG_HOME", std::nullopt}};
  }
  /// Paint, then a click on the box at the view's centre.
  static void PaintTheBox(app_testing::WindowHarness& app) {
    ASSERT_TRUE(app.Key("b"));
    const std::optional<std::array<int, 2>> centre = app.ViewCentre();
    ASSERT_TRUE(centre);
    ASSERT_TRUE(app.MoveTo((*centre)[0], (*centre)[1]));
    ASSERT_TRUE(app.Press(1));
    ASSERT_TRUE(app.Release(1));
    ASSERT_TRUE(app.Sync());
    ASSERT_EQ(app.Ask("modified"), "1");
  }
  /// Waits up to 30 s for the document to count as saved.
  static bool WaitSaved(app_testing::WindowHarness& app) {
    for (int i = 0; i < 600; ++i) {
      if (app.Ask("modified") == "0") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  /// Save As through the file browser: the shortcut, then the path typed over the name.
  static void SaveAs(app_testing::WindowHarness& app, const fs::path& path) {
    ASSERT_TRUE(app.Key("ctrl+shift+s"));
    ASSERT_TRUE(app.WaitForItem("Cancel"));
    // The name field takes the keyboard over the frames after the picker shows.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Key("ctrl+a"));
    ASSERT_TRUE(app.Type(path.string()));
    ASSERT_TRUE(app.Key("Return"));
    ASSERT_TRUE(app.Sync());
  }
  /// The centre pixel of a viewport snapshot of `project`.
  app_testing::Pixel SnapshotCentre(const fs::path& project, const std::string& name) {
    const fs::path out = scratch_.path() / name;
    const app_testing::ProcessResult run = app_testing::RunPlenora(
        {"--snapshot-viewport", out.string(), project.string()}, Environment(), scratch_.path());
    EXPECT_EQ(run.code, 0) << run.err << run.out;
    const std::vector<app_testing::Pixel> pixels = app_testing::ReadPixels(out, {{480, 320}});
    EXPECT_EQ(pixels.size(), 1u);
    return pixels.empty() ? app_testing::Pixel{-1, -1, -1} : pixels[0];
  }

  testing_support::ScratchFolder scratch_{"save-window"};
};

TEST_F(SaveWindowTest, CtrlSWritesThePaintedBoxThatASnapshotThenShows) {
  const app_testing::Pixel red = SnapshotCentre(Box(), "before.png");
  const std::string before = Bytes(Box());
  {
    app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), Box(), Environment());
    ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
    PaintTheBox(app);
    ASSERT_TRUE(app.Key("ctrl+s"));
    ASSERT_TRUE(WaitSaved(app)) << "the title loses its mark";
    EXPECT_EQ(app.Ask("quit"), "ok");
    EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
  }
  EXPECT_NE(Bytes(Box()), before);
  EXPECT_TRUE(document::ReadProjectFile(Box()).has_value());
  const app_testing::Pixel painted = SnapshotCentre(Box(), "after.png");
  EXPECT_GT(app_testing::Distance(painted, red), 30) << "the face shows its new paint";
}

TEST_F(SaveWindowTest, SaveAsOntoAnExistingProjectAsksBeforeReplacingIt) {
  const fs::path copy = scratch_.path() / "new.plen";
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), Box(), Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
  PaintTheBox(app);
  SaveAs(app, copy);
  ASSERT_TRUE(WaitSaved(app));
  const std::string first = Bytes(copy);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(document::ReadProjectFile(copy).has_value());

  // Onto it again: the question, and Cancel keeps the old bytes.
  ASSERT_TRUE(app.Key("ctrl+z"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("modified"), "1");
  SaveAs(app, copy);
  ASSERT_TRUE(app.WaitForItem("Replace"));
  ASSERT_TRUE(app.ClickItem("Cancel"));
  ASSERT_TRUE(app.WaitForItemGone("Replace"));
  EXPECT_EQ(Bytes(copy), first);
  EXPECT_EQ(app.Ask("modified"), "1");

  // Once more, and Replace writes it.
  SaveAs(app, copy);
  ASSERT_TRUE(app.WaitForItem("Replace"));
  ASSERT_TRUE(app.ClickItem("Replace"));
  ASSERT_TRUE(WaitSaved(app));
  EXPECT_NE(Bytes(copy), first);
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
