// Overlay items drawn offscreen: which pass draws what, plus signs of the requested size,
// infinite lines in chunks, and screen items placed at their anchors.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/OverlayDrawing.h"
#include "render/Renderer.h"
#include "render/RendererImpl.h"
#include "render/support/GlContext.h"

namespace render::detail {
namespace {

using render::testing::PixelAt;

constexpr int kSize = render::testing::OffscreenTest::kSize;

// Orthographic, 64 world units over 64 pixels: world x = column − 32, z = 32 − row at pixel
// edges.
drawing::FrameSnapshot PixelFrame() {
  drawing::FrameSnapshot frame;
  frame.camera = model::Camera({0, -32, 0}, {0, 0, 0}, {0, 0, 1}, false, 90.0);
  frame.framebuffer_width = frame.framebuffer_height = kSize;
  frame.view_width = frame.view_height = kSize;
  frame.pixel_scale = 1.0f;
  return frame;
}

viewport::OverlayPrimitive Triangle(std::uint32_t fill) {
  return {.kind = viewport::OverlayPrimitiveKind::Triangles,
          .points = {{-20, 0, -20}, {20, 0, -20}, {0, 0, 20}},
          .color = {1, 0, 0, 1},
          .styleWord = fill};
}

class OverlayDrawingTest : public render::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    ASSERT_TRUE(renderer_.Initialize(1).has_value());
    camera_ = ComputeFrameCamera({}, frame_, ClipDepth::MinusOneToOne);
  }
  void TearDown() override {
    renderer_.ReleaseResources();
    OffscreenTest::TearDown();
  }
  std::vector<std::uint8_t> Draw(const std::vector<viewport::OverlayItem>& items, OverlayPass pass,
                                 TriangleSelection triangles = TriangleSelection::Stippled) {
    const Renderer::Impl& impl = renderer_.GetImpl();
    return Render([&] { DrawOverlay(impl.overlay, frame_, camera_, impl.lines, items, pass, triangles); });
  }
  std::uint64_t DrawsOf(const std::vector<viewport::OverlayItem>& items, OverlayPass pass,
                        TriangleSelection triangles = TriangleSelection::Stippled) {
    const std::uint64_t before = gpu::NumDraws();
    Draw(items, pass, triangles);
    return gpu::NumDraws() - before;
  }
  static int Lit(const std::vector<std::uint8_t>& pixels) {
    int lit = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4) lit += pixels[i] > 0 ? 1 : 0;
    return lit;
  }

  Renderer renderer_;
  drawing::FrameSnapshot frame_ = PixelFrame();
  FrameCamera camera_;
};

