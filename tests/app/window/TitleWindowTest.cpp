// The window's title and closing it with unsaved changes, in the real window under a display:
// the title names the project and gains " *" after an edit, and a close or the Exit command
// waits for the unsaved-changes answer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "app/window/CloseWindow.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

using app_testing::PaintTheBox;
using app_testing::PlenoraTitle;
using app_testing::WaitForTitle;

class TitleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 1 m box at the origin seen from 10 m along −y: its face fills the window's centre.
    app_testing::WriteProjectAt(Box(), app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  }
  fs::path Box() const { return scratch_.path() / "box.plen"; }
  app_testing::WindowHarness::Environment Environment() const {
    return app_testing::ScratchEnvironment(scratch_.path());
  }

  testing_support::ScratchFolder scratch_{"title-window"};
};

TEST_F(TitleWindowTest, TheTitleNamesTheProjectAndMarksAnEditAndAModifiedWindowStaysOpen) {
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, Box(), Environment());
  // The title shows as the window opens, before the project has loaded: input waits for the
  // application to be ready, or the loading card would take it.
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_EQ(WaitForTitle("Plenora - box.plen", app.Process()), "Plenora - box.plen");
  // B picks the Paint tool; a click on the box, at the view's centre, paints its face.
  ASSERT_TRUE(app.Key("b"));
  ASSERT_TRUE(app.MoveTo(app_testing::kDefaultViewCentre[0], app_testing::kDefaultViewCentre[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(WaitForTitle("Plenora - box.plen *", app.Process()), "Plenora - box.plen *");

  ASSERT_TRUE(RequestClose("Plenora - box.plen *"));
  // Nothing answers the question in this window: it must still be open a second later.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(app.Process().Running()) << "the close request must wait for the unsaved-changes answer";
  EXPECT_EQ(PlenoraTitle(), "Plenora - box.plen *");
}

TEST_F(TitleWindowTest, ExitWaitsLikeTheCloseButtonAndDiscardEndsWithoutACopy) {
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  {
    // Nothing unsaved: Exit closes the window.
    app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, Box(), Environment());
    ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
    EXPECT_EQ(app.Ask("exit"), "ok");
    EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
  }
  const fs::path second = scratch_.path() / "second";
  fs::create_directories(second);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, second, Box(), Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(second / "stderr.txt");
  ASSERT_NO_FATAL_FAILURE(PaintTheBox(app));
  // Exit and the close button both wait for the answer.
  EXPECT_EQ(app.Ask("exit"), "ok");
  EXPECT_TRUE(app.Sync());
  ASSERT_TRUE(RequestClose("Plenora - box.plen *"));
  EXPECT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("modified"), "1");
  // Cancel keeps the window; Discard then ends it without a second question.
  EXPECT_EQ(app.Ask("answer", "2"), "ok");
  EXPECT_EQ(app.Ask("exit"), "ok");
  EXPECT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("answer", "1"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
  const fs::path recovery = scratch_.path() / "data" / "recovery";
  for (const auto& entry : fs::directory_iterator(recovery)) {
    EXPECT_NE(entry.path().extension(), ".plen") << "a recovery copy was left: " << entry.path();
  }
}

TEST_F(TitleWindowTest, TheUnsavedChangesButtonsAnswerAsTheUserClicksThem) {
  const std::string saved = app_testing::ReadFile(Box());
  ASSERT_FALSE(saved.empty());
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, Box(), Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_NO_FATAL_FAILURE(PaintTheBox(app));
  EXPECT_FALSE(app.ItemRect("Discard")) << "no question before the close";

  ASSERT_TRUE(RequestClose("Plenora - box.plen *"));
  ASSERT_TRUE(app.WaitForItem("Discard"));
  EXPECT_TRUE(app.ItemRect("Save"));
  EXPECT_TRUE(app.ItemRect("Cancel"));
  // Escape answers nothing: the question stays.
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  EXPECT_TRUE(app.ItemRect("Discard")) << "Escape must not dismiss the question";
  // Cancel keeps the window and the edit.
  ASSERT_TRUE(app.ClickItem("Cancel"));
  EXPECT_TRUE(app.WaitForItemGone("Discard")) << "Cancel closes the question";
  EXPECT_TRUE(app.Process().Running());
  EXPECT_EQ(app.Ask("modified"), "1");
  // Discard ends the program at once, successfully.
  ASSERT_TRUE(RequestClose("Plenora - box.plen *"));
  ASSERT_TRUE(app.WaitForItem("Discard"));
  ASSERT_TRUE(app.ClickItem("Discard"));
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
  EXPECT_EQ(app_testing::ReadFile(Box()), saved) << "Discard must leave the project as it was saved";
}

}  // namespace
