// The file browser in the real window: saving an untitled model before closing asks for its
// path in "Save project as", and the name typed there is where the project is written; the
// first dialog opens in Documents.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/support/WindowHarness.h"
#include "app/window/CloseWindow.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class FileBrowserWindowTest : public ::testing::Test {
 protected:
  app_testing::WindowHarness::Environment Environment() const {
    return {{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
            {"PLENORA_RECOVERY_SECONDS", std::nullopt},
            {"HOME", (scratch_.path() / "home").string()},
            {"XDG_CONFIG_HOME", std::nullopt}};
  }
  /// One line drawn with two clicks: the model is modified.
  static void DrawALine(app_testing::WindowHarness& app) {
    const std::optional<std::array<int, 2>> centre = app.ViewCentre();
    ASSERT_TRUE(centre);
    ASSERT_TRUE(app.Key("l"));
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.MoveTo((*centre)[0], (*centre)[1]));
    ASSERT_TRUE(app.Press(1));
    ASSERT_TRUE(app.Release(1));
    ASSERT_TRUE(app.MoveTo((*centre)[0] + 80, (*centre)[1] + 10));
    ASSERT_TRUE(app.Press(1));
    ASSERT_TRUE(app.Release(1));
    ASSERT_TRUE(app.Key("Escape"));
    ASSERT_TRUE(app.Sync());
    ASSERT_EQ(app.Ask("modified"), "1");
  }
  testing_support::ScratchFolder scratch_{"file-browser-window"};
};

TEST_F(FileBrowserWindowTest, SavingAnUntitledModelOnCloseWritesWhereTheNameSays) {
  fs::create_directories(scratch_.path() / "home" / "Documents");
  fs::create_directories(scratch_.path() / "target");
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  DrawALine(app);

  ASSERT_TRUE(RequestClose("Plenora *"));
  ASSERT_TRUE(app.WaitForItem("Discard"));
  ASSERT_TRUE(app.ClickItem("Save"));
  // The picker opens in Documents (its crumbs start at Home) with the suggested name, its
  // base selected: typing replaces "Untitled" and keeps ".plen".
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  EXPECT_TRUE(app.ItemRect("Save"));
  EXPECT_TRUE(app.ItemRect("\xEE\x80\x89 Home")) << "the crumbs start at Home";
  EXPECT_TRUE(app.Process().Running());
  // The name field takes the keyboard over the frames after the picker shows.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  const fs::path target = scratch_.path() / "target" / "house";
  ASSERT_TRUE(app.Type(target.string()));
  ASSERT_TRUE(app.Key("Return"));
  // The save lets the close go on.
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0) << app_testing::ReadFile(channel / "stderr.txt");
  std::error_code error;
  EXPECT_GT(fs::file_size(scratch_.path() / "target" / "house.plen", error), 0u);
  EXPECT_FALSE(error) << error.message();
}

TEST_F(FileBrowserWindowTest, AFirstDialogStartsInDocumentsAndABareNameSavesThere) {
  fs::create_directories(scratch_.path() / "home" / "Documents");
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  DrawALine(app);

  // Ctrl+S on a model never saved asks for its name; typing replaces "Untitled".
  ASSERT_TRUE(app.Key("ctrl+s"));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("house"));
  ASSERT_TRUE(app.Key("Return"));
  for (int i = 0; i < 600 && app.Ask("modified") != "0"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(app.Ask("modified"), "0");
  EXPECT_TRUE(fs::exists(scratch_.path() / "home" / "Documents" / "house.plen"));
  EXPECT_FALSE(fs::exists(scratch_.path() / "home" / "house.plen"));
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
