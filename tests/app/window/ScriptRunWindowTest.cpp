// The command-line script in the real window under a display: its edit reaches the viewport
// snapshot, a failing script, a model that fails to load and a time limit end with exit code 1
// and their messages logged once, and a long run shows its model and the running-script title
// naming it, and stops on a fresh Escape press.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::PlenoraProcess;
using app_testing::ProcessResult;
using app_testing::RunPlenora;
using Clock = std::chrono::steady_clock;

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

constexpr const char* kSuffix = " \u2014 Running script, press Esc to stop";

/// A face straight ahead of the camera, lit by the view light: 0.28 + 0.72 · (n · light).
int ExpectedFacingShade() {
  const double facing = 1.0 / std::sqrt(0.01 + 1.0 + 0.16);
  return static_cast<int>(std::lround(255.0 * (0.28 + 0.72 * facing)));
}

using app_testing::PlenoraTitle;
using app_testing::PlenoraWindow;

/// PIL's colour of `image` at `point`; empty when it cannot be read.
std::vector<int> PixelAt(const fs::path& image, std::array<int, 2> point) {
  const std::string command = "/usr/bin/python3 '" + std::string(PLENORA_SOURCE_DIR) +
                              "/tests/app/window/read_pixels.py' '" + image.string() + "' " + std::to_string(point[0]) +
                              "," + std::to_string(point[1]);
  std::vector<int> color;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return color;
  int width = 0;
  int height = 0;
  if (std::fscanf(pipe, "%d %d", &width, &height) == 2) {
    int r = 0, g = 0, b = 0;
    if (std::fscanf(pipe, "%d %d %d", &r, &g, &b) == 3) color = {r, g, b};
  }
  pclose(pipe);
  return color;
}

/// Releases Escape when the test ends, whatever it did.
struct EscapeReleased {
  ~EscapeReleased() { [[maybe_unused]] int ignored = std::system("xdotool keyup Escape >/dev/null 2>&1"); }
};

class ScriptRunWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 1 m red box at the origin seen from 10 m along −y: its face fills the window's centre.
    app_testing::WriteProjectAt(Box(), app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  }
  fs::path Box() const { return scratch_.path() / "box.plen"; }
  std::map<std::string, std::optional<std::string>> Environment() const {
    return {{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()}, {"PLENORA_RECOVERY_SECONDS", std::nullopt}};
  }
  fs::path Script(const std::string& name, const std::string& source) const {
    const fs::path path = scratch_.path() / name;
    std::ofstream(path) << source;
    return path;
  }
  ProcessResult Run(const std::vector<std::string>& arguments) {
    return RunPlenora(arguments, Environment(), scratch_.path());
  }

  testing_support::ScratchFolder scratch_{"script-run-window"};
};

// An unpainted square 2 m before the camera, its front toward it, covering the window's centre.
constexpr const char* kDrawScript =
    "console.log('ran');\n"
    "const model = plenora.activeModel;\n"
    "model.operation('Square', () =>\n"
    "  model.entities.addFace([[-0.3, -8, -0.3], [0.3, -8, -0.3], [0.3, -8, 0.3], [-0.3, -8, 0.3]]));\n";

TEST_F(ScriptRunWindowTest, TheScriptsFaceAppearsInTheViewportSnapshot) {
  constexpr std::array<int, 2> kCentre{480, 320};
  const fs::path before = scratch_.path() / "before.png";
  const ProcessResult plain = Run({"--snapshot-viewport", before.string(), Box().string()});
  ASSERT_EQ(plain.code, 0) << plain.err << plain.out;
  const std::vector<int> red = PixelAt(before, kCentre);
  ASSERT_EQ(red.size(), 3u);
  EXPECT_NEAR(red[0], ExpectedFacingShade(), 3);
  EXPECT_LE(red[1], 3) << "without the script the box's red face shows";

  const fs::path out = scratch_.path() / "out.png";
  const ProcessResult run = Run(
      {"--run-script", Script("draw.js", kDrawScript).string(), "--snapshot-viewport", out.string(), Box().string()});
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("ran"), std::string::npos) << run.out;
  ASSERT_TRUE(fs::exists(out));
  const std::vector<int> face = PixelAt(out, kCentre);
  ASSERT_EQ(face.size(), 3u);
  for (int channel : face) EXPECT_NEAR(channel, ExpectedFacingShade(), 3) << "the white face, lit, covers the box";
}

