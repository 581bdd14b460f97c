// Input as it arrives in the real window, fast: a pointer move and a click sent in one instant
// are judged where the click happens, a press and release in one frame still make a click, a
// key tap without a hold still reaches the view, and Escape closes an open menu at once, after
// which the next click goes where it is aimed.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "app/support/BoxProject.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "model/Camera.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

/// The Scripting menu's entry for the console and the console's window.
constexpr const char* kConsoleEntry = "\xEE\x80\x85  Script Console";
constexpr const char* kConsoleWindow = "\xEE\x80\x85  Script Console###Script Output";

class InputOrderWindowTest : public ::testing::Test {
 protected:
  /// The window on a box [0, 2]³ seen from above and in front, with a scratch data folder.
  void Start() {
    const fs::path project = scratch_.path() / "box.plen";
    app_testing::WriteProjectAt(project, app_testing::BoxModel({0, 0, 0}, {2, 2, 2}, {0.8, 0.8, 0.8, 1}),
                                model::Camera({1, -7, 6}, {1, 1, 0.5}, {0, 0, 1}, true, 40.0));
    const fs::path channel = scratch_.path() / "channel";
    fs::create_directories(channel);
    app_ = std::make_unique<app_testing::WindowHarness>(PLENORA_WINDOW_HARNESS, channel, project,
                                                        app_testing::ScratchEnvironment(scratch_.path()));
    ASSERT_TRUE(app_->WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
    const std::optional<std::array<int, 2>> top = app_->ScreenOf(1, 1, 2);
    const std::optional<std::array<int, 2>> ground = app_->ScreenOf(1, -1, 0);
    ASSERT_TRUE(top && ground);
    top_ = *top;
    ground_ = *ground;
  }
  void TearDown() override {
    if (app_) (void)app_->Ask("quit");
  }
  /// A move and a click in one xdotool call: both reach the window in the same instant.
  bool FastClick(std::array<int, 2> at, int button = 1) {
    return app_->Burst("mousemove " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " click " +
                       std::to_string(button)) &&
           app_->Sync();
  }
  std::string Selection() { return app_->Ask("selection").value_or("?"); }
  /// Opens a menu of the menu bar with a click and waits until one of its entries shows.
  void OpenMenu(const std::string& menu, const std::string& entry) {
    ASSERT_TRUE(app_->ClickItem(menu));
    ASSERT_TRUE(app_->WaitForItem(entry)) << menu << " did not open";
  }

  testing_support::ScratchFolder scratch_{"input-order-window"};
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::array<int, 2> top_{};     ///< the box's top face
  std::array<int, 2> ground_{};  ///< empty ground in front of the box
};

TEST_F(InputOrderWindowTest, AMoveAndAClickInOneInstantAreJudgedWhereTheClickIs) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // From the panel column onto the face, and from the face onto empty ground.
  ASSERT_TRUE(app_->MoveTo(800, 400));
  ASSERT_TRUE(app_->Sync());
  ASSERT_TRUE(FastClick(top_));
  EXPECT_NE(Selection().find("face"), std::string::npos) << "a fast click on the face selects it";
  ASSERT_TRUE(app_->MoveTo(800, 400));
  ASSERT_TRUE(app_->Sync());
  ASSERT_TRUE(FastClick(ground_));
  EXPECT_EQ(Selection(), "") << "a fast click on empty ground coming from a panel clears the selection";

  // Over the open console, a fast click belongs to the console, not to the face behind it.
  ASSERT_TRUE(app_testing::ClickMenuPath(*app_, {"Scripting", kConsoleEntry}));
  ASSERT_TRUE(app_->WaitForItem("##Input"));
  const std::optional<std::array<double, 4>> console = app_->WindowRect(kConsoleWindow);
  ASSERT_TRUE(console);
  const std::array<int, 2> inside{static_cast<int>((*console)[0] + (*console)[2] / 2),
                                  static_cast<int>((*console)[1] + (*console)[3] - 20)};
  ASSERT_TRUE(app_->MoveTo(ground_[0], ground_[1]));
  ASSERT_TRUE(app_->Sync());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(FastClick(inside));
    ASSERT_TRUE(app_->MoveTo(ground_[0], ground_[1]));
    ASSERT_TRUE(app_->Sync());
  }
  EXPECT_EQ(Selection(), "") << "clicks on the console reached the model behind it";
  EXPECT_EQ(app_->Ask("steps"), "");
}