TEST_F(OverlayDrawingTest, EachItemBelongsToOnePass) {
  viewport::OverlayScreenPrimitive screen{.kind = viewport::OverlayPrimitiveKind::Lines, .points = {{0, 0}, {10, 0}}};
  viewport::OverlayPrimitive line{.kind = viewport::OverlayPrimitiveKind::Lines, .points = {{0, 0, 0}, {10, 0, 0}}};
  struct Case {
    viewport::OverlayItem item;
    TriangleSelection triangles;
    std::array<std::uint64_t, 3> draws;  // per pass
  };
  const std::vector<Case> cases{
      {Triangle(1), TriangleSelection::Stippled, {1, 0, 0}},
      {Triangle(0), TriangleSelection::Stippled, {0, 1, 0}},
      {Triangle(0), TriangleSelection::All, {1, 0, 0}},
      {line, TriangleSelection::All, {0, 1, 0}},
      {screen, TriangleSelection::Stippled, {0, 0, 1}},
      {viewport::OverlayText{}, TriangleSelection::Stippled, {0, 0, 0}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (int pass = 0; pass < 3; ++pass) {
      EXPECT_EQ(DrawsOf({cases[i].item}, static_cast<OverlayPass>(pass), cases[i].triangles),
                cases[i].draws[static_cast<std::size_t>(pass)])
          << "case " << i << " pass " << pass;
    }
  }
}

TEST_F(OverlayDrawingTest, StippledTrianglesDrawFewerPixelsThanFilledOnes) {
  const int stippled = Lit(Draw({Triangle(1)}, OverlayPass::WorldTriangles));
  const int filled = Lit(Draw({Triangle(1)}, OverlayPass::WorldTriangles, TriangleSelection::All));
  // The triangle covers 40 · 40 / 2 pixels.
  EXPECT_NEAR(filled, 800, 40);
  EXPECT_GT(stippled, 0);
  EXPECT_LT(stippled, filled * 3 / 4);
}

TEST_F(OverlayDrawingTest, PointsArePlusSignsOfTheirSize) {
  // At the centre of pixel (32, 31); the square caps are part of the size.
  for (const float size : {1.0f, 3.0f, 7.0f, 9.0f}) {
    const auto pixels = Draw({viewport::OverlayPoints{.points = {{0.5, 0, 0.5}}, .size = size, .color = {0, 0, 1, 1}}},
                             OverlayPass::World);
    int across = 0;
    int down = 0;
    for (int i = 0; i < kSize; ++i) {
      across += PixelAt(pixels, kSize, i, 31)[3] > 0 ? 1 : 0;
      down += PixelAt(pixels, kSize, 32, i)[3] > 0 ? 1 : 0;
    }
    EXPECT_EQ(across, static_cast<int>(size)) << "size " << size;
    EXPECT_EQ(down, static_cast<int>(size)) << "size " << size;
    EXPECT_EQ(Lit(pixels), 2 * static_cast<int>(size) - 1) << "arms one pixel wide, size " << size;
  }
  EXPECT_EQ(Lit(Draw({viewport::OverlayPoints{.points = {{0.5, 0, 0.5}}, .size = 0}}, OverlayPass::World)), 0);
}

TEST_F(OverlayDrawingTest, OrthographicPointsKeepTheirSizeAtEveryDepth) {
  // Nearer than the target, at it and beyond it (the target lies 32 units from the eye).
  for (const double y : {-20.0, 0.0, 30.0}) {
    const viewport::OverlayPoints point{.points = {{0.5, y, 0.5}}, .size = 7, .color = {0, 0, 1, 1}};
    frame_.label_items = {point};  // widens the depth range to the point
    camera_ = ComputeFrameCamera({}, frame_, ClipDepth::MinusOneToOne);
    const auto pixels = Draw({point}, OverlayPass::World);
    int across = 0;
    for (int i = 0; i < kSize; ++i) across += PixelAt(pixels, kSize, i, 31)[3] > 0 ? 1 : 0;
    EXPECT_EQ(across, 7) << "depth " << y + 32;
    EXPECT_EQ(Lit(pixels), 13) << "depth " << y + 32;
  }
}

TEST_F(OverlayDrawingTest, InfiniteLinesAreDrawnInChunksOf256) {
  std::vector<viewport::OverlayLine> many;
  for (int i = 0; i < 600; ++i) many.push_back({{0, 0, 0}, {1, 0, 0.001 * i}});
  viewport::OverlayLines lines;
  lines.lines = std::move(many);
  EXPECT_EQ(DrawsOf({lines}, OverlayPass::World), 3u);
  // One line across the view: every column of the centre row.
  viewport::OverlayLines one;
  one.lines = {{{0, 0, 0.5}, {1, 0, 0}}};
  const auto pixels = Draw({one}, OverlayPass::World);
  int row = 0;
  for (int i = 0; i < kSize; ++i) row += PixelAt(pixels, kSize, i, 31)[3] > 0 ? 1 : 0;
  EXPECT_EQ(row, kSize);
}

TEST_F(OverlayDrawingTest, ScreenItemsSitAtTheirAnchors) {
  drawing::FrameSnapshot perspective = frame_;
  perspective.camera.SetPerspective(true);
  const FrameCamera perspectiveCamera = ComputeFrameCamera({}, perspective, ClipDepth::MinusOneToOne);
  viewport::OverlayAnchor behind{.point = {0, -100, 0}, .anchored = true};
  EXPECT_FALSE(ResolveScreenAnchor(perspective, perspectiveCamera, behind).has_value());
  EXPECT_TRUE(ResolveScreenAnchor(perspective, perspectiveCamera, {.point = {0, 10, 0}, .anchored = true}).has_value());
  viewport::OverlayAnchor world{.point = {10, 0, 0}, .anchored = true};
  const auto projected = ResolveScreenAnchor(frame_, camera_, world);
  ASSERT_TRUE(projected.has_value());
  EXPECT_NEAR(projected->x, 42.0f, 1e-3f);
  EXPECT_NEAR(projected->y, 32.0f, 1e-3f);

  // A square of 8 pixels around the view's centre, as fractions of the view.
  viewport::OverlayScreenPrimitive square{.kind = viewport::OverlayPrimitiveKind::Triangles,
                                          .points = {{-4, -4}, {4, -4}, {4, 4}, {-4, -4}, {4, 4}, {-4, 4}},
                                          .color = {0, 1, 0, 1},
                                          .anchor = {.viewFraction = {0.5f, 0.5f}}};
  const auto pixels = Draw({square}, OverlayPass::Screen);
  EXPECT_EQ(Lit(pixels), 64);
  EXPECT_EQ(PixelAt(pixels, kSize, 28, 28)[1], 255);
  EXPECT_EQ(PixelAt(pixels, kSize, 35, 35)[1], 255);
  EXPECT_EQ(PixelAt(pixels, kSize, 36, 36)[3], 0);
  EXPECT_EQ(Lit(Draw({square}, OverlayPass::World)), 0);
}

// A row of 10,000 squares 4 pixels wide, 8 apart: only the few that reach the view are
// expanded, and the view shows what all of them drawn as plain triangles show.
TEST_F(OverlayDrawingTest, StampRunsExpandOnlyTheCopiesThatReachTheView) {
  auto run = std::make_shared<viewport::OverlayStampRun>();
  run->shapes.push_back({.corners = {{0, 0}, {4, 0}, {4, 4}, {0, 0}, {4, 4}, {0, 4}}, .low = {0, 0}, .high = {4, 4}});
  for (int k = 0; k < 10'000; ++k) run->stamps.push_back({.shape = 0, .pen = 8.0f * k, .top = 4.0f});
  const struct {
    cgmath::Point2<float> origin;
    std::size_t shown;  // stamps expanded
    int lit;
  } rows[] = {{{2, 30}, 9, 8 * 16},              // the ninth lies just past the right edge
              {{-403, 30}, 9, 4 + 7 * 16 + 12},  // the first and last straddle the edges
              {{2, -100}, 0, 0},
              {{2, 64.5f}, 9, 0}};  // within the margin below
  for (const auto& row : rows) {
    SCOPED_TRACE(row.origin.x);
    viewport::OverlayScreenPrimitive item{.kind = viewport::OverlayPrimitiveKind::Triangles, .color = {0, 1, 0, 1}};
    item.stamps = run;
    item.stampOrigin = row.origin;
    std::vector<cgmath::Point2<float>> pixels;
    AppendVisibleStamps(item, {0, 0}, kSize, kSize, pixels);
    EXPECT_EQ(pixels.size(), 6 * row.shown);
    const std::vector<cgmath::Point2<float>> all = viewport::ScreenPoints(item);
    ASSERT_EQ(all.size(), 60'000u);
    for (const cgmath::Point2<float>& p : pixels) {
      EXPECT_NE(std::find(all.begin(), all.end(), p), all.end()) << p.x << " " << p.y;
    }
    viewport::OverlayScreenPrimitive plain = item;
    plain.stamps.reset();
    plain.points = all;
    const auto drawn = Draw({item}, OverlayPass::Screen);
    EXPECT_EQ(Lit(drawn), row.lit);
    EXPECT_EQ(drawn, Draw({plain}, OverlayPass::Screen));
  }
}

TEST_F(OverlayDrawingTest, DashedStripCarriesItsPatternAcrossTheJoint) {
  // A strip of 4 points along the centre row: 3 segments of 5, 6 and 9 pixels from x = −10.
  viewport::OverlayPrimitive strip{.kind = viewport::OverlayPrimitiveKind::LineStrip,
                                   .points = {{-10, 0, 0.5}, {-5, 0, 0.5}, {1, 0, 0.5}, {10, 0, 0.5}},
                                   .color = {1, 1, 1, 1},
                                   .lineStyle = viewport::LineStyle::Dashed};
  const auto pixels = Draw({strip}, OverlayPass::World);
  // Dashes 0–6, 9–15 (across the joint at 11) and 18–20 from the start, with half-pixel
  // square caps: the pixels inside the dashes are drawn, those well inside the gaps are not.
  for (int column : {22, 25, 27, 31, 33, 36, 40, 41}) EXPECT_GT(PixelAt(pixels, kSize, column, 31)[3], 0) << column;
  for (int column : {19, 29, 38, 44, 50}) EXPECT_EQ(PixelAt(pixels, kSize, column, 31)[3], 0) << column;
}

}  // namespace
}  // namespace render::detail
