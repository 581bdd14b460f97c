// The application in a real window under a display: command-line snapshots with their exit
// codes and files, the window's picture on the screen, closing it, and the missing display.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/support/BoxProject.h"
#include "app/support/WindowHarness.h"
#include "app/support/PlenoraProcess.h"
#include "app/window/CloseWindow.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::ProcessResult;
using app_testing::RunPlenora;

/// The lit red of the face the camera looks at straight on: 0.28 + 0.72 · (n · light), the
/// light leaning 0.1 to the viewer's left and 0.4 up from the view direction.
int ExpectedFaceRed() {
  const double facing = 1.0 / std::sqrt(0.01 + 1.0 + 0.16);
  return static_cast<int>(std::lround(255.0 * (0.28 + 0.72 * facing)));
}

constexpr std::array<int, 2> kCentre{480, 320};

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::array<int, 3>> colors;
};

/// PIL's reading of `image` at the points.
Pixels ReadPixels(const fs::path& image, const std::vector<std::array<int, 2>>& points) {
  // Debian's interpreter, for which python3-pil is installed.
  std::string command = "/usr/bin/python3 '" + std::string(PLENORA_SOURCE_DIR) + "/tests/app/window/read_pixels.py' '" +
                        image.string() + "'";
  for (const auto& p : points) command += " " + std::to_string(p[0]) + "," + std::to_string(p[1]);
  Pixels pixels;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return pixels;
  if (std::fscanf(pipe, "%d %d", &pixels.width, &pixels.height) == 2) {
    std::array<int, 3> c{};
    while (std::fscanf(pipe, "%d %d %d", &c[0], &c[1], &c[2]) == 3) pixels.colors.push_back(c);
  }
  pclose(pipe);
  return pixels;
}

class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 1 m box at the origin, painted red, seen from 10 m along −y.
    app_testing::WriteProjectAt(Box(), app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  }
  fs::path Box() const { return scratch_.path() / "box.plen"; }
  fs::path Data() const { return scratch_.path() / "data"; }
  std::map<std::string, std::optional<std::string>> Environment() const {
    return {{"PLENORA_DATA_DIR", Data().string()}, {"PLENORA_RECOVERY_SECONDS", std::nullopt}};
  }
  ProcessResult Run(const std::vector<std::string>& arguments) {
    return RunPlenora(arguments, Environment(), scratch_.path());
  }
  static void ExpectBoxAt(const Pixels& pixels, std::size_t index) {
    ASSERT_GT(pixels.colors.size(), index);
    const auto& c = pixels.colors[index];
    EXPECT_NEAR(c[0], ExpectedFaceRed(), 3);
    EXPECT_LE(c[1], 3);
    EXPECT_LE(c[2], 3);
  }

  testing_support::ScratchFolder scratch_{"app-window"};
};

TEST_F(AppWindowTest, AViewportSnapshotShowsTheModelAtTheWindowsSize) {
  const fs::path out = scratch_.path() / "out.png";
  const ProcessResult run = Run({"--snapshot-viewport", out.string(), Box().string()});
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(std::system(("pngcheck -q '" + out.string() + "' >/dev/null").c_str()), 0);
  const Pixels pixels = ReadPixels(out, {kCentre, {kCentre[0] + 25, kCentre[1] - 25}, {5, 5}, {300, 320}});
  EXPECT_EQ(pixels.width, 960);
  EXPECT_EQ(pixels.height, 640);
  ExpectBoxAt(pixels, 0);
  ExpectBoxAt(pixels, 1);
  ASSERT_EQ(pixels.colors.size(), 4u);
  EXPECT_GT(pixels.colors[2][2], pixels.colors[2][0]) << "sky above the horizon";
  EXPECT_LT(pixels.colors[3][0], 220) << "beside the box the ground shows";
}

TEST_F(AppWindowTest, SnapshotRunsKeepRecoveryFilesOnlyWhenTheIntervalIsSet) {
  struct Case {
    const char* name;
    std::optional<std::string> seconds;
    bool recoveryFolder;
    bool warning;
  };
  const Case kCases[] = {
      {"unset", std::nullopt, false, false},
      {"zero", "0", true, false},
      {"not whole seconds", "12s", false, true},
      {"negative", "-5", false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Data());
    auto environment = Environment();
    environment["PLENORA_RECOVERY_SECONDS"] = c.seconds;
    const ProcessResult run =
        RunPlenora({"--snapshot-viewport", (scratch_.path() / "r.png").string()}, environment, scratch_.path());
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(Data() / "plenora.log")) << "the log lives in the data folder";
    EXPECT_EQ(fs::exists(Data() / "recovery"), c.recoveryFolder);
    const std::string warning = "Ignoring PLENORA_RECOVERY_SECONDS=" + c.seconds.value_or("") + ": not a whole number of seconds";
    EXPECT_EQ(run.out.find(warning) != std::string::npos, c.warning) << run.out;
  }
}

