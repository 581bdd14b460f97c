// Dash cutting of world and screen overlay lines: pattern lengths on screen, perspective,
// the pattern carried across joints, clipping to the view and the styles.
#include <gtest/gtest.h>

#include <cmath>

#include "render/OverlayLinePatterns.h"

namespace render::detail {
namespace {

using P3 = cgmath::Point3<double>;
using P2 = cgmath::Point2<float>;

constexpr std::int32_t kView = 64;

// World x and y in view pixels: ndc = (x, y) / 32.
FrameCamera PixelCamera() {
  FrameCamera camera;
  camera.view_projection = {1.0f / 32, 0, 0, 0, 0, 1.0f / 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return camera;
}

// Perspective: clip = (x, y, 0, z), so a point shows at x / z · 32 pixels from the centre.
FrameCamera PerspectiveCamera() {
  FrameCamera camera;
  camera.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  return camera;
}

// Screen x (pixels from the centre) of a world point under the perspective camera.
double ScreenX(const P3& p) { return p.x / p.z * 32.0; }

void ExpectPairs(const std::vector<P3>& out, const std::vector<std::pair<double, double>>& expected,
                 double (*screen)(const P3&), double origin) {
  ASSERT_EQ(out.size(), 2 * expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(screen(out[2 * i]) - origin, expected[i].first, 1e-4) << "dash " << i;
    EXPECT_NEAR(screen(out[2 * i + 1]) - origin, expected[i].second, 1e-4) << "dash " << i;
  }
}

double X(const P3& p) { return p.x; }

TEST(DashWorldSegments, DashesOfSixEveryNinePixelsEvenInPerspective) {
  const std::vector<P3> flat{{0, 0, 0}, {20, 0, 0}};
  ExpectPairs(DashWorldSegments(flat, viewport::LineStyle::Dashed, PixelCamera(), kView, kView),
              {{0, 6}, {9, 15}, {18, 20}}, X, 0.0);
  // From screen x 0 to 20: world (0, 0, 1) to (1.25, 0, 2) shows 0 to 20 pixels, unevenly in
  // world terms.
  const std::vector<P3> receding{{0, 0, 1}, {1.25, 0, 2}};
  ExpectPairs(DashWorldSegments(receding, viewport::LineStyle::Dashed, PerspectiveCamera(), kView, kView),
              {{0, 6}, {9, 15}, {18, 20}}, ScreenX, 0.0);
  const std::vector<P3> dotted{{0, 0, 0}, {10, 0, 0}};
  ExpectPairs(DashWorldSegments(dotted, viewport::LineStyle::Dotted, PixelCamera(), kView, kView),
              {{0, 1.5}, {4.5, 6}, {9, 10}}, X, 0.0);
}

TEST(DashWorldSegments, PatternRunsOnAcrossAJoint) {
  // The first segment ends 2 pixels into its second dash (9 + 2 = 11).
  const std::vector<P3> joined{{0, 0, 0}, {11, 0, 0}, {11, 0, 0}, {25, 0, 0}};
  ExpectPairs(DashWorldSegments(joined, viewport::LineStyle::Dashed, PixelCamera(), kView, kView),
              {{0, 6}, {9, 11}, {11, 15}, {18, 24}}, X, 0.0);
  // Not joined: the second starts its own pattern.
  const std::vector<P3> apart{{0, 0, 0}, {11, 0, 0}, {12, 0, 0}, {20, 0, 0}};
  ExpectPairs(DashWorldSegments(apart, viewport::LineStyle::Dashed, PixelCamera(), kView, kView),
              {{0, 6}, {9, 11}, {12, 18}}, X, 0.0);
}

TEST(DashWorldSegments, ClippedToTheViewAndDroppedWhenInvisible) {
  // From 100 pixels left of the view to its centre: the pattern starts at the left edge, −32.
  const std::vector<P3> entering{{-132, 0, 0}, {-12, 0, 0}};
  ExpectPairs(DashWorldSegments(entering, viewport::LineStyle::Dashed, PixelCamera(), kView, kView),
              {{0, 6}, {9, 15}, {18, 20}}, X, -32.0);
  const std::vector<P3> behind{{0, 0, -1}, {1, 0, -2}};
  EXPECT_TRUE(DashWorldSegments(behind, viewport::LineStyle::Dashed, PerspectiveCamera(), kView, kView).empty());
  const std::vector<P3> tiny{{0, 0, 0}, {1e-9, 0, 0}};
  EXPECT_TRUE(DashWorldSegments(tiny, viewport::LineStyle::Dashed, PixelCamera(), kView, kView).empty());
  const std::vector<P3> outside{{40, 0, 0}, {50, 0, 0}};
  EXPECT_TRUE(DashWorldSegments(outside, viewport::LineStyle::Dashed, PixelCamera(), kView, kView).empty());
  const std::vector<P3> odd{{0, 0, 0}, {1, 0, 0}, {5, 5, 5}};
  EXPECT_EQ(DashWorldSegments(odd, viewport::LineStyle::Solid, PixelCamera(), kView, kView), odd);
}

std::vector<std::pair<float, float>> Spans(const std::vector<P2>& out) {
  std::vector<std::pair<float, float>> spans;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) spans.emplace_back(out[i].x, out[i + 1].x);
  return spans;
}

TEST(DashScreenSegments, StripsCarryThePhaseSeparateSegmentsRestart) {
  viewport::OverlayScreenPrimitive strip;
  strip.kind = viewport::OverlayPrimitiveKind::LineStrip;
  strip.points = {{0, 0}, {7.5f, 0}, {15, 0}};
  strip.lineStyle = viewport::LineStyle::Dashed;
  using Spans2 = std::vector<std::pair<float, float>>;
  EXPECT_EQ(Spans(DashScreenSegments(strip)), (Spans2{{0, 6}, {10, 15}}));

  viewport::OverlayScreenPrimitive separate = strip;
  separate.kind = viewport::OverlayPrimitiveKind::Lines;
  separate.points = {{0, 0}, {7.5f, 0}, {7.5f, 0}, {15, 0}};
  EXPECT_EQ(Spans(DashScreenSegments(separate)), (Spans2{{0, 6}, {7.5f, 13.5f}}));

  viewport::OverlayScreenPrimitive dotted = strip;
  dotted.points = {{0, 0}, {9, 0}};
  dotted.lineStyle = viewport::LineStyle::Dotted;
  EXPECT_EQ(Spans(DashScreenSegments(dotted)), (Spans2{{0, 1}, {4, 5}, {8, 9}}));

  viewport::OverlayScreenPrimitive solid = strip;
  solid.lineStyle = viewport::LineStyle::Solid;
  EXPECT_EQ(Spans(DashScreenSegments(solid)), (Spans2{{0, 7.5f}, {7.5f, 15}}));
  solid.points = {{1, 1}};
  EXPECT_TRUE(DashScreenSegments(solid).empty());
}

}  // namespace
}  // namespace render::detail
