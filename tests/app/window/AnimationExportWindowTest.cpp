// File > Export Animation in the real window: the tour of three scenes becomes a looping GIF
// that PIL reads; navigating stops the export, and a failed write keeps the file that was there.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "document/ExternalTool.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::ShellQuote;

constexpr double kGlide = 1.0;
constexpr double kPause = 0.5;

/// A box with three scenes around it, gliding 1 s and pausing 0.5 s.
void WriteToured(const fs::path& path) {
  model::Model model = app_testing::BoxModel({0, 0, 0}, {1, 2, 3}, {0.2f, 0.4f, 0.8f, 1});
  auto op = model.BeginOperation("scenes");
  ASSERT_TRUE(op.has_value());
  const auto scene = [](const char* name, cgmath::Point3<double> eye) {
    return model::Scene{name, model::Camera(eye, {0.5, 1, 1.5}, {0, 0, 1}, true, 45.0), std::nullopt, std::nullopt};
  };
  ASSERT_TRUE(model.SetScenes(*op, {scene("Front", {0.5, -10, 1.5}), scene("Side", {10, 1, 1.5}),
                                    scene("Back", {0.5, 12, 1.5})})
                  .has_value());
  ASSERT_TRUE(model.SetSceneTransition(*op, model::SceneTransition{1, kGlide, kPause}).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  app_testing::WriteProjectAt(path, model, model::Camera({0.5, -10, 1.5}, {0.5, 1, 1.5}, {0, 0, 1}, true, 45.0));
}

/// Opens File > Export Animation, sets the width (the frame rate stays at its 15 frames per
/// second), confirms with Enter (the first leaves the field) and names `target` in the file
/// browser.
void ExportAnimation(app_testing::WindowHarness& app, const fs::path& target) {
  ASSERT_TRUE(app.ClickItem("File"));
  ASSERT_TRUE(app.WaitForItem("Export Animation..."));
  ASSERT_TRUE(app.ClickItem("Export Animation..."));
  ASSERT_TRUE(app.WaitForItem("Width"));
  ASSERT_TRUE(app.ClickItem("Width"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Key("ctrl+a"));
  ASSERT_TRUE(app.Type("320"));
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(app.Sync());
  if (app.ItemRect("Width")) ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(app.WaitForItemGone("Width"));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  app_testing::EnterName(app, target.string());
  // An existing file is replaced once the browser's question is answered.
  if (fs::exists(target)) {
    ASSERT_TRUE(app.WaitForItem("Replace"));
    ASSERT_TRUE(app.ClickItem("Replace"));
  }
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
}

/// Frames pass until the message line shows something or `target` appears.
std::string WaitForOutcome(app_testing::WindowHarness& app, const fs::path& target) {
  for (int i = 0; i < 600; ++i) {
    if (!app.Sync()) return "no answer";
    const std::string message = app.Ask("message").value_or("");
    if (!message.empty()) return message;
    if (fs::exists(target)) return "written";
  }
  return "nothing happened";
}

std::vector<fs::path> FolderEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename());
  return entries;
}

