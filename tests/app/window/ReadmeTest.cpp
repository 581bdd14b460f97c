// What the README shows works as it says: its first-model steps, done in the real window as a
// user would, build a gable-roofed box and save it as house.plen; its script example prints
// what the README says it prints; every command of its shell examples runs on the built
// program and ends with exit code 0.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "document/ProjectFile.h"
#include "model/Camera.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

struct Block {
  std::string language;
  std::string text;
};

/// The README's fenced blocks, in order.
std::vector<Block> FencedBlocks(const std::string& readme) {
  std::vector<Block> blocks;
  std::istringstream lines(readme);
  std::string line;
  std::optional<Block> open;
  while (std::getline(lines, line)) {
    if (line.starts_with("```")) {
      if (open) {
        blocks.push_back(*open);
        open.reset();
      } else {
        open = Block{line.substr(3), {}};
      }
    } else if (open) {
      open->text += line + "\n";
    }
  }
  return blocks;
}

std::string Readme() { return app_testing::ReadFile(fs::path(PLENORA_SOURCE_DIR) / "README.md"); }

/// The file name a script block gives itself in its first line, "// NAME: ...".
std::string ScriptName(const std::string& script) {
  if (!script.starts_with("// ")) return {};
  return script.substr(3, script.find(':') - 3);
}

/// The README's command with the program and scripts it names taken from this build.
std::string BuiltCommand(std::string command) {
  const std::string program = "build/release/bin/plenora";
  if (const std::size_t at = command.find(program); at != std::string::npos) {
    command.replace(at, program.size(), PLENORA_EXE);
  }
  if (command.starts_with("scripts/")) command = std::string(PLENORA_SOURCE_DIR) + "/" + command;
  return command;
}

/// The 3D points of a "faces" or "edges" answer.
std::vector<std::array<double, 3>> Points(const std::string& answer) {
  std::vector<std::array<double, 3>> points;
  std::string cleaned = answer;
  for (char& c : cleaned) {
    if (c == ',' || c == ';') c = ' ';
  }
  std::istringstream in(cleaned);
  std::array<double, 3> p{};
  while (in >> p[0] >> p[1] >> p[2]) points.push_back(p);
  return points;
}

int CountOf(const std::string& text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

TEST(ReadmeTest, TheScriptAndCommandExamplesDoWhatTheReadmeSays) {
  testing_support::ScratchFolder scratch("readme-examples");
  const std::string readme = Readme();
  const std::vector<Block> blocks = FencedBlocks(readme);
  ASSERT_FALSE(blocks.empty());
  // The model the picture command names: a saved box, as the first-model steps leave one.
  app_testing::WriteProjectAt(scratch.path() / "house.plen",
                              app_testing::BoxModel({0, 0, 0}, {6, 4, 3}, {0.8f, 0.8f, 0.8f, 1.0f}),
                              model::Camera({12, -14, 10}, {3, 2, 1.5}, {0, 0, 1}, true, 40.0));
  int scripts = 0;
  int commands = 0;
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.text);
    if (block.language == "js") {
      const std::string name = ScriptName(block.text);
      ASSERT_FALSE(name.empty()) << "a script example names its file in its first line";
      std::ofstream(scratch.path() / name) << block.text;
      ++scripts;
      continue;
    }
    ASSERT_EQ(block.language, "sh") << "an example block is js or sh";
    std::istringstream lines(block.text);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line.starts_with("make ")) continue;
      const fs::path err = scratch.path() / "stderr.txt";
      const std::string command = "cd '" + scratch.path().string() + "' && " + BuiltCommand(line) + " 2>'" +
                                  err.string() + "' >/dev/null </dev/null";
      const int status = std::system(command.c_str());
      const std::string printed = app_testing::ReadFile(err);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line << "\n" << printed;
      ++commands;
      // What the README says the run prints, as in: here "volume 72.000 m³".
      const std::size_t block_at = readme.find(line);
      const std::size_t said = readme.find("here \"", block_at);
      const std::size_t next_block = readme.find("```", readme.find("```", block_at) + 3);
      if (line.find("--run-script") != std::string::npos) {
        ASSERT_LT(said, next_block) << "the README says what the script prints";
        const std::string expected = readme.substr(said + 6, readme.find('"', said + 6) - said - 6);
        EXPECT_NE(printed.find(expected), std::string::npos) << "expected \"" << expected << "\" in\n" << printed;
      }
      // A picture the command writes is a PNG of the window's size.
      const std::size_t png = line.find(".png");
      if (png != std::string::npos) {
        const std::string file = line.substr(line.rfind(' ', png) + 1, png + 4 - line.rfind(' ', png) - 1);
        const std::string header = app_testing::ReadFile(scratch.path() / file).substr(0, 24);
        ASSERT_EQ(header.size(), 24u) << file;
        EXPECT_EQ(header.substr(1, 3), "PNG");
        const auto big = [&](std::size_t at) {
          return (static_cast<unsigned char>(header[at]) << 8) | static_cast<unsigned char>(header[at + 1]);
        };
        EXPECT_EQ(big(18), 960);
        EXPECT_EQ(big(22), 640);
      }
    }
  }
  EXPECT_GE(scripts, 1);
  EXPECT_GE(commands, 2);
}

