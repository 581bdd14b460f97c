// The plugin coordinator's services as the application binds them, on a real session drawn in
// a hidden window's context with a recording interface: scopes under the window's title of the
// moment, plugin dialogs in the folder the last dialog or opened model left, and the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppImpl.h"
#include "app/support/BoxProject.h"
#include "app/support/RecordedShellTest.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = " \u2014 Running script, press Esc to stop";

class AppPluginServicesTest : public app_testing::RecordedShellTest {
 protected:
  AppPluginServicesTest() : RecordedShellTest("app-plugin-services") {}

  void SetUp() override {
    RecordedShellTest::SetUp();
    if (HasFatalFailure()) return;
    app_.script_title_hooks =
        ScriptRunTitle::Hooks{.setTitle = [this](const std::string& title) { titles_.push_back(title); },
                              .nowNs = [this] { return now_; },
                              .escapeDown = [] { return false; }};
  }

  /// A plugin dialog of that kind, asked for through the services.
  bool AskDialog(extensions::CoordinatorServices& services, std::uint32_t kind) {
    extensions::PluginDialogRequest request;
    request.kind = static_cast<extensions::PluginDialogKind>(kind);
    request.title = "Pick";
    return services.openFileDialog(std::move(request));
  }

  std::int64_t now_ = 0;
  std::vector<std::string> titles_;
};

TEST_F(AppPluginServicesTest, AScopeTakesTheWindowTitleOfItsStartAndPutsItBack) {
  extensions::CoordinatorServices services = app_.PluginServices();
  app_.window_title = "Plenora - a.plen";
  {
    const std::unique_ptr<extensions::RunScope> scope = services.makeRunScope(std::chrono::milliseconds(5000));
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->Options().timeLimit, std::chrono::milliseconds(5000));
    EXPECT_EQ(scope->Options().memoryLimit, 1073741824u);
    // The title changes while the scope lives: the scope keeps the one it started under.
    app_.window_title = "Plenora - b.plen";
    now_ = 1'000'000'000;
    EXPECT_FALSE(scope->Options().cancel());
    EXPECT_EQ(titles_, (std::vector<std::string>{std::string("Plenora - a.plen") + kSuffix}));
  }
  EXPECT_EQ(titles_.back(), "Plenora - a.plen");
  const std::unique_ptr<extensions::RunScope> unlimited = services.makeRunScope(std::nullopt);
  EXPECT_FALSE(unlimited->Options().timeLimit);
}

TEST_F(AppPluginServicesTest, PluginDialogsStartWhereTheLastDialogOrOpenedModelLeft) {
  extensions::CoordinatorServices services = app_.PluginServices();
  const fs::path models = folder_ / "models";
  fs::create_directories(models);
  app_testing::WriteProjectAt(models / "other.plen", app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}),
                              std::nullopt);
  ASSERT_TRUE(app_.OpenModel(models / "other.plen").has_value());
  FinishLoad();
  ASSERT_TRUE(AskDialog(services, 9));
  ASSERT_EQ(gui_->opened.size(), 1u);
  EXPECT_EQ(gui_->opened[0].purpose, FileDialogPurpose::PluginOpen);
  EXPECT_EQ(gui_->opened[0].folder, models);
  EXPECT_EQ(gui_->opened[0].title, "Pick");

  // A plugin's save dialog ended in another folder: the next one starts there.
  const fs::path out = folder_ / "out";
  fs::create_directories(out);
  gui_->opened.clear();
  gui_->results.push_back({FileDialogPurpose::PluginSave, out / "data.txt"});
  app_.HandleFileDialogResult();
  ASSERT_TRUE(AskDialog(services, 3));
  ASSERT_EQ(gui_->opened.size(), 1u);
  EXPECT_EQ(gui_->opened[0].purpose, FileDialogPurpose::PluginExport);
  EXPECT_EQ(gui_->opened[0].folder, out);

  // While a dialog is open, a plugin's is refused.
  gui_->refuse = true;
  EXPECT_FALSE(AskDialog(services, 0));
  EXPECT_EQ(gui_->asked.size(), 3u);
  EXPECT_EQ(gui_->opened.size(), 1u);

  // Without an interface every plugin dialog is refused.
  app_.shell_gui.reset();
  gui_ = nullptr;
  EXPECT_FALSE(AskDialog(services, 0));
}

TEST_F(AppPluginServicesTest, TheClockIsTheSteadyClock) {
  const extensions::CoordinatorServices services = app_.PluginServices();
  const auto before = std::chrono::steady_clock::now();
  const auto read = services.clock();
  const auto after = std::chrono::steady_clock::now();
  EXPECT_LE(before, read);
  EXPECT_LE(read, after);
}

}  // namespace
