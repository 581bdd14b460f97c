// The services the window gives plugin work: the run scope's options, its running-script
// title and Escape check, a plugin host's timers run inside one, and the file browser that a
// plugin's dialog opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/DesktopRunScope.h"
#include "app/PluginFileDialog.h"
#include "app/support/RecordingGui.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "scripting/support/ScriptingFixture.h"
#include "support/ScratchFolder.h"

/// The request's fields in failure messages.
static void PrintTo(const FileDialogRequest& request, std::ostream* out) {
  *out << "{purpose " << static_cast<std::uint32_t>(request.purpose) << ", folder " << request.folder << ", name "
       << request.file_name << ", flags " << static_cast<int>(request.flags) << ", title \"" << request.title
       << "\", filter \"" << request.filter << "\"}";
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = " \u2014 Running script, press Esc to stop";

std::int64_t RealNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/// The title a scope sets, a clock (the steady clock unless `fakeNow` is set) and an Escape key
/// that is down from the `escapeFrom`-th reading on.
struct RecordingHooks {
  std::vector<std::string> titles;
  std::optional<std::int64_t> fakeNow;
  std::optional<std::size_t> escapeFrom;
  std::size_t keyReadings = 0;

  ScriptRunTitle::Hooks Make() {
    return {.setTitle = [this](const std::string& title) { titles.push_back(title); },
            .nowNs = [this] { return fakeNow ? *fakeNow : RealNowNs(); },
            .escapeDown = [this] { return escapeFrom && keyReadings++ >= *escapeFrom; }};
  }
};

TEST(DesktopRunScopeTest, OptionsCarryTheLimitGivenOneGibibyteAndTheTitlesCancelCheck) {
  const std::optional<std::chrono::milliseconds> limits[] = {std::nullopt, std::chrono::milliseconds(5000),
                                                             std::chrono::milliseconds(60000)};
  for (const std::optional<std::chrono::milliseconds>& limit : limits) {
    SCOPED_TRACE(limit ? std::to_string(limit->count()) : std::string("no limit"));
    RecordingHooks hooks;
    const DesktopRunScope scope("Box.plen - Plenora", hooks.Make(), limit);
    const scripting::RunOptions& options = scope.Options();
    EXPECT_EQ(options.timeLimit, limit);
    EXPECT_EQ(options.memoryLimit, 1073741824u);
    EXPECT_FALSE(options.callback);
    EXPECT_FALSE(options.output);
    ASSERT_TRUE(options.cancel);
  }
}

TEST(DesktopRunScopeTest, ShowsTheSuffixAfterASecondStopsOnEscapeAndPutsTheBaseTitleBack) {
  RecordingHooks hooks;
  hooks.fakeNow = 5'000'000'000;
  hooks.escapeFrom = 2;
  {
    const DesktopRunScope scope("Box.plen - Plenora", hooks.Make(), std::nullopt);
    const std::function<bool()>& cancel = scope.Options().cancel;
    *hooks.fakeNow += 900'000'000;
    EXPECT_FALSE(cancel());  // Escape up: the check is armed
    EXPECT_TRUE(hooks.titles.empty());
    *hooks.fakeNow += 200'000'000;
    EXPECT_FALSE(cancel());
    ASSERT_EQ(hooks.titles.size(), 1u);
    EXPECT_EQ(hooks.titles[0], std::string("Box.plen - Plenora") + kSuffix);
    EXPECT_TRUE(cancel());  // Escape pressed after it was seen up
    EXPECT_EQ(hooks.titles.size(), 1u);
  }
  ASSERT_EQ(hooks.titles.size(), 2u);
  EXPECT_EQ(hooks.titles[1], "Box.plen - Plenora");

  // A scope that ends within its first second leaves the title alone.
  RecordingHooks quick;
  quick.fakeNow = 0;
  {
    const DesktopRunScope scope("T", quick.Make(), std::chrono::milliseconds(5000));
    *quick.fakeNow = 999'999'999;
    EXPECT_FALSE(scope.Options().cancel());
  }
  EXPECT_TRUE(quick.titles.empty());
}

/// A plugin host on a runtime and a document of its own, with plugins written in a scratch
/// folder.
class PluginScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = scripting::Runtime::Create();
    ASSERT_TRUE(created) << created.error().message;
    runtime_.emplace(std::move(*created));
    host_.emplace(&*runtime_, scratch_.path() / "settings", scratch_.path() / "extensions.json",
                  scratch_.path() / "data");
  }

  /// A plugin whose activation sets a timer of delay 0 that runs `body`.
  void WriteTimerPlugin(const std::string& id, const std::string& body) {
    const fs::path folder = scratch_.path() / "plugins" / id;
    fs::create_directories(folder);
    std::ofstream(folder / "plugin.json", std::ios::binary)
        << R"({"id":")" << id << R"(","name":"Plugin )" << id << R"(","version":"1.0","apiVersion":1})";
    std::ofstream(folder / "index.js", std::ios::binary)
        << "export function activate(context) {\n  context.setTimeout(() => {\n"
        << body << "\n  }, 0);\n}\n";
  }
  /// Loads the plugins written so far and runs their due timers once, each step in a scope of
  /// its own without a time limit.
  void LoadAndRunTimers(RecordingHooks& hooks) {
    {
      RecordingHooks quiet;
      const DesktopRunScope scope("Loading", quiet.Make(), std::nullopt);
      host_->Load(taskHost_, scripting::DiscoverPluginFolders(scratch_.path() / "plugins"), scope.Options());
    }
    host_->ForEachPlugin([](const scripting::PluginStatus& status) {
      EXPECT_FALSE(status.error) << status.manifest.id << ": " << *status.error;
    });
    const DesktopRunScope scope("Box.plen - Plenora", hooks.Make(), std::nullopt);
    ASSERT_FALSE(scope.Options().timeLimit);
    EXPECT_TRUE(host_->RunTimers(taskHost_, scope.Options()));
  }

  const testing_support::ScratchFolder scratch_{"plenora_plugin_scope_test"};
  scripting_testing::FakeTaskHost taskHost_;
  std::optional<scripting::Runtime> runtime_;
  std::optional<scripting::PluginHost> host_;
};

