// The Rectangle tool in the real window: after R and a first click, a pointer move shows the
// blue outline of a ground rectangle on the screen; a size typed after a rectangle replaces it
// within its one "Draw rectangle" step, which undo takes back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "model/ModelBuilder.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Pixel = std::array<int, 3>;
using Spot = std::array<int, 2>;

/// PIL's reading of `image` at the points; empty when it cannot be read.
std::vector<Pixel> ReadPixels(const fs::path& image, const std::vector<Spot>& points) {
  std::string command = "/usr/bin/python3 '" + std::string(PLENORA_SOURCE_DIR) + "/tests/app/window/read_pixels.py' '" +
                        image.string() + "'";
  for (const Spot& p : points) command += " " + std::to_string(p[0]) + "," + std::to_string(p[1]);
  std::vector<Pixel> pixels;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return pixels;
  int width = 0;
  int height = 0;
  if (std::fscanf(pipe, "%d %d", &width, &height) == 2) {
    Pixel c{};
    while (std::fscanf(pipe, "%d %d %d", &c[0], &c[1], &c[2]) == 3) pixels.push_back(c);
  }
  pclose(pipe);
  return pixels;
}

int Distance(const Pixel& a, const Pixel& b) {
  int d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

// The outline of a rectangle in the blue plane.
constexpr Pixel kBlueOutline{26, 64, 230};

struct Window {
  testing_support::ScratchFolder scratch{"drawing-rectangle-window"};
  fs::path channel = scratch.path() / "channel";
  std::optional<app_testing::WindowHarness> app;
  std::string tableEnd;
  std::optional<Spot> pointer;

  void Start() {
    const fs::path project = scratch.path() / "empty.plen";
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 1, 0, {});
    auto empty = builder.Finish();
    ASSERT_TRUE(empty.has_value());
    app_testing::WriteProjectAt(project, *empty, model::Camera({1, -7, 8}, {1, 1, 0}, {0, 0, 1}, true, 45.0));
    fs::create_directories(channel);
    app.emplace(PLENORA_WINDOW_HARNESS, channel, project,
                app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch.path() / "data").string()},
                                                        {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
    ASSERT_TRUE(app->WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  }

  Spot Screen(double x, double y, double z) {
    const std::optional<std::array<int, 2>> spot = app->ScreenOf(x, y, z);
    EXPECT_TRUE(spot.has_value()) << x << " " << y << " " << z;
    return spot.value_or(Spot{0, 0});
  }

  // A move to where the pointer already is would wait for motion that never comes.
  bool MoveTo(const Spot& s) {
    if (pointer == s) return true;
    pointer = s;
    return app->MoveTo(s[0], s[1]) && app->Sync();
  }
  bool Click(const Spot& s) { return MoveTo(s) && app->Press(1) && app->Release(1) && app->Sync(); }

  std::string Dump(const std::string& name) {
    const fs::path path = scratch.path() / name;
    const std::optional<std::string> answer =
        tableEnd.empty() ? app->Ask("dump", path.string()) : app->Ask("dumpto", tableEnd + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    if (tableEnd.empty() && answer) tableEnd = answer->substr(3);
    return app_testing::ReadFile(path);
  }

  void Quit() {
    EXPECT_EQ(app->Ask("quit"), "ok");
    EXPECT_EQ(app->Process().Wait(std::chrono::seconds(30)).code, 0);
  }
};

// Spots across a side a–b, inner part only (the ends carry the input point's markers), each a
// 5 × 5 square: a line three pixels wide crosses every such square.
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

/// How many of the squares hold a pixel of `colour` in `image`.
int SquaresHolding(const fs::path& image, const std::vector<std::vector<Spot>>& squares, const Pixel& colour) {
  std::vector<Spot> spots;
  for (const std::vector<Spot>& square : squares) spots.insert(spots.end(), square.begin(), square.end());
  const std::vector<Pixel> pixels = ReadPixels(image, spots);
  EXPECT_EQ(pixels.size(), spots.size());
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

TEST(DrawingWindowRectangleTest, APointerMoveAfterTheFirstCornerShowsTheBlueOutline) {
  Window w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  ASSERT_TRUE(w.app->Key("r"));
  ASSERT_TRUE(w.app->Sync());
  ASSERT_EQ(w.app->Ask("tool"), "5");
  ASSERT_TRUE(w.Click(w.Screen(0, 0, 0)));

  // The far sides of the rectangle from the origin to (2, 1.5, 0), away from the axis lines.
  std::vector<std::vector<Spot>> squares = AcrossSide(w.Screen(2, 0, 0), w.Screen(2, 1.5, 0));
  for (auto& square : AcrossSide(w.Screen(0, 1.5, 0), w.Screen(2, 1.5, 0))) squares.push_back(std::move(square));
  const fs::path before = w.scratch.path() / "before.ppm";
  ASSERT_TRUE(w.app->Grab(before));
  ASSERT_TRUE(w.MoveTo(w.Screen(2, 1.5, 0)));
  const fs::path after = w.scratch.path() / "after.ppm";
  ASSERT_TRUE(w.app->Grab(after));
  EXPECT_EQ(w.app->Ask("steps"), "") << "a preview changes nothing";
  ASSERT_TRUE(w.app->Key("Escape"));
  ASSERT_TRUE(w.app->Sync());
  const fs::path cancelled = w.scratch.path() / "cancelled.ppm";
  ASSERT_TRUE(w.app->Grab(cancelled));
  // Read once the application has ended: its frames would starve the reader.
  w.Quit();

  EXPECT_EQ(SquaresHolding(before, squares, kBlueOutline), 0) << "no outline before the pointer moves";
  EXPECT_EQ(SquaresHolding(after, squares, kBlueOutline), static_cast<int>(squares.size()));
  EXPECT_EQ(SquaresHolding(cancelled, squares, kBlueOutline), 0) << "Escape drops the outline";
}

TEST(DrawingWindowRectangleTest, ASizeTypedAfterARectangleReplacesItInItsOneStep) {
  Window w;
  ASSERT_NO_FATAL_FAILURE(w.Start());
  const std::string before = w.Dump("before.txt");
  ASSERT_TRUE(before.ends_with("\nvalid\n")) << before;
  ASSERT_TRUE(w.app->Key("r"));
  ASSERT_TRUE(w.Click(w.Screen(0, 0, 0)));
  ASSERT_TRUE(w.MoveTo(w.Screen(3, 2, 0)));
  ASSERT_TRUE(w.Click(w.Screen(3, 2, 0)));
  EXPECT_EQ(w.app->Ask("steps"), "Draw rectangle");
  const std::string clicked = w.Dump("clicked.txt");
  EXPECT_TRUE(clicked.ends_with("\nvalid\n")) << clicked;

  for (const char* key : {"4", "m", "comma", "space", "3", "m", "Return"}) ASSERT_TRUE(w.app->Key(key)) << key;
  ASSERT_TRUE(w.app->Sync());
  EXPECT_EQ(w.app->Ask("steps"), "Draw rectangle") << "the typed size amends the step";
  EXPECT_FALSE(w.app->Ask("message").value_or("").starts_with("Tool input failed"));
  const std::string amended = w.Dump("amended.txt");
  EXPECT_TRUE(amended.ends_with("\nvalid\n")) << amended;
  for (const char* corner : {"vertex(0,0,0)", "vertex(4,0,0)", "vertex(4,3,0)", "vertex(0,3,0)"}) {
    EXPECT_NE(amended.find(corner), std::string::npos) << corner << "\n" << amended;
  }
  std::size_t vertices = 0;
  for (std::size_t at = amended.find("vertex("); at != std::string::npos; at = amended.find("vertex(", at + 1)) {
    ++vertices;
  }
  EXPECT_EQ(vertices, 4u) << "the clicked rectangle is gone\n" << amended;

  EXPECT_EQ(w.app->Ask("undo"), "ok");
  EXPECT_EQ(w.app->Ask("steps"), "");
  EXPECT_EQ(w.Dump("undone.txt"), before);
  w.Quit();
}

}  // namespace
