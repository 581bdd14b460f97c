// Drawing in the real window with the pointer and typed values: each edge or shape is one
// named undo step, every step leaves a sound model, and each undo gives back the exact model
// from before its step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

struct Segment {
  P3 a, b;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

/// The harness's "edges" answer as segments.
std::vector<Segment> ParseEdges(const std::string& text) {
  std::vector<Segment> edges;
  for (const std::string& part : Split(text, ';')) {
    std::istringstream in(part);
    Segment s;
    in >> s.a.x >> s.a.y >> s.a.z >> s.b.x >> s.b.y >> s.b.z;
    EXPECT_TRUE(in) << part;
    edges.push_back(s);
  }
  return edges;
}

bool SameEdge(const Segment& s, const P3& a, const P3& b, double tolerance) {
  return (cgmath::Distance(s.a, a) <= tolerance && cgmath::Distance(s.b, b) <= tolerance) ||
         (cgmath::Distance(s.a, b) <= tolerance && cgmath::Distance(s.b, a) <= tolerance);
}

/// An empty project seen from above and a little to the south, and the application on it.
class DrawingWindow {
 public:
  explicit DrawingWindow(const char* name)
      : scratch_{name},
        channel_(scratch_.path() / "channel"),
        project_(scratch_.path() / "empty.plen"),
        app_(Start()) {}

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Channel() const { return channel_; }
  fs::path File(const std::string& name) const { return scratch_.path() / name; }

  /// The window pixel where the model point shows.
  std::array<int, 2> Screen(const P3& p) {
    const std::optional<std::array<int, 2>> screen = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(screen.has_value()) << p.x << " " << p.y << " " << p.z;
    return screen.value_or(std::array<int, 2>{0, 0});
  }

  /// The exact dump: the first one records the table end that later dumps leave deleted
  /// records past, as undo leaves them.
  std::string Dump(const std::string& name) {
    const fs::path path = scratch_.path() / name;
    const std::optional<std::string> answer =
        tableEnd_.empty() ? app_->Ask("dump", path.string()) : app_->Ask("dumpto", tableEnd_ + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    if (tableEnd_.empty() && answer) tableEnd_ = answer->substr(3);
    return app_testing::ReadFile(path);
  }

  /// A dump taken after a step: valid, and the drawing checks find nothing.
  std::string CheckedDump(const std::string& name) {
    std::string dump = Dump(name);
    EXPECT_TRUE(dump.ends_with("\nvalid\n")) << name << ": " << dump.substr(dump.rfind('\n', dump.size() - 2));
    EXPECT_EQ(app_->Ask("check"), "sound") << name;
    return dump;
  }

  /// Moves the pointer to where the model point shows and waits for it to arrive.
  void PointAt(const P3& p) {
    const std::optional<std::array<int, 2>> screen = app_->ScreenOf(p.x, p.y, p.z);
    ASSERT_TRUE(screen.has_value()) << p.x << " " << p.y << " " << p.z;
    ASSERT_TRUE(app_->MoveTo((*screen)[0], (*screen)[1]));
    ASSERT_TRUE(app_->Sync());
  }

  void ClickAt(const P3& p) {
    PointAt(p);
    ASSERT_TRUE(app_->Press(1));
    ASSERT_TRUE(app_->Release(1));
    ASSERT_TRUE(app_->Sync());
  }

  /// Types the text key by key (blanks as "space", commas as "comma"), then Enter.
  void TypeAndEnter(const std::string& text) {
    for (const char c : text) {
      const std::string key = c == ' ' ? "space" : c == ',' ? "comma" : std::string(1, c);
      ASSERT_TRUE(app_->Key(key));
    }
    ASSERT_TRUE(app_->Key("Return"));
    ASSERT_TRUE(app_->Sync());
  }

  std::vector<Segment> Edges() { return ParseEdges(app_->Ask("edges").value_or("")); }

  void Quit() {
    EXPECT_EQ(app_->Ask("quit"), "ok");
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
  }

 private:
  std::unique_ptr<app_testing::WindowHarness> Start() {
    fs::create_directories(channel_);
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 1, 0, {});
    auto empty = builder.Finish();
    EXPECT_TRUE(empty.has_value());
    app_testing::WriteProjectAt(project_, *empty, model::Camera({2, -12, 14}, {2, 1, 0}, {0, 0, 1}, true, 45.0));
    return std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  fs::path project_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::string tableEnd_;
};

/// L; click the origin; toward +x "1m" Enter; toward +y "2m" Enter; Esc. Returns the dumps
/// before the first line, after it and after the second.
std::array<std::string, 3> DrawTwoLines(DrawingWindow& w) {
  app_testing::WindowHarness& app = w.App();
  std::array<std::string, 3> dumps;
  dumps[0] = w.CheckedDump("before.txt");
  EXPECT_TRUE(app.Key("l"));
  EXPECT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("tool"), "4");
  w.ClickAt({0, 0, 0});
  w.PointAt({0.6, 0, 0});
  w.TypeAndEnter("1m");
  EXPECT_EQ(app.Ask("steps"), "Draw line");
  dumps[1] = w.CheckedDump("line1.txt");
  w.PointAt({1, 1.2, 0});
  w.TypeAndEnter("2m");
  EXPECT_EQ(app.Ask("steps"), "Draw line|Draw line");
  dumps[2] = w.CheckedDump("line2.txt");
  EXPECT_TRUE(app.Key("Escape"));
  EXPECT_TRUE(app.Sync());

