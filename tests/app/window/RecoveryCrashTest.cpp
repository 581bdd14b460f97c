// Unsaved work survives a killed application: the recovery copy written in the background is
// listed, claimed and opened by the next run; shutdown keeps or removes the copy.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/window/CloseWindow.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::PlenoraProcess;
using app_testing::ReadFile;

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
    for (const auto& entry : fs::directory_iterator(Recovery(), error)) {
      if (entry.path().extension() == ".plen" && fs::exists(fs::path(entry.path()).replace_extension(".json"))) ++copies;
    }
    return copies;
  }
  /// Waits up to 60 s for `done`.
  template <typename Done>
  static bool WaitFor(Done&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
  ASSERT_FALSE(edited.empty());
  EXPECT_EQ(ReadFile(restoreDump), edited) << "the recovered model is the edited one";
  EXPECT_NE(ReadFile(Project()), edited) << "the project itself was never saved";
}

}  // namespace

TEST_F(RecoveryCrashTest, ShutdownRemovesTheCopyAfterASaveAndKeepsItWithUnsavedChanges) {
  struct Case {
    const char* mode;
    int copiesLeft;
  };
  for (const Case& c : {Case{"close-saved", 0}, Case{"close-unsaved", 1}}) {
    SCOPED_TRACE(c.mode);
    fs::remove_all(Recovery());
    WriteProject();  // the saving case wrote the line into it
    const fs::path run = scratch_.path() / c.mode;
    fs::create_directories(run);
    PlenoraProcess harness(PLENORA_HARNESS, {c.mode, Project().string(), (run / "dump.plen").string()}, Environment(),
                           run);
    const app_testing::ProcessResult result = harness.Wait();
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("edited\n"), std::string::npos) << result.out;
    EXPECT_EQ(NumCopies(), c.copiesLeft);
  }
}
