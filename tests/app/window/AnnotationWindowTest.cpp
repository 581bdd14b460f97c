// What the viewport draws over the model, read back as pixels: the labels, dimension lines,
// section plane outlines and guides of a viewport snapshot, and the selection highlight that
// Ctrl+A puts on the box in the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "model/ModelBuilder.h"
#include "render/CameraProjection.h"
#include "scene/SectionPlaneOutline.h"
#include "support/ScratchFolder.h"
#include "text/TextLayout.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Distance;
using app_testing::Pixel;
using app_testing::ReadPixels;
using app_testing::Spot;

constexpr int kWidth = 960;
constexpr int kHeight = 640;

int Channel(float value) { return static_cast<int>(std::lround(255.0 * value)); }

Pixel Rgb(float r, float g, float b) { return {Channel(r), Channel(g), Channel(b)}; }

/// The spots of a square of `radius` around `centre`, clamped to the image.
std::vector<Spot> Around(cgmath::Point2<float> centre, int radius) {
  std::vector<Spot> spots;
  const int cx = static_cast<int>(std::floor(centre.x));
  const int cy = static_cast<int>(std::floor(centre.y));
  for (int y = cy - radius; y <= cy + radius; ++y) {
    for (int x = cx - radius; x <= cx + radius; ++x) {
      if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) spots.push_back({x, y});
    }
  }
  return spots;
}

/// How near the nearest of `pixels` comes to `color`.
int Nearest(const std::vector<Pixel>& pixels, const Pixel& color) {
  int best = std::numeric_limits<int>::max();
  for (const Pixel& p : pixels) best = std::min(best, Distance(p, color));
  return best;
}

/// A label's box in view pixels.
struct Box {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
};

/// The box around `text` at size 14 in the default font: 4 pixels each side, 1 above and below.
Box LabelBox(const std::string& text, cgmath::Point2<float> anchor, bool centred) {
  const text::TextSize size = text::MeasureText(text, 14.0, "");
  Box box{anchor.x, anchor.y, static_cast<float>(size.width) + 8.0f, static_cast<float>(size.height) + 2.0f};
  if (centred) {
    box.left -= box.width / 2;
    box.top -= box.height / 2;
  }
  return box;
}

/// Two pixels inside the box's left and right edges, at mid-height.
std::array<Spot, 2> EdgeSpots(const Box& box) {
  const int y = static_cast<int>(std::floor(box.top + box.height / 2));
  return {
      {{static_cast<int>(std::floor(box.left + 2)), y}, {static_cast<int>(std::floor(box.left + box.width - 2)), y}}};
}

class AnnotationWindowTest : public ::testing::Test {
 protected:
  std::map<std::string, std::optional<std::string>> Environment() const {
    return {{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()}, {"PLENORA_RECOVERY_SECONDS", std::nullopt}};
  }
  /// A viewport snapshot of `model` seen by `camera_`.
  fs::path Snapshot(const model::Model& model, const std::string& name) {
    const fs::path project = scratch_.path() / (name + ".plen");
    app_testing::WriteProjectAt(project, model, camera_);
    const fs::path out = scratch_.path() / (name + ".png");
    const app_testing::ProcessResult run = app_testing::RunPlenora(
        {"--snapshot-viewport", out.string(), project.string()}, Environment(), scratch_.path());
    EXPECT_EQ(run.code, 0) << run.err << run.out;
    return out;
  }
  /// The height at which a point of the plane y = 0 straight ahead projects to the centre of
  /// pixel row `row`.
  double HeightAtRow(int row) const {
    const double half = kHeight / 2.0;
    return (half - (row + 0.5)) / half * projection_.tanHalfFov * projection_.distance;
  }
  /// The height of an outline's top side.
  static double TopOf(const scene::SectionPlaneOutline& outline) {
    double top = outline.corners[0].z;
    for (const cgmath::Point3<double>& corner : outline.corners) top = std::max(top, corner.z);
    return top;
  }
  cgmath::Point2<float> Project(const cgmath::Point3<double>& point) const {
    const viewport::detail::ProjectedPoint projected = viewport::detail::ProjectPoint(projection_, point);
    EXPECT_TRUE(projected.visible);
    return projected.screen;
  }