// The host holds each plugin's timers to a second, so a timer step of 1.5 s is made of two
// plugins' timers of 0.75 s each, both run in the one scope of the step (this host has no
// frame budget to hand the second its turn in a later frame).
TEST_F(PluginScopeTest, ATimerStepOfOneAndAHalfSecondsShowsTheSuffixThenTheBaseTitle) {
  const std::string busy = "    const end = Date.now() + 750;\n    while (Date.now() < end) {}\n";
  WriteTimerPlugin("first", busy + "    context.showMessage('first done');");
  WriteTimerPlugin("second", busy + "    context.showMessage('second done');");
  RecordingHooks hooks;
  LoadAndRunTimers(hooks);
  const std::vector<std::string> expected = {std::string("Box.plen - Plenora") + kSuffix, "Box.plen - Plenora"};
  EXPECT_EQ(hooks.titles, expected);
  // Neither timer was stopped: a scope without a limit stops nothing itself.
  std::vector<std::string> notices = host_->TakeNotices();
  std::sort(notices.begin(), notices.end());
  const std::vector<std::string> done = {"first done", "second done"};
  EXPECT_EQ(notices, done);
}

TEST_F(PluginScopeTest, AScopeWithoutALimitIsStoppedOnlyByEscapeOrTheHostsLimit) {
  struct Case {
    const char* name;
    std::optional<std::size_t> escapeFrom;
    const char* stop;  ///< what the notice says stopped the timer
  };
  const Case cases[] = {
      {"Escape pressed while it runs", 3, "Script canceled"},
      {"no Escape: the host's time limit", std::nullopt, "its 1 s time limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = c.escapeFrom ? "escaped" : "limited";
    WriteTimerPlugin(id, "    for (;;) {}");
    RecordingHooks hooks;
    hooks.escapeFrom = c.escapeFrom;
    LoadAndRunTimers(hooks);
    const std::vector<std::string> notices = host_->TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(c.stop), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("Its timers are off"), std::string::npos) << notices[0];
    fs::remove_all(scratch_.path() / "plugins");
    host_.reset();
    SetUp();
  }
}

// ---- Plugin file dialogs --------------------------------------------------------------------

TEST(PluginFileDialogTest, KindsOpenTheirPurposesInTheFolderGivenWithTheRequestsTexts) {
  struct Case {
    std::uint32_t kind;
    FileDialogPurpose purpose;
  };
  const Case cases[] = {
      {0, FileDialogPurpose::PluginOpen},    {1, FileDialogPurpose::PluginSave},
      {2, FileDialogPurpose::PluginImport},  {3, FileDialogPurpose::PluginExport},
      {4, FileDialogPurpose::InstallPlugin}, {5, FileDialogPurpose::PluginOpen},
      {9, FileDialogPurpose::PluginOpen},    {0xFFFFFFFFu, FileDialogPurpose::PluginOpen},
  };
  const testing_support::ScratchFolder scratch("plenora_plugin_dialog_test");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    app_testing::RecordingGui gui;
    extensions::PluginDialogRequest request;
    request.kind = static_cast<extensions::PluginDialogKind>(c.kind);
    request.title = "Choose a mesh \u2014 Meshes";
    request.filter = "Mesh{.stl,.obj},Text{.txt}";
    request.path = "part.stl";
    ASSERT_TRUE(OpenPluginFileDialog(&gui, scratch.path(), request));
    ASSERT_EQ(gui.opened.size(), 1u);
    FileDialogRequest expected;
    expected.purpose = c.purpose;
    expected.folder = scratch.path();
    expected.file_name = "part.stl";
    expected.flags = 0;
    expected.title = request.title;
    expected.filter = request.filter;
    EXPECT_EQ(gui.opened[0], expected);
  }
}

TEST(PluginFileDialogTest, IsRefusedWhileAnotherDialogIsOpenAndWithoutAnInterface) {
  app_testing::RecordingGui gui;
  gui.refuse = true;
  extensions::PluginDialogRequest request;
  request.title = "Open";
  EXPECT_FALSE(OpenPluginFileDialog(&gui, "/tmp", request));
  EXPECT_EQ(gui.asked.size(), 1u);
  EXPECT_TRUE(gui.opened.empty());
  EXPECT_FALSE(OpenPluginFileDialog(nullptr, "/tmp", request));
}

}  // namespace
