// File > Export Animation in the real window: the tour of three scenes becomes a looping GIF
// that PIL reads, whose first frame is the viewport snapshot of the first scene; navigating
// stops the export, and a failed write keeps the file that was there.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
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

/// Opens File > Export Animation, sets the width and, unless it is 0, the frame rate from the
/// list, confirms with Enter (the first leaves the field) and names `target` in the file
/// browser.
void ExportAnimation(app_testing::WindowHarness& app, const fs::path& target, int framesPerSecond = 0) {
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"File", "Export Animation..."}));
  const std::optional<std::array<double, 4>> width = app.WaitForItem("Width");
  ASSERT_TRUE(width);
  if (framesPerSecond != 0) {
    // The list sits under the width field, as wide and as tall, one item spacing below.
    const double h = (*width)[3];
    ASSERT_TRUE(app.MoveTo(static_cast<int>((*width)[0] + 30), static_cast<int>((*width)[1] + h + 8 + h / 2)));
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Press(1) && app.Release(1));
    const std::string rate = std::to_string(framesPerSecond);
    ASSERT_TRUE(app.WaitForItem(rate));
    ASSERT_TRUE(app.ClickLastItem(rate));
    ASSERT_TRUE(app.WaitForItemGone(rate));
  }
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

/// The window on the toured box, in a scratch folder of its own with an "out" folder for the
/// animation; with a limit, the program's files may not grow past it.
struct TouredWindow {
  explicit TouredWindow(const char* name, std::optional<std::uint64_t> fileSizeLimit = std::nullopt) : scratch(name) {
    WriteToured(project);
    fs::create_directories(channel);
    fs::create_directories(out);
    const auto start = [&] {
      return std::make_unique<app_testing::WindowHarness>(PLENORA_WINDOW_HARNESS, channel, project,
                                                          app_testing::ScratchEnvironment(scratch.path()));
    };
    app = fileSizeLimit ? testing_support::WithFileSizeLimit(*fileSizeLimit, start) : start();
  }
  testing_support::ScratchFolder scratch;
  const fs::path project = scratch.path() / "toured.plen";
  const fs::path channel = scratch.path() / "channel";
  const fs::path out = scratch.path() / "out";
  std::unique_ptr<app_testing::WindowHarness> app;
};