TEST(AnimationExportWindow, TheTourOfTheScenesBecomesALoopingGif) {
  const testing_support::ScratchFolder scratch("animation-window");
  const fs::path project = scratch.path() / "toured.plen";
  WriteToured(project);
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  const fs::path out = scratch.path() / "out";
  fs::create_directories(out);
  const fs::path target = out / "tour.gif";
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, project, app_testing::ScratchEnvironment(scratch.path()));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ExportAnimation(app, target);
  ASSERT_EQ(WaitForOutcome(app, target), "written");
  EXPECT_EQ(app.Ask("message"), "");
  EXPECT_EQ(FolderEntries(out), std::vector<fs::path>{"tour.gif"}) << "no temporary is left";
  // The camera stands where the tour ended, the first scene, and the scenes no longer play.
  const auto camera = app.Camera();
  ASSERT_TRUE(camera);
  EXPECT_NEAR(camera->GetEye().y, -10.0, 1e-6);
  EXPECT_EQ(app.Ask("quit"), "ok");

  // PIL, which decodes on its own: size, loop, and the held first scene then the tour at
  // 15 frames per second. Equal frames merge, so the durations carry the timing.
  const auto read = RunCommand(
      "/usr/bin/python3 -c " +
      ShellQuote("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nd = []\nsizes = set()\n"
                 "for i in range(im.n_frames):\n    im.seek(i)\n    d.append(im.info['duration'])\n"
                 "    sizes.add(im.size)\n"
                 "print(im.format, im.info.get('loop'), sorted(sizes), d[0], sum(d), im.n_frames)") +
      " " + ShellQuote(target.string()));
  ASSERT_EQ(read.exitCode, 0) << read.output;
  std::istringstream in(read.output);
  std::string format;
  std::string loop;
  std::string sizes;
  int first = 0;
  int total = 0;
  int frames = 0;
  in >> format >> loop;
  std::getline(in >> std::ws, sizes, ']');
  in >> first >> total >> frames;
  EXPECT_EQ(format, "GIF");
  EXPECT_EQ(loop, "0") << "loops for ever";
  EXPECT_EQ(sizes.rfind("[(320, ", 0), 0u) << sizes << ": one size, 320 wide";
  // The first scene is held for its pause: llround(15 × 0.5) = 8 frames, shown as one.
  EXPECT_GE(first, 530);
  // The tour: glide and pause at each of the two other scenes, then the glide back; two
  // frames either way for where the playback's own steps fall.
  const double tour = kPause + 2 * (kGlide + kPause) + kGlide;
  const long long frameCount = std::llround(total * 15.0 / 1000.0);
  EXPECT_NEAR(static_cast<double>(frameCount), tour * 15, 2.0) << read.output;
  // The delays add up to exactly that many frames at 15 frames per second.
  EXPECT_EQ(total, std::llround(frameCount * 100.0 / 15.0) * 10) << read.output;
  EXPECT_GT(frames, 10) << "the glides change every frame";
}

TEST(AnimationExportWindow, NavigatingDuringTheTourStopsTheExportWithoutAFile) {
  const testing_support::ScratchFolder scratch("animation-orbit");
  const fs::path project = scratch.path() / "toured.plen";
  WriteToured(project);
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  const fs::path target = scratch.path() / "orbit.gif";
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, project, app_testing::ScratchEnvironment(scratch.path()));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ExportAnimation(app, target);
  // Past the held frames, into the first glide.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(app.Sync());
  const auto centre = app.ViewCentre();
  ASSERT_TRUE(centre);
  ASSERT_TRUE(app.Drag(2, *centre, {(*centre)[0] + 120, (*centre)[1] + 30}));
  EXPECT_EQ(WaitForOutcome(app, target), "The animation export stopped because the view changed.");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(app.Ask("quit"), "ok");
}

TEST(AnimationExportWindow, AFailedWriteKeepsTheGifThatWasThere) {
  const testing_support::ScratchFolder scratch("animation-full");
  const fs::path project = scratch.path() / "toured.plen";
  WriteToured(project);
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  const fs::path out = scratch.path() / "out";
  fs::create_directories(out);
  const fs::path target = out / "kept.gif";
  const std::string old = "GIF89a an earlier animation";
  std::ofstream(target, std::ios::binary) << old;
  // Files of the program may not grow past 24 KB: the tour's GIF cannot be written.
  auto app = testing_support::WithFileSizeLimit(24 * 1024, [&] {
    return std::make_unique<app_testing::WindowHarness>(PLENORA_WINDOW_HARNESS, channel, project,
                                                        app_testing::ScratchEnvironment(scratch.path()));
  });
  ASSERT_TRUE(app->WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ExportAnimation(*app, target);
  std::string outcome;
  for (int i = 0; i < 600 && outcome.empty(); ++i) {
    ASSERT_TRUE(app->Sync());
    outcome = app->Ask("message").value_or("");
  }
  EXPECT_EQ(outcome, "Could not write the animation '" + target.string() + "'.");
  EXPECT_EQ(app_testing::ReadFile(target), old);
  EXPECT_EQ(FolderEntries(out), std::vector<fs::path>{"kept.gif"}) << "no temporary is left";
  EXPECT_EQ(app->Ask("quit"), "ok");
}

}  // namespace