TEST(ReadmeTest, TheFirstModelStepsBuildAGableRoofAndSaveItAsHousePlen) {
  testing_support::ScratchFolder scratch("readme-first-model");
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  fs::create_directories(scratch.path() / "home" / "Documents");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt,
                                 app_testing::ScratchEnvironment(scratch.path()));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  const auto at = [&app](double x, double y, double z) {
    const std::optional<std::array<int, 2>> screen = app.ScreenOf(x, y, z);
    EXPECT_TRUE(screen) << x << " " << y << " " << z;
    return screen.value_or(std::array<int, 2>{0, 0});
  };
  const auto click = [&app](std::array<int, 2> p) {
    ASSERT_TRUE(app.MoveTo(p[0], p[1]));
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Press(1));
    ASSERT_TRUE(app.Release(1));
    ASSERT_TRUE(app.Sync());
  };
  const auto typeAndEnter = [&app](const std::string& text) {
    ASSERT_TRUE(app.Type(text));
    ASSERT_TRUE(app.Key("Return"));
    ASSERT_TRUE(app.Sync());
  };

  // R, a corner on the ground, "6m,4m": the floor, its far corner in the pointer's quadrant.
  ASSERT_TRUE(app.Key("r"));
  ASSERT_NO_FATAL_FAILURE(click(at(0, 0, 0)));
  const auto quadrant = at(1, 1, 0);
  ASSERT_TRUE(app.MoveTo(quadrant[0], quadrant[1]));
  ASSERT_NO_FATAL_FAILURE(typeAndEnter("6m,4m"));
  const std::string floor = app.Ask("faces").value_or("");
  ASSERT_EQ(CountOf(floor, ';'), 0) << floor;
  for (const auto& p : Points(floor)) {
    EXPECT_TRUE(std::abs(p[0]) < 1e-6 || std::abs(p[0] - 6) < 1e-6) << floor;
    EXPECT_TRUE(std::abs(p[1]) < 1e-6 || std::abs(p[1] - 4) < 1e-6) << floor;
  }

  // P, the floor, up, "3m": a closed box 3 m high.
  ASSERT_TRUE(app.Key("p"));
  ASSERT_NO_FATAL_FAILURE(click(at(3, 2, 0)));
  const auto up = at(3, 2, 1);
  ASSERT_TRUE(app.MoveTo(up[0], up[1]));
  ASSERT_NO_FATAL_FAILURE(typeAndEnter("3m"));
  const std::string box = app.Ask("faces").value_or("");
  ASSERT_EQ(CountOf(box, ';'), 5) << box;

  // View > Standard Views > Iso and Shift+Z show the top.
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"View", "Standard Views", "Iso"}));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Key("shift+z"));
  ASSERT_TRUE(app.Sync());
  // L from midpoint to midpoint of the short top edges splits the top; M lifts that line.
  ASSERT_TRUE(app.Key("l"));
  ASSERT_NO_FATAL_FAILURE(click(at(0, 2, 3)));
  ASSERT_NO_FATAL_FAILURE(click(at(6, 2, 3)));
  ASSERT_TRUE(app.Key("m"));
  ASSERT_NO_FATAL_FAILURE(click(at(3, 2, 3)));
  const auto lifted = at(3, 2, 4.5);
  ASSERT_TRUE(app.MoveTo(lifted[0], lifted[1]));
  ASSERT_NO_FATAL_FAILURE(typeAndEnter("1.5m"));
  const std::string house = app.Ask("faces").value_or("");
  EXPECT_EQ(CountOf(house, ';'), 6) << house;
  int ridge = 0;
  for (const auto& p : Points(house)) {
    if (std::abs(p[2] - 4.5) < 1e-6) {
      ++ridge;
      EXPECT_NEAR(p[1], 2, 1e-6) << house;
    }
  }
  EXPECT_GT(ridge, 0) << "no ridge at 4.5 m: " << house;
  EXPECT_EQ(app.Ask("check"), "sound");

  // Ctrl+S names the untitled model in the file browser.
  ASSERT_TRUE(app.Key("ctrl+s"));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("house"));
  ASSERT_TRUE(app.Key("Return"));
  const fs::path saved = scratch.path() / "home" / "Documents" / "house.plen";
  for (int i = 0; i < 600 && !fs::exists(saved); ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_TRUE(document::ReadProjectFile(saved).has_value());
  EXPECT_EQ(app_testing::WaitForTitle("Plenora - house.plen", app.Process()), "Plenora - house.plen");
  EXPECT_EQ(app.Ask("quit"), "ok");
}

}  // namespace
