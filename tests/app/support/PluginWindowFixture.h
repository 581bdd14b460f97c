// The start-up the plugin window tests share: a scratch folder whose data folder holds the
// plugins (PluginFolders.h writes them), a 1 m box at the origin seen from 10 m along -y, the
// application started on it under the window harness, and the wait until the plugins are in.
//
//   class MyPluginTest : public app_testing::PluginWindowFixture {
//    protected:
//     MyPluginTest() : PluginWindowFixture("my-plugin-window") {}
//   };
//   TEST_F(MyPluginTest, ...) {
//     WritePluginFolder(Plugins(), "adder", PluginManifest("adder"), entry);
//     app_testing::WindowHarness& app = Start();
//     ASSERT_TRUE(ReadyWith(app, "Add face"));  // the model is in, then the plugin's item shows
//     ...
//     Quit(app);
//   }
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PluginFolders.h"
#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"

namespace app_testing {

class PluginWindowFixture : public ::testing::Test {
 protected:
  explicit PluginWindowFixture(const char* scratchName) : scratch_(scratchName) {}

  void SetUp() override {
    WriteProjectAt(Box(), BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                   model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
    std::filesystem::create_directories(Channel());
  }

  const std::filesystem::path& Scratch() const { return scratch_.path(); }
  std::filesystem::path Box() const { return Scratch() / "box.plen"; }
  std::filesystem::path Channel() const { return Scratch() / "channel"; }
  std::filesystem::path Data() const { return Scratch() / "data"; }
  std::filesystem::path Plugins() const { return Data() / "plugins"; }
  /// What the program wrote to standard error so far.
  std::string ErrorOutput() const { return ReadFile(Channel() / "stderr.txt"); }

  /// Starts the application in its window on `project` with `environment`; a run started
  /// before ends first.
  WindowHarness& Start(const WindowHarness::Environment& environment,
                       const std::optional<std::filesystem::path>& project) {
    app_.reset();
    app_ = std::make_unique<WindowHarness>(PLENORA_WINDOW_HARNESS, Channel(), project, environment);
    return *app_;
  }
  /// The same with the scratch folder's environment.
  WindowHarness& Start(const WindowHarness::Environment& environment) { return Start(environment, Box()); }
  /// The same on the box with the scratch folder's environment.
  WindowHarness& Start() { return Start(ScratchEnvironment(Scratch()), Box()); }

  /// The application answers once its model is in; otherwise a failure with its error output.
  ::testing::AssertionResult Ready(WindowHarness& app) const {
    if (app.WaitReady()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the application did not answer:\n" << ErrorOutput();
  }
  /// Ready, then frames pass until an item labelled `label` is drawn: the plugins load after
  /// the model, and that item is one of theirs.
  ::testing::AssertionResult ReadyWith(WindowHarness& app, const std::string& label, int frames = 600) const {
    if (::testing::AssertionResult ready = Ready(app); !ready) return ready;
    if (app.WaitForItem(label, frames)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << label << "\" did not show:\n"
                                         << app.Ask("message").value_or("") << "\n"
                                         << ErrorOutput();
  }
  /// Quits as the harness asks, and expects a clean end.
  static void Quit(WindowHarness& app) {
    EXPECT_EQ(app.Ask("quit"), "ok");
    EXPECT_EQ(app.Process().Wait(std::chrono::seconds(60)).code, 0);
  }

  /// `text`'s parts between `separator`s, the empty ones left out.
  static std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
      if (!part.empty()) parts.push_back(part);
    }
    return parts;
  }
  /// The root context's faces, each by the corners of its outer loop.
  static std::set<std::string> Faces(WindowHarness& app) {
    const std::vector<std::string> faces = Split(app.Ask("faces").value_or(""), ';');
    return {faces.begin(), faces.end()};
  }
  /// Frames pass until the status bar shows `text`; the last status seen.
  static std::string WaitForStatus(WindowHarness& app, const std::string& text) {
    std::string status;
    for (int i = 0; i < 300 && status != text; ++i) {
      if (!app.Sync()) break;
      status = app.Ask("status").value_or("");
    }
    return status;
  }
  /// Closes the error box that shows the latest message, as the user does.
  static void DismissMessage(WindowHarness& app) {
    ASSERT_TRUE(app.WaitForItem("OK"));
    ASSERT_TRUE(app.ClickItem("OK"));
    ASSERT_TRUE(app.WaitForItemGone("OK"));
  }

 private:
  testing_support::ScratchFolder scratch_;
  std::unique_ptr<WindowHarness> app_;  // ends before the scratch folder goes
};

}  // namespace app_testing
