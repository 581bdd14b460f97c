// The status bar's value box in the real window: a typed size the Rectangle tool refuses shows
// why after the value, in the error colour, and makes nothing; a good one is previewed, makes
// the rectangle and leaves its size in the box; a distance typed for Extrude moves the preview
// there before Enter, wherever the pointer is, and stays in the box once applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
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
using app_testing::GrabImage;
using P3 = cgmath::Point3<double>;

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kStatusTop = kHeight - 34;

/// Reddish: the error colour, also where glyph edges blend it with the box's dark fill.
bool Reddish(const app_testing::Pixel& p) { return p[0] >= 110 && p[0] - p[1] >= 35 && p[0] - p[2] >= 35; }

/// The columns of the value box's inside (its border left out) that hold reddish pixels: the
/// caret alone takes one or two, a refusal's text many.
int ReddishColumns(const GrabImage& grab) {
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
  for (int y = kStatusTop; y < kHeight; ++y) {
    for (int x = kWidth / 2; x < kWidth; ++x) {
      if (!Reddish(grab.At(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  std::set<int> columns;
  for (int y = top + 3; y <= bottom - 3; ++y) {
    for (int x = left + 3; x <= right - 3; ++x) {
      if (Reddish(grab.At(x, y))) columns.insert(x);
    }
  }
  return static_cast<int>(columns.size());
}

/// Whether the preview's outline colour shows within 3 pixels above or below the spot.
bool OutlineNear(const GrabImage& grab, const std::array<int, 2>& spot) {
  const app_testing::Pixel outline{26, 89, 255};
  for (int dy = -3; dy <= 3; ++dy) {
    if (app_testing::Distance(grab.At(spot[0], spot[1] + dy), outline) <= 60) return true;
  }
  return false;
}

/// An empty model in metres seen from above and a little to the south, and the application on it.
class ValueBoxWindow {
 public:
  ValueBoxWindow() : scratch_{"value-box-window"}, channel_(scratch_.path() / "channel") {
    fs::create_directories(channel_);
    const fs::path project = scratch_.path() / "empty.plen";
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 1, 0, {});
    auto empty = builder.Finish();
    EXPECT_TRUE(empty.has_value());
    app_testing::WriteProjectAt(project, *empty, model::Camera({2, -12, 14}, {2, 1, 0}, {0, 0, 1}, true, 45.0));
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Channel() const { return channel_; }

  std::array<int, 2> Screen(const P3& p) {
    const std::optional<std::array<int, 2>> screen = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(screen.has_value()) << p.x << " " << p.y << " " << p.z;
    return screen.value_or(std::array<int, 2>{0, 0});
  }
  void PointAt(const P3& p) {
    const std::array<int, 2> s = Screen(p);
    ASSERT_TRUE(app_->MoveTo(s[0], s[1]));
    ASSERT_TRUE(app_->Sync());
  }
  void Click() {
    ASSERT_TRUE(app_->Press(1));
    ASSERT_TRUE(app_->Release(1));
    ASSERT_TRUE(app_->Sync());
  }
  /// Types the text key by key.
  void Type(const std::string& text) {
    for (const char c : text) {
      const std::string key = c == ',' ? "comma" : c == '.' ? "period" : std::string(1, c);
      ASSERT_TRUE(app_->Key(key));
    }
    ASSERT_TRUE(app_->Sync());
  }
  void Press(const std::string& key, int times = 1) {
    for (int i = 0; i < times; ++i) ASSERT_TRUE(app_->Key(key));
    ASSERT_TRUE(app_->Sync());
  }
  std::string ValueBox() { return app_->Ask("valuebox").value_or("no answer"); }

  GrabImage Grab(const std::string& name) {
    const fs::path path = scratch_.path() / name;
    EXPECT_TRUE(app_->Grab(path));
    std::optional<GrabImage> grab = app_testing::ReadGrab(path);
    if (!grab || grab->width < kWidth || grab->height < kHeight) {
      ADD_FAILURE() << "an unreadable grab, or one smaller than the window: " << name;
      return {kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3)};
    }
    return *grab;
  }

  void Quit() {
    EXPECT_EQ(app_->Ask("quit"), "ok");
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
  }

 private:
  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  std::unique_ptr<app_testing::WindowHarness> app_;
};

/// The corners of the root's faces, each face's as one string, sorted.
std::vector<std::string> SortedCorners(const std::string& faces) {
  std::vector<std::string> result;
  std::istringstream in(faces);
  std::string face;
  while (std::getline(in, face, ';')) {
    std::istringstream corners(face);
    std::vector<std::string> points;
    std::string corner;
    while (std::getline(corners, corner, ',')) {
      std::istringstream xyz(corner);
      double x = 0, y = 0, z = 0;
      xyz >> x >> y >> z;
      std::ostringstream out;
      out << x << " " << y << " " << z;
      points.push_back(out.str());
    }
    std::sort(points.begin(), points.end());
    std::string joined;
    for (const std::string& p : points) joined += p + ";";
    result.push_back(joined);
  }
  return result;
}

TEST(ValueBoxWindowTest, ARefusedSizeSaysWhyAGoodOneMakesItsRectangleAndATypedDistanceMovesThePreview) {
  ValueBoxWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");

  // The Rectangle tool, its first corner at the origin, the pointer in the +x, +y quadrant.
  w.Press("r");
  ASSERT_EQ(app.Ask("tool"), "5");
  w.PointAt({0, 0, 0});
  w.Click();
  w.PointAt({3, 2, 0});
  const GrabImage showing = w.Grab("showing.ppm");
  EXPECT_EQ(ReddishColumns(showing), 0) << "a size being shown is no error";

  // "4mx" is no width and depth: the box says so after the value, and Enter makes nothing.
  w.Type("4mx");
  w.Press("Return");
  EXPECT_EQ(w.ValueBox(), "3|Width, depth|4mx|Not a width, depth");
  EXPECT_EQ(app.Ask("steps"), "") << "a refused size makes nothing";
  const GrabImage refused = w.Grab("refused.ppm");
  EXPECT_GE(ReddishColumns(refused), 40) << "the refusal is drawn after the value in the error colour";

  // One length asks for the depth; the pair previews the size; Enter makes it.
  w.Press("BackSpace", 3);
  w.Type("4m");
  EXPECT_EQ(w.ValueBox(), "2|Width, depth|4m|Add a comma, then the depth");
  w.Type(",3m");
  EXPECT_EQ(w.ValueBox(), "2|Width, depth|4m,3m|→ 4.000 m × 3.000 m");
  const GrabImage previewed = w.Grab("previewed.ppm");
  EXPECT_EQ(ReddishColumns(previewed), 0) << "a preview is no error";
  w.Press("Return");
  EXPECT_EQ(app.Ask("steps"), "Draw rectangle");
  EXPECT_EQ(SortedCorners(app.Ask("faces").value_or("")),
            SortedCorners("0 0 0,4 0 0,4 3 0,0 3 0")) << "a rectangle of 4 m by 3 m";
  EXPECT_EQ(w.ValueBox(), "1|Width, depth|4.000 m, 3.000 m|") << "the size made";

  // Extrude: a click on the rectangle, the pointer up and off it, then "2.5m" typed.
  w.Press("p");
  ASSERT_EQ(app.Ask("tool"), "8");
  w.PointAt({2, 1.5, 0});
  w.Click();
  const std::array<int, 2> centre = w.Screen({2, 1.5, 0});
  ASSERT_TRUE(app.MoveTo(centre[0] + 150, centre[1] - 10));
  ASSERT_TRUE(app.Sync());
  const std::string pointerValue = app.Ask("value").value_or("");
  double pointerMetres = 0;
  ASSERT_TRUE(std::istringstream(pointerValue) >> pointerMetres) << pointerValue;
  EXPECT_GT(pointerMetres, 0.05) << "the pointer pulls the face up";
  EXPECT_GT(std::abs(pointerMetres - 2.5), 0.3) << "the pointer is away from the typed distance";
  // The middle of the front top edge of a 2.5 m box, where the preview outlines it.
  const std::array<int, 2> edge = w.Screen({2, 0, 2.5});
  const GrabImage following = w.Grab("pointer.ppm");
  w.Type("2.5m");
  EXPECT_EQ(w.ValueBox(), "2|Distance|2.5m|→ 2.500 m");
  const GrabImage typed = w.Grab("typed.ppm");
  EXPECT_FALSE(OutlineNear(following, edge)) << "the pointer's preview lies elsewhere";
  EXPECT_TRUE(OutlineNear(typed, edge)) << "the preview reaches the typed distance before Enter";
  EXPECT_EQ(app.Ask("steps"), "Draw rectangle") << "a preview changes nothing";

  w.Press("Return");
  EXPECT_EQ(app.Ask("steps"), "Draw rectangle|Extrude");
  EXPECT_EQ(w.ValueBox(), "1|Distance|2.500 m|") << "the distance applied, not the examples";
  w.Quit();
}

}  // namespace