TEST_F(AppWindowTest, FailedSnapshotsExitWithOneAndWriteNothing) {
  struct Case {
    const char* name;
    fs::path output;
    fs::path model;
  };
  const Case kCases[] = {
      {"a missing model", scratch_.path() / "missing-model.png", scratch_.path() / "missing.plen"},
      {"a missing output folder", scratch_.path() / "no-such-folder" / "out.png", Box()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = Run({"--snapshot-viewport", c.output.string(), c.model.string()});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_FALSE(fs::exists(c.output));
  }
  const ProcessResult missing =
      Run({"--snapshot-viewport", (scratch_.path() / "m.png").string(), (scratch_.path() / "missing.plen").string()});
  EXPECT_NE(missing.err.find("Could not load the model"), std::string::npos) << missing.err;
  // Once in the log (the console and the file) and once on standard error, which ends the run.
  const auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(missing.out, "Could not load the model"), 1) << missing.out;
  EXPECT_EQ(count(missing.err, "Could not load the model"), 1) << missing.err;
  EXPECT_EQ(count(app_testing::ReadFile(Data() / "plenora.log"), "Could not load the model"), 1);
}

TEST_F(AppWindowTest, BothSnapshotsAreWrittenViewportFirst) {
  const fs::path viewport = scratch_.path() / "viewport.png";
  const fs::path ui = scratch_.path() / "ui.png";
  const ProcessResult run = Run({"--snapshot-viewport", viewport.string(), "--snapshot-ui", ui.string(), Box().string()});
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_TRUE(fs::exists(viewport));
  ASSERT_TRUE(fs::exists(ui));
  const std::string log = run.out;
  const auto first = log.find("Wrote snapshot '" + viewport.string() + "'.");
  const auto second = log.find("Wrote snapshot '" + ui.string() + "'.");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, second);
  // The interface snapshot is what the window shows: the view in the interface's central area.
  ExpectBoxAt(ReadPixels(ui, {app_testing::kDefaultViewCentre}), 0);
}

TEST_F(AppWindowTest, TheWindowShowsTheModelAndClosesWithExitZero) {
  app_testing::PlenoraProcess plenora(PLENORA_EXE, {Box().string()}, Environment(), scratch_.path());
  ASSERT_TRUE(plenora.Started());
  const fs::path grab = scratch_.path() / "grab.ppm";
  Pixels pixels;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The window has no manager to move it, so it sits at the screen's top-left corner.
  while (std::chrono::steady_clock::now() < deadline && plenora.Running()) {
    std::system(("xwd -root -silent | xwdtopnm > '" + grab.string() + "' 2>/dev/null").c_str());
    pixels = ReadPixels(grab, {app_testing::kDefaultViewCentre});
    if (!pixels.colors.empty() && std::abs(pixels.colors[0][0] - ExpectedFaceRed()) <= 3 && pixels.colors[0][1] <= 3) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ExpectBoxAt(pixels, 0);
  ASSERT_TRUE(RequestClose("Plenora - box.plen"));
  const ProcessResult run = plenora.Wait(std::chrono::seconds(30));
  EXPECT_EQ(run.code, 0) << run.err;
}

TEST_F(AppWindowTest, ARendererThatCannotStartEndsASnapshotRunWithExitOne) {
  // Mesa then offers a 4.1 core context whose shaders stop at GLSL 3.30: the window opens,
  // but the model shader cannot be made. The window goes on without its view (WindowFitTest);
  // an image without the model would look like success, so a snapshot run ends.
  auto environment = Environment();
  environment["MESA_GL_VERSION_OVERRIDE"] = "4.1FC";
  environment["MESA_GLSL_VERSION_OVERRIDE"] = "330";
  const fs::path out = scratch_.path() / "out.png";
  const ProcessResult run = RunPlenora({"--snapshot-viewport", out.string(), Box().string()}, environment, scratch_.path());
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_NE(run.err.find("plenora: failed to create the model shader"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(AppWindowTest, WithoutADisplayOneSentenceNamesTheSnapshotCommand) {
  auto environment = Environment();
  environment["DISPLAY"] = std::nullopt;
  environment["WAYLAND_DISPLAY"] = std::nullopt;
  const ProcessResult run = RunPlenora({Box().string()}, environment, scratch_.path());
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("scripts/with-display plenora --snapshot-viewport"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
