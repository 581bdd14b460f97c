// The script editor in the real window: a file the editor reopens from the layout file runs
// against the model from its "Run" button, and Save As gives a bare name the script extension.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class ScriptWindowsWindowTest : public ::testing::Test {
 protected:
  app_testing::WindowHarness::Environment Environment() const {
    return app_testing::ScratchEnvironment(scratch_.path());
  }
  fs::path Write(const std::string& name, const std::string& text) const {
    const fs::path path = scratch_.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  testing_support::ScratchFolder scratch_{"script-windows"};
};

TEST_F(ScriptWindowsWindowTest, TheEditorRunsItsFileAgainstTheModel) {
  const fs::path script = Write("square.js",
                                "const model = plenora.activeModel;\n"
                                "model.operation('Square', () =>\n"
                                "  model.entities.addFace([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]));\n");
  fs::create_directories(scratch_.path() / "data");
  Write("data/plenora_gui.ini", "[PlenoraScriptEditor][State]\nOpen=1\nFile=" + script.string() + "\n\n");
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(app.WaitForItem("Run Selection"));
  EXPECT_EQ(app.Ask("modified"), "0");
  EXPECT_EQ(app.Ask("faces"), "");
  ASSERT_TRUE(app.ClickItem("Run"));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("modified"), "1") << app.Ask("message").value_or("");
  EXPECT_NE(app.Ask("faces").value_or(""), "");
}

TEST_F(ScriptWindowsWindowTest, SaveAsAddsTheScriptExtensionOnlyToANameWithoutOne) {
  const std::string text = "console.log('kept');\n";
  const fs::path script = Write("first.js", text);
  fs::create_directories(scratch_.path() / "data");
  fs::create_directories(scratch_.path() / "out");
  Write("data/plenora_gui.ini", "[PlenoraScriptEditor][State]\nOpen=1\nFile=" + script.string() + "\n\n");
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  for (const char* name : {"tool", "tool.mjs"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(app.WaitForItem("Run Selection"));
    ASSERT_TRUE(app.ClickItem("Save As..."));
    ASSERT_TRUE(app.WaitForItem("Cancel"));
    app_testing::EnterName(app, (scratch_.path() / "out" / name).string());
    ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  }
  for (int i = 0; i < 100 && !fs::exists(scratch_.path() / "out" / "tool.mjs"); ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app_testing::ReadFile(scratch_.path() / "out" / "tool.js"), text);
  EXPECT_EQ(app_testing::ReadFile(scratch_.path() / "out" / "tool.mjs"), text);
  EXPECT_FALSE(fs::exists(scratch_.path() / "out" / "tool"));
  EXPECT_FALSE(fs::exists(scratch_.path() / "out" / "tool.mjs.js"));
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
