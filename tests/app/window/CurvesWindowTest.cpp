// Arcs and freehand curves drawn in the real window: each is one named undo step that leaves
// a sound model, and undo gives back the exact model from before it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

// Serves both for the edges a test puts into the project and for those read back from the running
// application, so the two share one coordinate form.
struct Segment {
  P3 a, b;
};

// Empty text gives no parts and a trailing separator adds none, but two separators in a row give
// an empty part: "a;;b" splits into three. Counting parts therefore counts the items in an answer.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

/// A project holding the given lone edges, seen from above and to the south, and the
/// application on it.
class CurvesWindow {
 public:
  // The project file is written before the harness is started on it. Starting is not waiting: a
  // test still has to call WaitReady before it asks for anything.
  CurvesWindow(const char* name, const std::vector<Segment>& edges)
      : scratch_{name}, channel_(scratch_.path() / "channel"), project_(scratch_.path() / "project.plen") {
    fs::create_directories(channel_);
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 1, 0, {});
    // Each segment gets two vertices of its own, even where two segments meet at a point.
    for (const Segment& s : edges) {
      const model::Vertex a = builder.AddVertex(builder.RootContext(), s.a);
      const model::Vertex b = builder.AddVertex(builder.RootContext(), s.b);
      builder.AddEdge(builder.RootContext(), a, b, std::nullopt, model::EdgeFlags{});
    }
    auto made = builder.Finish();
    EXPECT_TRUE(made.has_value());
    app_testing::WriteProjectAt(project_, *made, model::Camera({1, -5, 8}, {1, 0.5, 0}, {0, 0, 1}, true, 45.0));
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Channel() const { return channel_; }

  // A point with no screen position records a failure and yields (0, 0), so the caller carries on
  // with that pixel.
  std::array<int, 2> Screen(const P3& p) {
    const std::optional<std::array<int, 2>> screen = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(screen.has_value()) << p.x << " " << p.y << " " << p.z;
    return screen.value_or(std::array<int, 2>{0, 0});
  }

