// Erasing in the real window: E picks the Eraser; a click on one edge of a closed curve
// erases the curve and its face, Shift-drag hides, Ctrl then a drag softens, Escape drops a
// stroke, and hovering an edge outlines it in blue. Every step leaves a valid, sound model
// and undo gives back the exact model from before it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;
using Rgb = app_testing::Pixel;
using app_testing::ReadPixels;

// Runs the eraser in a live window process and compares exact model dumps taken around each
// gesture. Both tests build their own fixture, which writes a small project, starts the window on
// it and exchanges requests with it through a channel folder. The window itself converts model
// points to screen pixels, so input is aimed by model coordinates. WaitReady has to succeed before
// anything else is asked, and Quit ends the run by checking the exit code.
model::FaceFill FilledFaces() {
  model::FaceFill fill;
  fill.fill = true;
  return fill;
}

// A closed curve of 24 edges around (-3, 0) with radius 2, filled, and two loose lines
// x = 2 and x = 3 from y = -2 to 2, seen from straight above.
model::Model ErasableModel() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 1, 0, {});
  auto built = builder.Finish();
  EXPECT_TRUE(built.has_value());
  model::Model model = std::move(*built);
  auto op = model.BeginOperation("Setup");
  EXPECT_TRUE(op.has_value());
  std::vector<P3> ring;
  // The ring has 25 points, the last repeating the first. Taking i % 24 makes both angles exactly
  // 0, so both are (-1, 0, 0) to the bit; with an angle of 2 pi, rounding would leave the sine
  // slightly off zero.
  for (int i = 0; i <= 24; ++i) {
    const double a = 2.0 * std::numbers::pi * (i % 24) / 24.0;
    ring.push_back({-3 + 2 * std::cos(a), 2 * std::sin(a), 0});
  }
  model::Entities root = model.RootContext();
  EXPECT_TRUE(root.AddCurve(*op, ring, false, FilledFaces()).has_value());
  for (const double x : {2.0, 3.0}) {
    EXPECT_TRUE(root.AddEdge(*op, {x, -2, 0}, {x, 2, 0}, std::nullopt, model::FaceFill{}).has_value());
  }
  EXPECT_TRUE(op->Commit().has_value());
  // 24 ring edges plus the two lines make 26; the lines bound nothing, so the ring's face is the
  // only one.
  EXPECT_EQ(root.Edges().size(), 26u);
  EXPECT_EQ(root.Faces().size(), 1u);
  return model;
}