  const std::vector<Segment> edges = w.Edges();
  EXPECT_EQ(edges.size(), 2u);
  if (edges.size() == 2) {
    // Typed lengths along axis inferences: exact.
    EXPECT_TRUE(SameEdge(edges[0], {0, 0, 0}, {1, 0, 0}, 0.0) || SameEdge(edges[1], {0, 0, 0}, {1, 0, 0}, 0.0));
    EXPECT_TRUE(SameEdge(edges[0], {1, 0, 0}, {1, 2, 0}, 0.0) || SameEdge(edges[1], {1, 0, 0}, {1, 2, 0}, 0.0));
  }
  EXPECT_EQ(app.Ask("faces"), "");
  return dumps;
}

TEST(DrawingWindowTest, TwoTypedLinesAreTwoStepsThatUndoTakesBackOneByOne) {
  DrawingWindow w("drawing-window-lines");
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::array<std::string, 3> dumps = DrawTwoLines(w);
  ASSERT_FALSE(::testing::Test::HasFailure());

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undo1.txt"), dumps[1]);
  EXPECT_EQ(app.Ask("steps"), "Draw line");
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undo2.txt"), dumps[0]);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

/// The harness's "faces" answer: each face's outer corners.
std::vector<std::vector<P3>> ParseFaces(const std::string& text) {
  std::vector<std::vector<P3>> faces;
  for (const std::string& face : Split(text, ';')) {
    std::vector<P3> corners;
    for (const std::string& corner : Split(face, ',')) {
      std::istringstream in(corner);
      P3 p;
      in >> p.x >> p.y >> p.z;
      EXPECT_TRUE(in) << corner;
      corners.push_back(p);
    }
    faces.push_back(std::move(corners));
  }
  return faces;
}

TEST(DrawingWindowTest, ARectangleTypedFromALinesEndIsOneMoreStep) {
  DrawingWindow w("drawing-window-rectangle");
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::array<std::string, 3> lines = DrawTwoLines(w);
  ASSERT_FALSE(::testing::Test::HasFailure());

  ASSERT_TRUE(app.Key("r"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("tool"), "5");
  w.ClickAt({1, 2, 0});
  w.PointAt({2.6, 3.1, 0});
  w.TypeAndEnter("4m, 3m");
  EXPECT_EQ(app.Ask("steps"), "Draw line|Draw line|Draw rectangle");
  EXPECT_FALSE(app.Ask("message").value_or("").starts_with("Tool input failed"));
  w.CheckedDump("rectangle.txt");

  const P3 corners[] = {{1, 2, 0}, {5, 2, 0}, {5, 5, 0}, {1, 5, 0}};
  const std::vector<Segment> edges = w.Edges();
  EXPECT_EQ(edges.size(), 6u);
  for (int i = 0; i < 4; ++i) {
    bool found = false;
    for (const Segment& s : edges) found = found || SameEdge(s, corners[i], corners[(i + 1) % 4], 1e-9);
    EXPECT_TRUE(found) << "side " << i;
  }
  const std::vector<std::vector<P3>> faces = ParseFaces(app.Ask("faces").value_or(""));
  ASSERT_EQ(faces.size(), 1u);
  ASSERT_EQ(faces[0].size(), 4u);
  for (const P3& corner : corners) {
    bool found = false;
    for (const P3& p : faces[0]) found = found || cgmath::Distance(p, corner) <= 1e-9;
    EXPECT_TRUE(found) << corner.x << " " << corner.y;
  }

  // Each undo gives back the exact model from before its step.
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undo1.txt"), lines[2]);
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undo2.txt"), lines[1]);
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undo3.txt"), lines[0]);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

TEST(DrawingWindowTest, InputsInOneBurstContinueTheChainAfterEachEdge) {
  // The next event may come before the next frame: the session catches the picking data up
  // with each edge at once, so the chain goes on from every end.
  DrawingWindow w("drawing-window-burst");
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  ASSERT_TRUE(app.Key("l"));
  w.ClickAt({0, 0, 0});
  const P3 toward[] = {{0.6, 0, 0}, {1, 0.6, 0}, {0.4, 1, 0}, {0, 0.4, 0}};
  std::string burst;
  for (const P3& p : toward) {
    const std::optional<std::array<int, 2>> screen = app.ScreenOf(p.x, p.y, p.z);
    ASSERT_TRUE(screen.has_value());
    burst += " mousemove " + std::to_string((*screen)[0]) + " " + std::to_string((*screen)[1]) +
             " key --delay 0 1 Return sleep 0.002";
  }
  ASSERT_TRUE(app.Burst(burst));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("steps"), "Draw line|Draw line|Draw line|Draw line");
  const std::vector<Segment> edges = w.Edges();
  EXPECT_EQ(edges.size(), 4u);
  const P3 corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    bool found = false;
    for (const Segment& s : edges) found = found || SameEdge(s, corners[i], corners[i + 1], 0.0);
    EXPECT_TRUE(found) << "edge " << i;
  }
  // The square closed its chain and became a face.
  EXPECT_EQ(Split(app.Ask("faces").value_or(""), ';').size(), 1u);
  w.CheckedDump("square.txt");
  w.Quit();
}

/// Edges of `edges` with both ends `radius` from `centre`, in the plane z = centre.z.
std::size_t EdgesAround(const std::vector<Segment>& edges, const P3& centre, double radius) {
  std::size_t count = 0;
  for (const Segment& s : edges) {
    bool around = true;
    for (const P3& p : {s.a, s.b}) {
      around = around && std::abs(cgmath::Distance(p, centre) - radius) <= 1e-9 && std::abs(p.z - centre.z) <= 1e-9;
    }
    count += around ? 1 : 0;
  }
  return count;
}

/// The mean of the ends of the edges that lie wholly within `reach` of `near`: the centre of a
/// regular polygon drawn there.
P3 CentreOfEdgesNear(const std::vector<Segment>& edges, const P3& near, double reach) {
  double x = 0, y = 0, z = 0;
  int n = 0;
  for (const Segment& s : edges) {
    if (cgmath::Distance(s.a, near) > reach || cgmath::Distance(s.b, near) > reach) continue;
    for (const P3& p : {s.a, s.b}) {
      x += p.x;
      y += p.y;
      z += p.z;
      ++n;
    }
  }
  return n == 0 ? near : P3{x / n, y / n, z / n};
}

bool HasEnd(const std::vector<Segment>& edges, const P3& p, double tolerance) {
  for (const Segment& s : edges) {
    if (cgmath::Distance(s.a, p) <= tolerance || cgmath::Distance(s.b, p) <= tolerance) return true;
  }
  return false;
}

TEST(DrawingWindowTest, ACircleAndAPolygonEachWithAClickAndATypedRadiusAreOneStepEach) {
  DrawingWindow w("drawing-window-radial");
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");

  // C: the centre at the origin, then "2m": 24 edges around it, the first vertex on the red axis.
  ASSERT_TRUE(app.Key("c"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("tool"), "12");
  w.ClickAt({0, 0, 0});
  w.PointAt({0.7, 0.9, 0});
  w.TypeAndEnter("2m");
  EXPECT_EQ(app.Ask("steps"), "Draw circle");
  const std::string circle = w.CheckedDump("circle.txt");
  std::vector<Segment> edges = w.Edges();
  EXPECT_EQ(edges.size(), 24u);
  EXPECT_EQ(EdgesAround(edges, {0, 0, 0}, 2.0), 24u);
  EXPECT_TRUE(HasEnd(edges, {2, 0, 0}, 1e-12));
  EXPECT_EQ(Split(app.Ask("faces").value_or(""), ';').size(), 1u);

  // Y: "+" and "-" twice each step the sides back to six, their characters are not typed; then
  // a click near (6, 0, 0) for the centre and "1m" with the pointer straight toward +y: the
  // first vertex lies there.
  ASSERT_TRUE(app.Key("y"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("tool"), "19");
  for (const char* key : {"plus", "plus", "minus", "minus"}) ASSERT_TRUE(app.Key(key));
  w.ClickAt({6, 0, 0});
  w.PointAt({6, 0.8, 0});
  w.TypeAndEnter("1m");
  EXPECT_EQ(app.Ask("steps"), "Draw circle|Draw polygon");
  const std::string polygon = w.CheckedDump("polygon.txt");
  edges = w.Edges();
  EXPECT_EQ(edges.size(), 30u);
  const P3 centre = CentreOfEdgesNear(edges, {6, 0, 0}, 1.5);
  EXPECT_LT(cgmath::Distance(centre, {6, 0, 0}), 0.05);
  EXPECT_EQ(EdgesAround(edges, centre, 1.0), 6u) << app.Ask("edges").value_or("");
  EXPECT_TRUE(HasEnd(edges, {centre.x, centre.y + 1, centre.z}, 1e-3));
  EXPECT_EQ(Split(app.Ask("faces").value_or(""), ';').size(), 2u);
  EXPECT_NE(polygon, circle);

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undo1.txt"), circle);
  EXPECT_EQ(app.Ask("steps"), "Draw circle");
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.Dump("undo2.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

using app_testing::Distance;
using app_testing::Pixel;
using app_testing::ReadPixels;
using app_testing::Spot;

// The outline of a rectangle in the blue plane, (0.1, 0.25, 0.9).
constexpr Pixel kBlueOutline{26, 64, 230};

// 5 x 5 squares across the inner part of the side a-b (the ends carry the input point's
// markers): a line three pixels wide crosses each of them.
std::vector<std::vector<Spot>> AcrossSide(const Spot& a, const Spot& b) {
  std::vector<std::vector<Spot>> squares;
  for (int step = 1; step <= 4; ++step) {
    const double t = 0.2 * step;
    const int cx = static_cast<int>(std::lround(a[0] + (b[0] - a[0]) * t));
    const int cy = static_cast<int>(std::lround(a[1] + (b[1] - a[1]) * t));
    std::vector<Spot> square;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) square.push_back({cx + dx, cy + dy});
    }
    squares.push_back(std::move(square));
  }
  return squares;
}

/// How many of the squares hold a pixel of `colour` in `image`; -1 when it cannot be read.
int SquaresHolding(const fs::path& image, const std::vector<std::vector<Spot>>& squares, const Pixel& colour) {
  std::vector<Spot> spots;
  for (const std::vector<Spot>& square : squares) spots.insert(spots.end(), square.begin(), square.end());
  const std::vector<Pixel> pixels = ReadPixels(image, spots);
  if (pixels.size() != spots.size()) return -1;
  int holding = 0;
  auto pixel = pixels.begin();
  for (const std::vector<Spot>& square : squares) {
    const auto end = pixel + static_cast<std::ptrdiff_t>(square.size());
    if (std::any_of(pixel, end, [&](const Pixel& p) { return Distance(p, colour) <= 40; })) ++holding;
    pixel = end;
  }
  return holding;
}

TEST(DrawingWindowTest, APointerMoveAfterTheFirstCornerShowsTheBlueOutline) {
  DrawingWindow w("drawing-window-outline");
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  ASSERT_TRUE(app.Key("r"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("tool"), "5");
  w.ClickAt({0, 0, 0});

  // The far sides of the rectangle from the origin to (2, 1.5, 0), away from the axis lines.
  std::vector<std::vector<Spot>> squares = AcrossSide(w.Screen({2, 0, 0}), w.Screen({2, 1.5, 0}));
  for (auto& square : AcrossSide(w.Screen({0, 1.5, 0}), w.Screen({2, 1.5, 0}))) squares.push_back(std::move(square));
  const fs::path before = w.File("before.ppm");
  ASSERT_TRUE(app.Grab(before));
  w.PointAt({2, 1.5, 0});
  const fs::path after = w.File("after.ppm");
  ASSERT_TRUE(app.Grab(after));
  EXPECT_EQ(app.Ask("steps"), "") << "a preview changes nothing";
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  const fs::path cancelled = w.File("cancelled.ppm");
  ASSERT_TRUE(app.Grab(cancelled));
  // Read once the application has ended: its frames would starve the reader.
  w.Quit();

  EXPECT_EQ(SquaresHolding(before, squares, kBlueOutline), 0) << "no outline before the pointer moves";
  EXPECT_EQ(SquaresHolding(after, squares, kBlueOutline), static_cast<int>(squares.size()));
  EXPECT_EQ(SquaresHolding(cancelled, squares, kBlueOutline), 0) << "Escape drops the outline";
}

TEST(DrawingWindowTest, ASizeTypedRightAfterARectangleReplacesItInItsOneStep) {
  DrawingWindow w("drawing-window-resize");
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  ASSERT_TRUE(app.Key("r"));
  w.ClickAt({0, 0, 0});
  w.PointAt({3, 2, 0});
  // The second click and the typed size in one burst: the size may arrive before the next
  // frame, so the session must have caught the picking data up with the rectangle at once.
  ASSERT_TRUE(app.Burst("mousedown 1 mouseup 1 key --delay 0 4 m comma space 3 m Return"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("steps"), "Draw rectangle") << "the typed size amends the rectangle's step";
  EXPECT_FALSE(app.Ask("message").value_or("").starts_with("Tool input failed"));
  w.CheckedDump("resized.txt");

  const P3 corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}};
  const std::vector<Segment> edges = w.Edges();
  EXPECT_EQ(edges.size(), 4u) << "the clicked rectangle is gone";
  for (int i = 0; i < 4; ++i) {
    bool found = false;
    for (const Segment& s : edges) found = found || SameEdge(s, corners[i], corners[(i + 1) % 4], 1e-9);
    EXPECT_TRUE(found) << "side " << i;
  }
  EXPECT_EQ(ParseFaces(app.Ask("faces").value_or("")).size(), 1u);

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(w.Dump("undone.txt"), before);
  w.Quit();
}

}  // namespace