TEST(AnimationExportWindow, TheTourOfTheScenesBecomesALoopingGif) {
  TouredWindow toured("animation-window");
  app_testing::WindowHarness& app = *toured.app;
  const fs::path target = toured.out / "tour.gif";
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(toured.channel / "stderr.txt");
  ExportAnimation(app, target, 10);
  ASSERT_EQ(WaitForOutcome(app, target), "written");
  EXPECT_EQ(app.Ask("message"), "");
  EXPECT_EQ(FolderEntries(toured.out), std::vector<fs::path>{"tour.gif"}) << "no temporary is left";
  // The camera stands where the tour ended, the first scene, and the scenes no longer play.
  const auto camera = app.Camera();
  ASSERT_TRUE(camera);
  EXPECT_NEAR(camera->GetEye().y, -10.0, 1e-6);
  EXPECT_EQ(app.Ask("quit"), "ok");

  // PIL, which decodes on its own: size, loop, and the held first scene then the tour at
  // 10 frames per second. Equal frames merge, so the durations carry the timing.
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
  // The first scene is held for its pause: llround(10 × 0.5) = 5 frames, shown as one.
  EXPECT_GE(first, 500);
  // The tour: glide and pause at each of the two other scenes, then the glide back; two
  // frames either way for where the playback's own steps fall.
  const double tour = kPause + 2 * (kGlide + kPause) + kGlide;
  EXPECT_EQ(total % 100, 0) << "whole frames of a tenth of a second: " << read.output;
  EXPECT_NEAR(total / 100.0, tour * 10, 2.0) << read.output;
  EXPECT_GT(frames, 10) << "the glides change every frame";

  // The first frame is the first scene as the viewport snapshot shows it. The snapshot is
  // scaled to the frame's height (the field of view is vertical) and their common middle
  // compared, edges left out; a frame of the tour's middle shows another scene and differs.
  const fs::path snapshot = toured.scratch.path() / "first.png";
  const auto shot = app_testing::RunPlenora({"--snapshot-viewport", snapshot.string(), toured.project.string()},
                                            app_testing::ScratchEnvironment(toured.scratch.path()),
                                            toured.scratch.path());
  ASSERT_EQ(shot.code, 0) << shot.err;
  const auto compared = RunCommand(
      "/usr/bin/python3 -c " +
      ShellQuote("import sys\nfrom PIL import Image, ImageFilter\n"
                 "gif = Image.open(sys.argv[1])\nshot = Image.open(sys.argv[2]).convert('RGB')\n"
                 "def differing(index):\n"
                 "    gif.seek(index)\n    frame = gif.convert('RGB')\n    w, h = frame.size\n"
                 "    scaled = shot.resize((round(shot.width * h / shot.height), h), Image.LANCZOS)\n"
                 "    cw = min(w, scaled.width)\n    fx, sx = (w - cw) // 2, (scaled.width - cw) // 2\n"
                 "    f = frame.crop((fx, 0, fx + cw, h))\n    s = scaled.crop((sx, 0, sx + cw, h))\n"
                 "    edges = [a.filter(ImageFilter.FIND_EDGES).filter(ImageFilter.MaxFilter(3)).convert('L')"
                 " for a in (f, s)]\n"
                 "    fp, sp, ep, eq = f.load(), s.load(), edges[0].load(), edges[1].load()\n"
                 "    far = 0\n    for y in range(1, h - 1):\n        for x in range(1, cw - 1):\n"
                 "            if ep[x, y] < 40 and eq[x, y] < 40 and "
                 "max(abs(a - b) for a, b in zip(fp[x, y], sp[x, y])) > 24:\n"
                 "                far += 1\n"
                 "    return far / ((h - 2) * (cw - 2))\n"
                 "print(differing(0), differing(gif.n_frames // 2))") +
      " " + ShellQuote(target.string()) + " " + ShellQuote(snapshot.string()));
  ASSERT_EQ(compared.exitCode, 0) << compared.output;
  std::istringstream shares(compared.output);
  double firstShare = 1;
  double middleShare = 0;
  shares >> firstShare >> middleShare;
  // The box takes a small part of the picture: another scene changes some 6 % of it.
  EXPECT_LT(firstShare, 0.005) << compared.output;
  EXPECT_GT(middleShare, 0.03) << compared.output;
}

TEST(AnimationExportWindow, NavigatingDuringTheTourStopsTheExportWithoutAFile) {
  TouredWindow toured("animation-orbit");
  app_testing::WindowHarness& app = *toured.app;
  const fs::path target = toured.out / "orbit.gif";
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(toured.channel / "stderr.txt");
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
  // Files of the program may not grow past 24 KB: the tour's GIF cannot be written.
  TouredWindow toured("animation-full", 24 * 1024);
  app_testing::WindowHarness& app = *toured.app;
  const fs::path target = toured.out / "kept.gif";
  const std::string old = "GIF89a an earlier animation";
  std::ofstream(target, std::ios::binary) << old;
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(toured.channel / "stderr.txt");
  ExportAnimation(app, target);
  std::string outcome;
  for (int i = 0; i < 600 && outcome.empty(); ++i) {
    ASSERT_TRUE(app.Sync());
    outcome = app.Ask("message").value_or("");
  }
  EXPECT_EQ(outcome, "Could not write the animation '" + target.string() + "'.");
  EXPECT_EQ(app_testing::ReadFile(target), old);
  EXPECT_EQ(FolderEntries(toured.out), std::vector<fs::path>{"kept.gif"}) << "no temporary is left";
  EXPECT_EQ(app.Ask("quit"), "ok");
}

}  // namespace