  testing_support::ScratchFolder scratch_{"annotation-window"};
  model::Camera camera_{{0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0};
  viewport::detail::ViewProjection projection_ = *viewport::detail::MakeViewProjection(camera_, {kWidth, kHeight});
};

TEST_F(AnnotationWindowTest, AViewportSnapshotShowsLabelsOutlinesAndGuidesInTheirColours) {
  // The horizontal lines checked lie on pixel rows' centres, so that they cover them whole.
  app_testing::AnnotationLayout layout;
  layout.guideLinePoint.z = HeightAtRow(455);
  layout.dimensionStart.z = HeightAtRow(165) - layout.dimensionOffset.z;
  layout.dimensionEnd.z = layout.dimensionStart.z;
  const double outlineTop =
      TopOf(scene::BuildAnnotationGeometry({{0, 0, 0}, {0, -1, 0}}, std::nullopt, cgmath::Affine3<double>::Identity()));
  layout.activePlane.z = HeightAtRow(300) - outlineTop;
  layout.inactivePlane.z = HeightAtRow(300) - outlineTop;
  const model::Model annotated = app_testing::AnnotatedModel(layout);
  const fs::path image = Snapshot(annotated, "annotated");
  model::ModelBuilder empty(model::LengthUnit::Metres, 0, 0, 0, {});
  auto nothing = empty.Finish();
  ASSERT_TRUE(nothing.has_value()) << nothing.error().message;
  const fs::path sky = Snapshot(*nothing, "empty");

  // Label boxes: white at 0.85 over the sky; nothing where the hidden text would be.
  struct Label {
    const char* name;
    Box box;
    bool shown;
    bool overLine = false;
  };
  const cgmath::Point3<double> a = layout.dimensionStart + layout.dimensionOffset;
  const cgmath::Point3<double> b = layout.dimensionEnd + layout.dimensionOffset;
  const Label labels[] = {
      {"leader text", LabelBox(layout.leaderText, Project(layout.leaderPoint + layout.leader), true), true},
      {"screen text",
       LabelBox(layout.screenText,
                {static_cast<float>(layout.screenPosition.x * kWidth),
                 static_cast<float>(layout.screenPosition.y * kHeight)},
                false),
       true},
      {"dimension", LabelBox(layout.dimensionText, Project(a + (b - a) * 0.5), true), true, true},
      {"hidden text", LabelBox(layout.hiddenText, Project(layout.hiddenPoint + layout.hiddenLeader), true), false},
  };
  std::vector<Spot> spots;
  for (const Label& label : labels) {
    for (const Spot& spot : EdgeSpots(label.box)) spots.push_back(spot);
  }
  const std::vector<Pixel> drawn = ReadPixels(image, spots);
  const std::vector<Pixel> behind = ReadPixels(sky, spots);
  ASSERT_EQ(drawn.size(), spots.size());
  ASSERT_EQ(behind.size(), spots.size());
  for (std::size_t i = 0; i < spots.size(); ++i) {
    const Label& label = labels[i / 2];
    SCOPED_TRACE(std::string(label.name) + (i % 2 == 0 ? " left" : " right"));
    EXPECT_GT(behind[i][2], behind[i][0]) << "the sky lies behind";
    Pixel expected = behind[i];
    // The dimension's box is centred on its own line.
    const Pixel under = label.overLine ? Rgb(0.12f, 0.12f, 0.12f) : behind[i];
    if (label.shown) {
      for (int c = 0; c < 3; ++c) expected[c] = static_cast<int>(std::lround(0.85 * 255.0 + 0.15 * under[c]));
    }
    EXPECT_LE(Distance(drawn[i], expected), 3) << drawn[i][0] << " " << drawn[i][1] << " " << drawn[i][2];
  }

  // Lines: the nearest pixel around each place a line crosses.
  struct Line {
    const char* name;
    std::vector<Spot> around;
    Pixel color;
  };
  const auto projectedMiddle = [&](const cgmath::Point3<double>& p, const cgmath::Point3<double>& q) {
    return Project(p + (q - p) * 0.5);
  };
  const auto outline = [&](const cgmath::Point3<double>& point) {
    const scene::SectionPlaneOutline made = scene::BuildAnnotationGeometry(
        {point, {0, -1, 0}}, annotated.RootContext().Bounds(), cgmath::Affine3<double>::Identity());
    const double top = TopOf(made);
    for (std::size_t i = 0; i < 4; ++i) {
      const cgmath::Point3<double>& p = made.corners[i];
      const cgmath::Point3<double>& q = made.corners[(i + 1) % 4];
      if (p.z == top && q.z == top) return projectedMiddle(p, q);
    }
    ADD_FAILURE() << "the outline has no level top side";
    return cgmath::Point2<float>{};
  };
  std::vector<Spot> guideRow;
  const cgmath::Point2<float> guideLine = Project(layout.guideLinePoint);
  for (int x = 380; x < 580; ++x) {
    for (int dy = -1; dy <= 1; ++dy) guideRow.push_back({x, static_cast<int>(std::floor(guideLine.y)) + dy});
  }
  const Line lines[] = {
      {"dimension line", Around(Project(a + (b - a) * 0.1), 2), Rgb(0.12f, 0.12f, 0.12f)},
      {"active plane", Around(outline(layout.activePlane), 2), Rgb(1.0f, 0.5f, 0.0f)},
      {"inactive plane", Around(outline(layout.inactivePlane), 2), Rgb(0.45f, 0.45f, 0.5f)},
      {"guide line", guideRow, Rgb(0.35f, 0.35f, 0.35f)},
      {"guide point", Around(Project(layout.guidePoint), 1), Rgb(0.35f, 0.35f, 0.35f)},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.name);
    const std::vector<Pixel> pixels = ReadPixels(image, line.around);
    ASSERT_EQ(pixels.size(), line.around.size());
    EXPECT_LE(Nearest(pixels, line.color), 6);
    EXPECT_GT(Nearest(ReadPixels(sky, line.around), line.color), 20) << "not there without the annotations";
  }
}