TEST_F(ScriptRunWindowTest, AFailingScriptOrModelEndsWithExitOneAndNoSnapshot) {
  const fs::path out = scratch_.path() / "out.png";
  {
    const fs::path failing = Script("fail.js", "console.log('ran');\nthrow new Error('the script gave up');\n");
    const ProcessResult run =
        Run({"--run-script", failing.string(), "--snapshot-viewport", out.string(), Box().string()});
    EXPECT_EQ(run.code, 1) << run.err << run.out;
    EXPECT_NE((run.out + run.err).find("the script gave up"), std::string::npos) << run.out << run.err;
    EXPECT_FALSE(fs::exists(out)) << "a failed script drops the command-line snapshots";
    // The error is logged once, with the run's output, in the console and in the log file.
    EXPECT_EQ(Count(run.out + run.err, "Error: the script gave up"), 1) << run.out << run.err;
    EXPECT_EQ(Count(app_testing::ReadFile(scratch_.path() / "data" / "plenora.log"), "Error: the script gave up"), 1);
  }
  {
    // A stack overflow's long trace, too, is logged once.
    const fs::path deep = Script("deep.js", "function deeper(n) { return deeper(n + 1) + 1; }\ndeeper(0);\n");
    const ProcessResult run = Run({"--run-script", deep.string(), "--snapshot-viewport", out.string(), Box().string()});
    EXPECT_EQ(run.code, 1) << run.err << run.out;
    EXPECT_EQ(Count(run.out + run.err, "stack overflow"), 1) << run.out << run.err;
  }
  {
    const fs::path broken = scratch_.path() / "broken.plen";
    std::ofstream(broken) << "not a project";
    const ProcessResult run = Run({"--run-script", Script("draw.js", kDrawScript).string(), "--snapshot-viewport",
                                   out.string(), broken.string()});
    EXPECT_EQ(run.code, 1) << run.err << run.out;
    EXPECT_EQ(run.out.find("ran"), std::string::npos) << "the script must not run on a model that failed to load";
    EXPECT_FALSE(fs::exists(out));
    // Logged once.
    EXPECT_EQ(Count(run.out + run.err, "Could not load the model: "), 1) << run.out << run.err;
    EXPECT_EQ(Count(app_testing::ReadFile(scratch_.path() / "data" / "plenora.log"), "Could not load the model: "), 1);
  }
}

TEST_F(ScriptRunWindowTest, AScriptTimeLimitStopsAnEndlessLoop) {
  const fs::path loop = Script("loop.js", "for (;;) {}\n");
  const auto start = Clock::now();
  PlenoraProcess plenora(PLENORA_EXE, {"--script-timeout", "2", "--run-script", loop.string(), Box().string()},
                         Environment(), scratch_.path());
  ASSERT_TRUE(plenora.Started());
  const ProcessResult run = plenora.Wait(std::chrono::seconds(60));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(run.code, 1) << run.err << run.out;
  EXPECT_NE((run.out + run.err).find("ran longer than its 2 s time limit"), std::string::npos) << run.out << run.err;
  EXPECT_GE(seconds, 1.9) << "the run is stopped at its limit, not before";
  EXPECT_LT(seconds, 30.0);
}

/// Polls the window's title until it ends with the running-script suffix or 30 s pass, and
/// checks that the suffix follows the title shown before it; returns the last title read. A
/// program that ended first fails the test with its error output.
std::string WaitForRunningTitle(PlenoraProcess& process) {
  std::string title;
  std::string before;
  const std::string suffix = kSuffix;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline && process.Running()) {
    title = PlenoraTitle();
    if (title.ends_with(suffix)) {
      EXPECT_FALSE(before.empty()) << "the window showed no title before the run";
      EXPECT_EQ(title, before + suffix) << "the suffix follows the title the window had";
      break;
    }
    if (!title.empty()) before = title;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!title.ends_with(suffix) && !process.Running()) {
    ADD_FAILURE() << "plenora ended before the running title showed:\n" << process.ErrorText();
  }
  return title;
}

