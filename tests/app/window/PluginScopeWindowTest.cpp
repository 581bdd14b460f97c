// Plugin work in the real window under the harness's stand-in for the plugin coordinator, each
// run in a scope from the application's factory: a command that runs 1.5 s shows the
// running-script title, then the window's own title again; and a plugin's open dialog opens the
// file browser, with the plugin's title, in the folder the last file dialog ended in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "scripting/PluginDiscovery.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = " \u2014 Running script, press Esc to stop";

class PluginScopeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBox(Box());
    fs::create_directories(Channel());
  }
  /// A 1 m box at the origin seen from 10 m along −y.
  static void WriteBox(const fs::path& path) {
    app_testing::WriteProjectAt(path, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  }
  fs::path Box() const { return scratch_.path() / "box.plen"; }
  fs::path Channel() const { return scratch_.path() / "channel"; }
  fs::path Plugins() const { return scratch_.path() / "data" / "plugins"; }

  void WritePlugin(const std::string& id, const std::string& permissions, const std::string& entry) {
    fs::create_directories(Plugins() / id);
    std::ofstream(Plugins() / id / "plugin.json", std::ios::binary)
        << R"({"id":")" << id << R"(","name":"Plugin )" << id << R"(","version":"1.0","apiVersion":1)" << permissions
        << "}";
    std::ofstream(Plugins() / id / "index.js", std::ios::binary) << entry;
  }

  app_testing::WindowHarness::Environment PluginEnvironment() const {
    app_testing::WindowHarness::Environment environment = app_testing::ScratchEnvironment(scratch_.path());
    environment["PLENORA_HARNESS_PLUGIN_LIMIT_MS"] = "20000";
    return environment;
  }

  testing_support::ScratchFolder scratch_{"plugin-scope-window"};
};

// The host holds a timer step to a second and the window's frame budget gives the plugins'
// timers one turn each per frame, so no timer step lasts long enough for the running-script
// title; a plugin command that runs 1.5 s, in its scope from the application's factory, does.
TEST_F(PluginScopeWindowTest, APluginCommandRunOfOneAndAHalfSecondsShowsTheRunningTitleThenLosesIt) {
  WritePlugin("slow", "",
              "export function activate(context) {\n"
              "  context.registerCommand({ id: 'wait', title: 'Wait', run() {\n"
              "    const end = Date.now() + 1500;\n"
              "    while (Date.now() < end) {}\n"
              "    context.showMessage('slow done');\n"
              "  } });\n}\n");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), Box(), PluginEnvironment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
  // The built-in plugins, then the one found.
  std::string plugins;
  for (const scripting::PluginFolder& folder : scripting::BuiltInPluginFolders()) {
    plugins += folder.folder.filename().string() + "\ton\t-\n";
  }
  ASSERT_EQ(app.Ask("plugins"), plugins + "slow\ton\t-");
  const std::string base = "Plenora - box.plen";
  ASSERT_EQ(app_testing::WaitForTitle(base, app.Process()), base);

  // The titles the window shows while the command runs, each change once, read beside the
  // command's request.
  std::atomic<bool> answered{false};
  std::vector<std::string> seen;
  std::thread watcher([&] {
    const auto read = [&seen] {
      const std::string title = app_testing::PlenoraTitle();
      if (!title.empty() && (seen.empty() || seen.back() != title)) seen.push_back(title);
    };
    while (!answered.load()) {
      read();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    read();  // the title the run ended with
  });
  const std::optional<std::string> ran = app.Ask("plugincommand", "slow wait");
  ASSERT_TRUE(app.Sync());
  answered = true;
  watcher.join();
  ASSERT_EQ(ran, "ok");
  const std::vector<std::string> expected = {base, base + kSuffix, base};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(app_testing::PlenoraTitle(), base);
  EXPECT_EQ(app.Ask("pluginnotices"), "slow done");
  EXPECT_EQ(app.Ask("quit"), "ok");
}

TEST_F(PluginScopeWindowTest, APluginsOpenDialogStartsInTheFolderOfTheModelOpenedLast) {
  const fs::path folder = scratch_.path() / "models";
  fs::create_directories(folder);
  WriteBox(folder / "other.plen");
  WritePlugin("asker", R"(,"permissions":{"files.dialog":true})",
              "export function activate(context) {\n"
              "  context.registerCommand({ id: 'ask', title: 'Ask', run() {\n"
              "    context.files.open({ title: 'Pick a mesh', filters: [{ name: 'Meshes', extensions: ['stl'] }] })\n"
              "      .then((file) => context.showMessage(file === null ? 'none' : 'chosen'));\n"
              "  } });\n}\n");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), Box(), PluginEnvironment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
  ASSERT_EQ(app.Ask("plugingrant", "asker 1"), "ok");

  // File > Open... in the folder F.
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"File", "Open..."}));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  app_testing::EnterName(app, (folder / "other.plen").string());
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  ASSERT_EQ(app_testing::WaitForTitle("Plenora - other.plen", app.Process()), "Plenora - other.plen");
  EXPECT_EQ(app.Ask("dialogresult"), "0 " + (folder / "other.plen").string());

  ASSERT_EQ(app.Ask("plugincommand", "asker ask"), "ok");
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  const std::optional<app_testing::BrowserState> state = app.Browser();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->open);
  EXPECT_EQ(state->folder, folder);
  EXPECT_TRUE(app.WindowRect("Pick a mesh##PlenoraFilePicker")) << "the browser does not carry the plugin's title";

  // Cancelling answers the plugin without a file.
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  std::string notices;
  for (int i = 0; i < 200 && notices.empty(); ++i) {
    notices = app.Ask("pluginnotices").value_or("?");
    if (notices.empty()) ASSERT_TRUE(app.Sync());
  }
  EXPECT_EQ(notices, "none");
  EXPECT_EQ(app.Ask("quit"), "ok");
}

}  // namespace