TEST_F(AnnotationWindowTest, SelectingAllTurnsTheBoxOrange) {
  const fs::path box = scratch_.path() / "box.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}), camera_);
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, box, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");

  // Window positions of model points, as the view in the interface's central area shows them.
  const auto onScreen = [&](const std::string& point) {
    std::istringstream in(app.Ask("screen", point).value_or(""));
    cgmath::Point2<float> position{-1.0f, -1.0f};
    EXPECT_TRUE(in >> position.x >> position.y) << point;
    return position;
  };
  // The front face, and its top edge (the face lies 9.5 m from the eye).
  const std::vector<Spot> face = Around(onScreen("0 -0.5 0"), 3);
  const cgmath::Point2<float> edge = onScreen("0 -0.5 0.5");
  std::vector<Spot> edgeSpots;
  for (int dy = -3; dy <= 3; ++dy)
    edgeSpots.push_back({static_cast<int>(edge.x), static_cast<int>(std::floor(edge.y)) + dy});
  const fs::path before = scratch_.path() / "before.ppm";
  ASSERT_TRUE(app.Grab(before));
  const std::vector<Pixel> plain = ReadPixels(before, face);
  ASSERT_EQ(plain.size(), face.size());
  const Pixel red = plain[plain.size() / 2];
  ASSERT_GT(red[0], 150);
  ASSERT_LE(red[1], 3);

  ASSERT_TRUE(app.Key("ctrl+a"));
  ASSERT_TRUE(app.Sync());
  const fs::path after = scratch_.path() / "after.ppm";
  ASSERT_TRUE(app.Grab(after));

  // The stipple lays orange at 0.9 over the whole face.
  Pixel stipple{};
  for (int c = 0; c < 3; ++c) {
    const float orange = c == 0 ? 1.0f : c == 1 ? 0.45f : 0.0f;
    stipple[c] = static_cast<int>(std::lround(0.9 * 255.0 * orange + 0.1 * red[c]));
  }
  const std::vector<Pixel> selected = ReadPixels(after, face);
  ASSERT_EQ(selected.size(), face.size());
  for (const Pixel& p : selected) EXPECT_LE(Distance(p, stipple), 3) << p[0] << " " << p[1] << " " << p[2];
  // The edges in orange.
  EXPECT_GT(Nearest(ReadPixels(before, edgeSpots), Rgb(1.0f, 0.45f, 0.0f)), 20);
  EXPECT_LE(Nearest(ReadPixels(after, edgeSpots), Rgb(1.0f, 0.45f, 0.0f)), 6);

  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