TEST_F(InputOrderWindowTest, KeyTapsWithoutAHoldReachTheView) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(app_->MoveTo(ground_[0], ground_[1]));
  ASSERT_TRUE(app_->Sync());
  ASSERT_TRUE(app_->Key("ctrl+a"));
  ASSERT_TRUE(app_->Sync());
  EXPECT_NE(Selection().find("face"), std::string::npos) << "Ctrl+A tapped selects everything";
  // A tool's key, tapped, and several in one burst: the last one holds.
  ASSERT_TRUE(app_->Key("r"));
  ASSERT_TRUE(app_->Sync());
  EXPECT_EQ(app_->Ask("tool"), "5") << "R picks the Rectangle tool";
  ASSERT_TRUE(app_->Burst("key --delay 0 l space"));
  ASSERT_TRUE(app_->Sync());
  EXPECT_EQ(app_->Ask("tool"), "3") << "Space, tapped right after L, picks Select again";
}

TEST_F(InputOrderWindowTest, EscapeClosesAMenuAtOnceAndTheNextClickGoesWhereItIsAimed) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A tap and a 120 ms hold both close the menu; then one click on the face selects it.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "tapped");
    ASSERT_TRUE(app_->MoveTo(ground_[0], ground_[1]));
    ASSERT_TRUE(FastClick(ground_));
    ASSERT_EQ(Selection(), "");
    ASSERT_NO_FATAL_FAILURE(OpenMenu("Edit", "Select All"));
    if (held) {
      ASSERT_TRUE(app_->Burst("keydown Escape sleep 0.12 keyup Escape"));
    } else {
      ASSERT_TRUE(app_->Key("Escape"));
    }
    ASSERT_TRUE(app_->WaitForItemGone("Select All", 3)) << "Escape left the menu open";
    ASSERT_TRUE(FastClick(top_));
    EXPECT_NE(Selection().find("face"), std::string::npos) << "the first click after the menu was lost";
  }

  // After View closes with Escape, one click on File opens File.
  ASSERT_NO_FATAL_FAILURE(OpenMenu("View", "Zoom Extents"));
  ASSERT_TRUE(app_->Key("Escape"));
  ASSERT_TRUE(app_->WaitForItemGone("Zoom Extents", 3));
  ASSERT_TRUE(app_->ClickItem("File"));
  EXPECT_TRUE(app_->WaitForItem("Save As...", 3)) << "File did not open at the first click";
  ASSERT_TRUE(app_->Key("Escape"));
  ASSERT_TRUE(app_->WaitForItemGone("Save As...", 3));

  // The Escape that closed a menu goes no further: the tool stays and its first click counts.
  ASSERT_TRUE(app_->Key("r"));
  ASSERT_TRUE(app_->Sync());
  ASSERT_NO_FATAL_FAILURE(OpenMenu("Edit", "Select All"));
  ASSERT_TRUE(app_->Key("Escape"));
  ASSERT_TRUE(app_->WaitForItemGone("Select All", 3));
  EXPECT_EQ(app_->Ask("tool"), "5") << "the Escape that closed the menu reached the tool";
  const std::string steps = app_->Ask("steps").value_or("");
  ASSERT_TRUE(FastClick({ground_[0] - 60, ground_[1] + 10}));
  ASSERT_TRUE(FastClick({ground_[0] + 60, ground_[1] + 60}));
  EXPECT_EQ(app_->Ask("steps"), steps.empty() ? "Draw rectangle" : steps + "|Draw rectangle");

  // A crossing drag as the first action after a menu selects what it crosses.
  ASSERT_TRUE(app_->Key("space"));
  ASSERT_TRUE(FastClick(ground_));
  ASSERT_EQ(Selection(), "");
  ASSERT_NO_FATAL_FAILURE(OpenMenu("Edit", "Select All"));
  ASSERT_TRUE(app_->Key("Escape"));
  ASSERT_TRUE(app_->WaitForItemGone("Select All", 3));
  ASSERT_TRUE(app_->Drag(1, {top_[0] + 30, top_[1] - 15}, {top_[0] - 30, top_[1] + 15}));
  EXPECT_NE(Selection().find("face"), std::string::npos) << "the first drag after a menu selected nothing";
}

}  // namespace
