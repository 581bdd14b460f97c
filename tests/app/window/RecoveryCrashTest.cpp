// Unsaved work survives a killed application: the recovery copy written in the background is
// listed, claimed and opened by the next run; shutdown keeps or removes the copy.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "app/window/CloseWindow.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::PlenoraProcess;
using app_testing::ReadFile;

// Runs harness programs as separate processes over one scratch folder, so that a recovery copy
// left by one can be found by the next. The fixture saves a box project before each test and gives
// the processes the same data folder through their environment. Two tests wait until a copy and
// its description exist, kill the process and check what a second one restores; the last lets the
// process end by itself and counts the copies left.
class RecoveryCrashTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteProject(); }
  void WriteProject() {
    app_testing::WriteProjectAt(Project(), app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {0, 0, 1, 1}), std::nullopt);
  }
  fs::path Project() const { return scratch_.path() / "box.plen"; }
  fs::path Recovery() const { return scratch_.path() / "data" / "recovery"; }
  std::map<std::string, std::optional<std::string>> Environment() const {
    return {{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()}, {"PLENORA_RECOVERY_SECONDS", "0"}};
  }
  /// The recovery copies (".plen" with their ".json" description) in the folder.
  int NumCopies() const {
    int copies = 0;
    std::error_code error;
    // With an error code, a folder that does not exist yet gives an empty range instead of an
    // exception, so polling can begin before the first copy is written.
    for (const auto& entry : fs::directory_iterator(Recovery(), error)) {
      // replace_extension changes its path in place, hence the temporary. A box.plen alone counts
      // 0; with box.json beside it, it counts 1.
      if (entry.path().extension() == ".plen" && fs::exists(fs::path(entry.path()).replace_extension(".json")))
        ++copies;
    }
    return copies;
  }
  /// Waits up to 60 s for `done`.
  template <typename Done>
  static bool WaitFor(Done&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the clock, so it gets one more try after the last sleep, and
    // one that already holds returns without sleeping.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  testing_support::ScratchFolder scratch_{"recovery-crash"};
};

TEST_F(RecoveryCrashTest, ACopyOfUnsavedWorkSurvivesAKillAndOpensAsRecovered) {
  const fs::path editDump = scratch_.path() / "edited.plen";
  const fs::path editRun = scratch_.path() / "edit";
  fs::create_directories(editRun);
  {
    PlenoraProcess edit(PLENORA_HARNESS, {"edit", Project().string(), editDump.string()}, Environment(), editRun);
    ASSERT_TRUE(edit.Started());
    ASSERT_TRUE(WaitFor([&] { return ReadFile(editRun / "stdout.txt").find("edited") != std::string::npos; }))
        << ReadFile(editRun / "stdout.txt") << ReadFile(editRun / "stderr.txt");
    ASSERT_TRUE(WaitFor([&] { return NumCopies() == 1; })) << ReadFile(editRun / "stdout.txt");
    // Closing the window with unsaved changes is held back for the user's answer.
    ASSERT_TRUE(RequestClose("Plenora - box.plen *"));
    // The request is handled in the other process; checking at once would find it running whether
    // or not it was about to close.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(edit.Running()) << "the close request must not end a modified document";
    // The description is written after the copy: once it is there the copy is whole.
    edit.Kill(SIGKILL);
  }

  const fs::path restoreDump = scratch_.path() / "restored.plen";
  const fs::path restoreRun = scratch_.path() / "restore";
  fs::create_directories(restoreRun);
  PlenoraProcess restore(PLENORA_HARNESS, {"restore", restoreDump.string()}, Environment(), restoreRun);
  const app_testing::ProcessResult result = restore.Wait();
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("modified 1\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("path " + Project().string() + "\n"), std::string::npos) << result.out;
  const std::string edited = ReadFile(editDump);
  // Two empty strings would compare equal below, so an empty dump must fail here.
  ASSERT_FALSE(edited.empty());
  EXPECT_EQ(ReadFile(restoreDump), edited) << "the recovered model is the edited one";
  EXPECT_NE(ReadFile(Project()), edited) << "the project itself was never saved";
}

TEST_F(RecoveryCrashTest, TheNextStartOffersTheCopyAndRestoreOpensItUnsavedUnderItsPath) {
  const fs::path editRun = scratch_.path() / "edit";
  fs::create_directories(editRun);
  {
    PlenoraProcess edit(PLENORA_HARNESS, {"edit", Project().string(), (editRun / "edited.plen").string()},
                        Environment(), editRun);
    ASSERT_TRUE(edit.Started());
    ASSERT_TRUE(WaitFor([&] { return NumCopies() == 1; })) << ReadFile(editRun / "stdout.txt");
    // SIGKILL cannot be caught, so the process has no chance to tidy up its copy on the way out.
    edit.Kill(SIGKILL);
  }
  const fs::path windowRun = scratch_.path() / "window";
  fs::create_directories(windowRun);
  // The same environment leads this run to the data folder in which the killed one left its copy.
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, windowRun, std::nullopt, Environment());
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitReady());
  ASSERT_TRUE(app.WaitForItem("Restore").has_value()) << "the dialog lists the copy";
  EXPECT_EQ(app.Ask("modified"), "0") << "nothing is restored before the answer";
  ASSERT_TRUE(app.ClickItem("Restore"));
  ASSERT_TRUE(app.WaitForItemGone("Keep for Later"));
  bool restored = false;
  for (int i = 0; i < 200 && !restored; ++i) {
    // A missing answer compares unequal to the path, so it counts as not restored yet and the loop
    // goes on, for at most 200 rounds.
    restored = app.Ask("document") == Project().string();
    if (!restored) ASSERT_TRUE(app.Sync());
  }
  ASSERT_TRUE(restored) << app.Ask("document").value_or("no answer") << " " << app.Ask("message").value_or("");
  EXPECT_EQ(app.Ask("modified"), "1");
  const std::string edges = app.Ask("edges").value_or("");
  // The box spans 0 to 1 on each axis, so an edge from (0, 0, 2) to (1, 0, 2) cannot be one of its
  // own; it must come from the edit.
  EXPECT_NE(edges.find("0 0 2 1 0 2"), std::string::npos) << "the unsaved line is back: " << edges;
  const fs::path dump = windowRun / "dump.txt";
  ASSERT_TRUE(app.Ask("dump", dump.string()).has_value());
  const std::string text = ReadFile(dump);
  EXPECT_TRUE(text.ends_with("\nvalid\n")) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
}

}  // namespace

TEST_F(RecoveryCrashTest, ShutdownRemovesTheCopyAfterASaveAndKeepsItWithUnsavedChanges) {
  struct Case {
    const char* mode;
    int copiesLeft;
  };
  for (const Case& c : {Case{"close-saved", 0}, Case{"close-unsaved", 1}}) {
    SCOPED_TRACE(c.mode);
    // Both cases share one scratch folder; a copy left from an earlier case would be counted in
    // the next.
    fs::remove_all(Recovery());
    WriteProject();  // the saving case wrote the line into it
    const fs::path run = scratch_.path() / c.mode;
    fs::create_directories(run);
    PlenoraProcess harness(PLENORA_HARNESS, {c.mode, Project().string(), (run / "dump.plen").string()}, Environment(),
                           run);
    const app_testing::ProcessResult result = harness.Wait();
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("edited\n"), std::string::npos) << result.out;
    // Counted only after Wait has returned, when the process has finished its shutdown: 0 copies
    // after a save, 1 with changes unsaved.
    EXPECT_EQ(NumCopies(), c.copiesLeft);
  }
}
