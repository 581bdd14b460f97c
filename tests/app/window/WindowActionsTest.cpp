// The menu walk of the window tests in the real window: a nested path reaches its last entry,
// and a path that breaks off fails naming the entry that was missing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "model/Camera.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class WindowActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path box = scratch_.path() / "box.plen";
    app_testing::WriteProjectAt(box, app_testing::BoxModel({0, 0, 0}, {1, 2, 3}, {0.2f, 0.4f, 0.8f, 1}),
                                model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
    const fs::path channel = scratch_.path() / "channel";
    fs::create_directories(channel);
    app_.emplace(PLENORA_WINDOW_HARNESS, channel, box, app_testing::ScratchEnvironment(scratch_.path()));
    ASSERT_TRUE(app_->WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  }
  /// Escape, as often as it takes, until no item with that label is drawn.
  void CloseMenusShowing(const std::string& label) {
    bool closed = !app_->ItemRect(label);
    for (int i = 0; i < 4 && !closed; ++i) {
      ASSERT_TRUE(app_->Key("Escape"));
      closed = app_->WaitForItemGone(label, 20);
    }
    ASSERT_TRUE(closed) << "the menus stay open";
  }

  testing_support::ScratchFolder scratch_{"window-actions"};
  std::optional<app_testing::WindowHarness> app_;
};

TEST_F(WindowActionsTest, ANestedPathReachesItsLastEntry) {
  // View > Standard Views > Top looks straight down on the model.
  ASSERT_TRUE(app_testing::ClickMenuPath(*app_, {"View", "Standard Views", "Top"}));
  ASSERT_TRUE(app_->WaitForItemGone("Standard Views"));
  const std::optional<model::Camera> camera = app_->Camera();
  ASSERT_TRUE(camera);
  EXPECT_GT(camera->GetEye().z, camera->GetTarget().z);
  EXPECT_NEAR(camera->GetEye().x, camera->GetTarget().x, 1e-6);
  EXPECT_NEAR(camera->GetEye().y, camera->GetTarget().y, 1e-6);
}

TEST_F(WindowActionsTest, APathThatBreaksOffNamesTheMissingEntry) {
  struct Case {
    const char* name;
    std::vector<app_testing::MenuStep> path;  ///< the last entry is not in the menus
    std::string message;
    std::string open;  ///< an entry that shows while the walk's menus are still open
  };
  const std::vector<Case> cases = {
      {"a menu the bar does not have", {"Nowhere"}, "the menu entry \"Nowhere\" is not drawn to be clicked", ""},
      {"an entry the menu does not have",
       {"File", {"Nothing Here...", 5}},
       "the menu entry \"Nothing Here...\" did not appear within 5 frames after \"File\" was clicked",
       "Save As..."},
      {"an entry the submenu does not have",
       {"View", "Standard Views", {"Sideways", 5}},
       "the menu entry \"Sideways\" did not appear within 5 frames after \"Standard Views\" was clicked",
       "Standard Views"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ::testing::AssertionResult walked = app_testing::ClickMenuPath(*app_, test.path);
    EXPECT_FALSE(walked);
    EXPECT_EQ(std::string(walked.message()), test.message);
    if (!test.open.empty()) {
      EXPECT_TRUE(app_->ItemRect(test.open)) << "the walk opened its menus up to the missing entry";
      ASSERT_NO_FATAL_FAILURE(CloseMenusShowing(test.open));
    }
  }
}

}  // namespace