  /// The exact dump; the first records the table end that later dumps stop at.
  std::string Dump(const std::string& name) {
    const fs::path path = scratch_.path() / name;
    // The first call sends "dump"; later ones send "dumpto" with the recorded end, which keeps
    // them comparable with the first text. Take the reference dump before the first edit.
    const std::optional<std::string> answer =
        tableEnd_.empty() ? app_->Ask("dump", path.string()) : app_->Ask("dumpto", tableEnd_ + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    // Drops the three characters of "ok ", so "ok 57" would leave "57".
    if (tableEnd_.empty() && answer) tableEnd_ = answer->substr(3);
    return app_testing::ReadFile(path);
  }

  // Soundness is asked for twice: in the last line of the dump and in the harness's own "check"
  // answer. This takes a dump too, so it counts as the first one if none came before.
  void ExpectSound(const std::string& name) {
    const std::string dump = Dump(name);
    EXPECT_TRUE(dump.ends_with("\nvalid\n")) << name;
    EXPECT_EQ(app_->Ask("check"), "sound") << name;
  }

  // A failed ASSERT returns from this helper only; the calling test, or ClickAt, runs on.
  void PointAt(const P3& p) {
    const std::array<int, 2> s = Screen(p);
    ASSERT_TRUE(app_->MoveTo(s[0], s[1]));
    ASSERT_TRUE(app_->Sync());
  }

  void ClickAt(const P3& p) {
    PointAt(p);
    ASSERT_TRUE(app_->Press(1));
    ASSERT_TRUE(app_->Release(1));
    ASSERT_TRUE(app_->Sync());
  }

  std::vector<Segment> Edges() {
    std::vector<Segment> edges;
    // No answer at all is treated as an empty list of edges, so the callers' counts are what catch
    // it.
    for (const std::string& part : Split(app_->Ask("edges").value_or(""), ';')) {
      std::istringstream in(part);
      Segment s;
      in >> s.a.x >> s.a.y >> s.a.z >> s.b.x >> s.b.y >> s.b.z;
      // A part with fewer than six numbers fails here but is still added to the list.
      EXPECT_TRUE(in) << part;
      edges.push_back(s);
    }
    return edges;
  }

  // Goes last in a test, since it waits up to 30 seconds for the process to end and expects exit
  // code 0.
  void Quit() {
    EXPECT_EQ(app_->Ask("quit"), "ok");
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
  }

 private:
  // Declared first because the two paths below are built from it, and destroyed last, after the
  // harness that works inside it.
  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  fs::path project_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  // Empty until the first dump has been answered.
  std::string tableEnd_;
};

// The chord from (0, 0, 0) to (2, 0, 0) has half-length 1, so a bulge of 1 gives the radius (1 * 1
// + 1 * 1) / (2 * 1) = 1: a half circle about (1, 0, 0) with its apex at (1, 1, 0).
TEST(CurvesWindowTest, AnArcWithATypedBulgeIsOneStepOnItsCircle) {
  CurvesWindow w("curves-window-arc", {{{2, 0, 0}, {2, -1, 0}}});
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.Dump("before.txt");
  ASSERT_TRUE(app.Key("a"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("tool"), "18");
  w.ClickAt({0, 0, 0});
  w.ClickAt({2, 0, 0});
  // The pointer picks the side of the chord, here +y, at a height of only 0.5; the apex check
  // below proves that the typed 1 m decides the bulge.
  w.PointAt({1, 0.5, 0});
  for (const char* key : {"1", "m", "Return"}) ASSERT_TRUE(app.Key(key));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("steps"), "Draw arc");
  w.ExpectSound("arc.txt");

  const std::vector<Segment> edges = w.Edges();
  // The 24 pieces of the arc plus the edge the project started with.
  EXPECT_EQ(edges.size(), 25u);
  int onCircle = 0;
  bool apex = false;
  for (const Segment& s : edges) {
    bool around = true;
    for (const P3& p : {s.a, s.b}) {
      // Both ends must lie on the circle. The starting edge touches it at (2, 0, 0), but its other
      // end is √2 from the centre, so it is not counted.
      around = around && std::abs(cgmath::Distance(p, {1, 0, 0}) - 1.0) <= 1e-9 && std::abs(p.z) <= 1e-9;
      apex = apex || cgmath::Distance(p, {1, 1, 0}) <= 1e-9;
    }
    onCircle += around ? 1 : 0;
  }
  EXPECT_EQ(onCircle, 24);
  EXPECT_TRUE(apex);

  EXPECT_EQ(app.Ask("undo"), "ok");
  // Compared as whole text, so any difference left behind by the undo fails.
  EXPECT_EQ(w.Dump("undone.txt"), before);
  w.Quit();
}

TEST(CurvesWindowTest, AFreehandStrokeBackToItsStartIsOneClosedCurveWithAFace) {
  CurvesWindow w("curves-window-freehand", {});
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.Dump("before.txt");
  ASSERT_EQ(app.Ask("usetool", "14"), "ok");
  ASSERT_EQ(app.Ask("tool"), "14");

  const P3 centre{1, 0.5, 0};
  const std::array<int, 2> start = w.Screen(centre + cgmath::Vector3<double>{1, 0, 0});
  ASSERT_TRUE(app.MoveTo(start[0], start[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  // Steps of 1/42 turn, 40 of them, stop at about 343 degrees and leave the circle open; the move
  // after the loop brings the pointer back. The button stays down throughout, making it all one
  // stroke.
  for (int i = 1; i <= 40; ++i) {
    const double a = 2 * std::numbers::pi * i / 42.0;
    const std::array<int, 2> s = w.Screen(centre + cgmath::Vector3<double>{std::cos(a), std::sin(a), 0});
    ASSERT_TRUE(app.MoveTo(s[0], s[1]));
  }
  ASSERT_TRUE(app.MoveTo(start[0] + 3, start[1] - 2));  // within 8 pixels of the start
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("steps"), "Draw freehand");
  w.ExpectSound("freehand.txt");

  // A closed chain: every end is shared by exactly two edges.
  const std::vector<Segment> edges = w.Edges();
  // Also keeps the loop over the ends below from passing on an empty list.
  EXPECT_GT(edges.size(), 20u);
  std::map<std::tuple<double, double, double>, int> ends;
  for (const Segment& s : edges) {
    // The coordinates are compared exactly as map keys, so ends that merely lie close together
    // count as separate points and fail the check for two.
    for (const P3& p : {s.a, s.b}) ++ends[{p.x, p.y, p.z}];
  }
  for (const auto& [p, count] : ends) EXPECT_EQ(count, 2) << std::get<0>(p) << " " << std::get<1>(p);
  // No answer or an empty one splits into zero parts, so a curve without a face fails here.
  EXPECT_EQ(Split(app.Ask("faces").value_or(""), ';').size(), 1u);

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undone.txt"), before);
  w.Quit();
}

}  // namespace
