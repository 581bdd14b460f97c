// The user's own shortcut in the real window: Ctrl+K given to Edit > Invert Selection in the
// Keyboard Shortcuts window is kept in "preferences.json" and, after a restart, selects the
// box group that nothing selected before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/support/WindowActions.h"
#include "app/window/BoxGroupWindow.h"

namespace {

namespace fs = std::filesystem;
using box_group_window::BoxGroupWindow;

/// The "shortcuts" member's entry for `path`, read by Python's json module; empty when absent.
std::string StoredShortcut(const fs::path& preferences, const std::string& path) {
  const fs::path out = preferences.parent_path() / "shortcut.txt";
  const std::string command =
      "python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))"
      "[\"shortcuts\"].get(sys.argv[2], \"\"), end=\"\")' '" +
      preferences.string() + "' '" + path + "' > '" + out.string() + "' 2>&1";
  if (std::system(command.c_str()) != 0) return "unreadable: " + app_testing::ReadFile(out);
  return app_testing::ReadFile(out);
}

TEST(ShortcutsWindow, AnAssignedChordIsStoredAndRunsAfterARestart) {
  BoxGroupWindow window("shortcuts-window", box_group_window::Affine::Identity());
  const fs::path data = window.Project().parent_path() / "data";
  {
    app_testing::WindowHarness& app = window.App();
    ASSERT_TRUE(app.Started());
    ASSERT_TRUE(app.WaitReady());
    ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Window", "Keyboard Shortcuts..."}));
    ASSERT_TRUE(app.WaitForItem("##Filter"));
    ASSERT_TRUE(app.ClickItem("##Filter"));
    // The field has the keyboard before the letters come, and all six are in before the
    // filtered list is clicked.
    const auto cursorAt = [&](int cursor) {
      for (int i = 0; i < 100; ++i) {
        const std::string field = app.Ask("activefield").value_or("");
        if (field.starts_with("##Filter ") && field.ends_with(" " + std::to_string(cursor))) return true;
        if (!app.Sync()) return false;
      }
      return false;
    };
    ASSERT_TRUE(cursorAt(0)) << app.Ask("activefield").value_or("");
    for (const char c : std::string("invert")) {
      ASSERT_TRUE(app.Key(std::string(1, c)));
      ASSERT_TRUE(app.Sync());
    }
    ASSERT_TRUE(cursorAt(6)) << app.Ask("activefield").value_or("");
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.WaitForItem("Assign"));
    ASSERT_TRUE(app.ClickItem("Assign"));
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.WaitForItem("Cancel"));
    ASSERT_TRUE(app.Key("ctrl+k"));
    ASSERT_TRUE(app.WaitForItem("Change"));
    EXPECT_EQ(StoredShortcut(data / "preferences.json", "Edit > Invert Selection"), "Ctrl+K");
    window.Quit();
  }
  const fs::path channel = window.Channel().parent_path() / "channel-again";
  fs::create_directories(channel);
  app_testing::WindowHarness again(PLENORA_WINDOW_HARNESS, channel, window.Project(),
                                   {{"PLENORA_DATA_DIR", data.string()}, {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  ASSERT_TRUE(again.Started());
  ASSERT_TRUE(again.WaitReady());
  ASSERT_EQ(again.Ask("selection"), "");
  ASSERT_TRUE(again.MoveTo(app_testing::kDefaultViewCentre[0], app_testing::kDefaultViewCentre[1]));
  ASSERT_TRUE(again.Sync());
  ASSERT_TRUE(again.Key("ctrl+k"));
  const std::string selection = again.Ask("selection").value_or("none");
  EXPECT_TRUE(selection.starts_with("group ") && box_group_window::Entries(selection) == 1) << selection;
  EXPECT_EQ(again.Ask("quit"), "ok");
  EXPECT_EQ(again.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