class EraserWindow {
 public:
  EraserWindow()
      : scratch_{"eraser-window"}, channel_(scratch_.path() / "channel"), project_(scratch_.path() / "erasable.plen") {
    fs::create_directories(channel_);
    app_testing::WriteProjectAt(project_, ErasableModel(), model::Camera({0, 0, 14}, {0, 0, 0}, {0, 1, 0}, true, 45.0));
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Folder() const { return scratch_.path(); }
  const fs::path& Channel() const { return channel_; }

  /// The exact dump, valid and sound; the first records the table end later dumps use.
  std::string CheckedDump(const std::string& name) {
    const fs::path path = scratch_.path() / name;
    // The first call sends "dump" and keeps what follows "ok " in the answer; later calls pass it
    // back with "dumpto", so that all dumps share one table end and can be compared as text. The
    // first call must therefore come before the model is changed.
    const std::optional<std::string> answer =
        tableEnd_.empty() ? app_->Ask("dump", path.string()) : app_->Ask("dumpto", tableEnd_ + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    if (tableEnd_.empty() && answer) tableEnd_ = answer->substr(3);
    const std::string dump = app_testing::ReadFile(path);
    EXPECT_TRUE(dump.ends_with("\nvalid\n")) << name;
    EXPECT_EQ(app_->Ask("check"), "sound") << name;
    return dump;
  }

  // A point without a screen position is recorded as a failure and becomes (0, 0). ASSERT macros
  // cannot be used here because they return void.
  std::array<int, 2> Screen(const P3& p) {
    const auto screen = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(screen.has_value()) << p.x << " " << p.y;
    return screen.value_or(std::array<int, 2>{0, 0});
  }

  void Quit() {
    EXPECT_EQ(app_->Ask("quit"), "ok");
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
  }

 private:
  // Declared first because channel_ and project_ are built from its path; app_, declared later, is
  // destroyed before the folder.
  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  fs::path project_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::string tableEnd_;
};

TEST(EraserWindowTest, ClicksAndStrokesAreOneStepEachThatUndoTakesBack) {
  EraserWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  ASSERT_TRUE(app.Key("e"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("tool"), "6");

  // Equal from and to mean a click. The step is the only entry expected in the undo history after
  // the stroke.
  struct Stroke {
    std::string name;
    std::string latchKey;  // tapped before the stroke
    std::string heldKey;   // held through it
    P3 from;
    P3 to;
    std::string step;
    std::size_t edgesLeft;
  };
  // (-1, 0, 0) is the ring's point at angle 0; losing the whole curve takes 24 of 26 edges and
  // leaves 2. The drags run from x = 1.5 to 3.5, crossing both lines, and hiding or softening
  // keeps all 26 edges.
  const std::vector<Stroke> strokes = {
      {"a click on a curve edge", "", "", {-1, 0, 0}, {-1, 0, 0}, "Erase edges", 2},
      {"Shift-drag across two edges", "", "shift", {1.5, 0.5, 0}, {3.5, 0.5, 0}, "Hide edges", 26},
      {"Ctrl, then a drag across two edges", "ctrl", "", {1.5, -0.5, 0}, {3.5, -0.5, 0}, "Soften edges", 26},
  };
  for (const Stroke& s : strokes) {
    SCOPED_TRACE(s.name);
    if (!s.latchKey.empty()) {
      ASSERT_TRUE(app.Key(s.latchKey));
    }
    if (!s.heldKey.empty()) {
      ASSERT_TRUE(app.KeyDown(s.heldKey));
    }
    const auto from = w.Screen(s.from);
    const auto to = w.Screen(s.to);
    if (from == to) {  // a click: moving to where the pointer is would wait for a move
      ASSERT_TRUE(app.MoveTo(from[0], from[1]));
      ASSERT_TRUE(app.Sync());
      ASSERT_TRUE(app.Press(1));
      ASSERT_TRUE(app.Release(1));
    } else {
      ASSERT_TRUE(app.Drag(1, from, to, 6));
    }
    if (!s.heldKey.empty()) {
      ASSERT_TRUE(app.KeyUp(s.heldKey));
    }
    if (!s.latchKey.empty()) {
      ASSERT_TRUE(app.Key(s.latchKey));  // back to erasing
    }
    ASSERT_TRUE(app.Sync());
    EXPECT_EQ(app.Ask("steps"), s.step);
    const std::string after = w.CheckedDump("after.txt");
    EXPECT_NE(after, before);
    const std::string edges = app.Ask("edges").value_or("");
    // Edges are separated by semicolons, so two edges hold one semicolon and count as 2. An empty
    // answer would count as 1, which no row expects.
    EXPECT_EQ(static_cast<std::size_t>(std::count(edges.begin(), edges.end(), ';')) + 1, s.edgesLeft);
    if (s.step == "Erase edges") {
      EXPECT_EQ(app.Ask("faces"), "");
    }
    // One undo must restore the first dump and empty the history, which shows that the stroke was
    // a single step. It also gives the next stroke the same starting model.
    EXPECT_EQ(app.Ask("undo"), "ok");
    EXPECT_EQ(w.CheckedDump("undone.txt"), before);
    EXPECT_EQ(app.Ask("steps"), "");
  }

  // Escape in the middle of a stroke: nothing changes, and the release that follows is ignored.
  const auto from = w.Screen({1.5, 0, 0});
  const auto to = w.Screen({3.5, 0, 0});
  ASSERT_TRUE(app.MoveTo(from[0], from[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  // The stop halfway, near x = 2.5, lies between the two lines, so the stroke has passed over both
  // when Escape comes.
  ASSERT_TRUE(app.MoveTo((from[0] + to[0]) / 2, from[1]));
  ASSERT_TRUE(app.MoveTo(to[0], to[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(w.CheckedDump("escaped.txt"), before);
  w.Quit();
}

TEST(EraserWindowTest, HoveringAnEdgeOutlinesItInBlue) {
  EraserWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  ASSERT_TRUE(app.Key("e"));
  ASSERT_TRUE(app.Sync());
  // Spots across the line x = 2 at several heights, a few pixels each side.
  std::vector<std::array<int, 2>> spots;
  // These heights avoid y = 0, where the pointer rests during the second grab.
  for (const double y : {-1.5, -0.75, 0.75, 1.5}) {
    const auto centre = w.Screen({2, y, 0});
    // Each height adds five neighbouring spots in a row, 20 in all; the loop at the end relies on
    // these groups of five.
    for (int dx = -2; dx <= 2; ++dx) spots.push_back({centre[0] + dx, centre[1]});
  }
  // This point lies right of the ring and beyond the ends of the lines, so no edge is under the
  // pointer in the plain grab.
  const auto away = w.Screen({0, 2.5, 0});
  ASSERT_TRUE(app.MoveTo(away[0], away[1]));
  ASSERT_TRUE(app.Sync());
  const fs::path plain = w.Folder() / "plain.ppm";
  ASSERT_TRUE(app.Grab(plain));

  const auto on = w.Screen({2, 0, 0});
  ASSERT_TRUE(app.MoveTo(on[0], on[1]));
  ASSERT_TRUE(app.Sync());
  const fs::path hovered = w.Folder() / "hovered.ppm";
  ASSERT_TRUE(app.Grab(hovered));

  const Rgb blue{26, 89, 255};  // (0.1, 0.35, 1.0)
  // Takes the closest match among one height's five spots, since the drawn line may fall a pixel
  // or two off centre. With no pixels it returns 255, which would pass the "no blue" check, so
  // both sizes are asserted first.
  const auto nearest = [&](const std::vector<Rgb>& pixels, std::size_t first) {
    int best = 255;
    for (std::size_t i = first; i < first + 5 && i < pixels.size(); ++i)
      best = std::min(best, app_testing::Distance(pixels[i], blue));
    return best;
  };
  const std::vector<Rgb> without = ReadPixels(plain, spots);
  const std::vector<Rgb> with = ReadPixels(hovered, spots);
  ASSERT_EQ(with.size(), spots.size());
  ASSERT_EQ(without.size(), spots.size());
  for (std::size_t i = 0; i < spots.size(); i += 5) {
    SCOPED_TRACE(i / 5);
    EXPECT_LE(nearest(with, i), 12) << "blue along the hovered edge";
    EXPECT_GT(nearest(without, i), 60) << "no blue before the hover";
  }
  w.Quit();
}

}  // namespace