/// Polls until the process ends or the deadline passes; true when it ended.
bool WaitForExit(PlenoraProcess& process, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (!process.Running()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !process.Running();
}

TEST_F(ScriptRunWindowTest, ALongRunShowsTheRunningTitleAndEscapeStopsIt) {
  EscapeReleased release;
  PlenoraProcess plenora(PLENORA_EXE, {"--run-script", Script("loop.js", "for (;;) {}\n").string(), Box().string()},
                         Environment(), scratch_.path());
  ASSERT_TRUE(plenora.Started());
  ASSERT_TRUE(WaitForRunningTitle(plenora).ends_with(kSuffix));
  const std::string id = PlenoraWindow();
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(std::system(("xdotool windowfocus " + id + " keydown Escape >/dev/null 2>&1").c_str()), 0);
  EXPECT_TRUE(WaitForExit(plenora, std::chrono::seconds(30))) << "Escape must stop the run";
  const ProcessResult run = plenora.Wait(std::chrono::seconds(5));
  EXPECT_EQ(run.code, 1) << run.err << run.out;
}

TEST_F(ScriptRunWindowTest, ALongRunShowsTheModelItWorksOnAndNamesItInTheTitle) {
  PlenoraProcess plenora(PLENORA_EXE, {"--run-script", Script("loop.js", "for (;;) {}\n").string(), Box().string()},
                         Environment(), scratch_.path());
  ASSERT_TRUE(plenora.Started());
  EXPECT_EQ(WaitForRunningTitle(plenora), std::string("Plenora - box.plen") + kSuffix);
  // The frame drawn before the run began stays on screen while it runs: the box's red face,
  // lit head-on, in the middle of the view.
  const fs::path grab = scratch_.path() / "running.ppm";
  ASSERT_EQ(std::system(("xwd -root -silent | xwdtopnm > '" + grab.string() + "' 2>/dev/null").c_str()), 0);
  const std::optional<app_testing::GrabImage> image = app_testing::ReadGrab(grab);
  ASSERT_TRUE(image.has_value());
  const int red = app_testing::CountNear(*image, 0, 0, 960, 640, {ExpectedFacingShade(), 0, 0}, 8);
  EXPECT_GT(red, 1500) << "the box's face must show during the run";
  plenora.Kill(SIGKILL);
}

TEST_F(ScriptRunWindowTest, AnEscapeHeldFromTheStartCountsOnlyAfterANewPress) {
  EscapeReleased release;
  PlenoraProcess plenora(PLENORA_EXE, {"--run-script", Script("loop.js", "for (;;) {}\n").string(), Box().string()},
                         Environment(), scratch_.path());
  ASSERT_TRUE(plenora.Started());
  // The key counts only while the window has the focus: give it the focus as soon as it shows,
  // before the model has loaded and the run begins.
  bool focused = false;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!focused && Clock::now() < deadline && plenora.Running()) {
    const std::string shown = PlenoraWindow();
    // Focusing fails until the window is mapped.
    focused = !shown.empty() && std::system(("xdotool windowfocus " + shown + " >/dev/null 2>&1").c_str()) == 0;
    if (!focused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!focused && !plenora.Running()) {
    const ProcessResult early = plenora.Wait(std::chrono::seconds(5));
    FAIL() << "plenora ended before its window could take the focus, code " << early.code << "\n"
           << early.err << early.out;
  }
  ASSERT_TRUE(focused);
  ASSERT_EQ(std::system("xdotool keydown Escape >/dev/null 2>&1"), 0);
  ASSERT_TRUE(WaitForRunningTitle(plenora).ends_with(kSuffix)) << "a key held since the start must not stop the run";
  // The held key goes on being down: the run goes on.
  EXPECT_FALSE(WaitForExit(plenora, std::chrono::seconds(2))) << "a key held since the start must not stop the run";
  ASSERT_EQ(std::system("xdotool keyup Escape >/dev/null 2>&1"), 0);
  // Let a poll see the key up before pressing again.
  EXPECT_FALSE(WaitForExit(plenora, std::chrono::seconds(1))) << "releasing the key must not stop the run";
  const std::string id = PlenoraWindow();
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(std::system(("xdotool windowfocus " + id + " keydown Escape >/dev/null 2>&1").c_str()), 0);
  EXPECT_TRUE(WaitForExit(plenora, std::chrono::seconds(30))) << "a new press must stop the run";
  EXPECT_EQ(plenora.Wait(std::chrono::seconds(5)).code, 1);
}

}  // namespace
