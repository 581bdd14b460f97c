// Lines drawn offscreen and counted pixel by pixel: widths across, square caps along, the
// dotted pattern, the near-plane cut, colours and section clipping.
#include <gtest/gtest.h>

#include <cmath>

#include "render/LineRendering.h"
#include "render/SnapshotTarget.h"
#include "render/support/GlContext.h"

namespace render::detail {
namespace {

using render::testing::PixelAt;

constexpr int kSize = render::testing::OffscreenTest::kSize;

// An orthographic camera showing 64 world units over 64 pixels: world x = column − 32 and
// world z = 32 − row at pixel edges, so pixel centres sit at half units.
drawing::FrameSnapshot PixelFrame(bool perspective = false) {
  drawing::FrameSnapshot frame;
  frame.camera = model::Camera({0, -32, 0}, {0, 0, 0}, {0, 0, 1}, perspective, 90.0);
  frame.framebuffer_width = frame.framebuffer_height = kSize;
  frame.view_width = frame.view_height = kSize;
  return frame;
}

class LineRenderingTest : public render::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    auto made = CreateLinePipelines(lines_, 1);
    ASSERT_TRUE(made.has_value()) << made.error().message << "\n" << gpu::LastShaderLog();
  }
  void TearDown() override {
    ReleaseLinePipelines(lines_);
    OffscreenTest::TearDown();
  }

  std::vector<std::uint8_t> Draw(const drawing::FrameSnapshot& frame, std::span<const cgmath::Point3<double>> points,
                                 float width, LineSpace space = LineSpace::Screen) {
    const FrameCamera camera = ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne);
    return Render([&] { DrawTransientLines(lines_, points, {1, 0, 0, 1}, frame, camera, width, space, DepthClamp::Off); });
  }

  // Draws one segment record with a style.
  std::vector<std::uint8_t> DrawStyled(const drawing::FrameSnapshot& frame, const EdgeSegment& segment,
                                       const LineDrawStyle& style, const InheritedColor& inherited = {},
                                       std::optional<std::span<const SectionPlane>> sections = std::nullopt) {
    const FrameCamera camera = ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne);
    const gpu::Buffer buffer = gpu::MakeBuffer({.data = std::as_bytes(std::span(&segment, 1))});
    auto pixels =
        Render([&] { DrawLineSegments(lines_, buffer, 1, frame, camera, kIdentityMatrix, inherited, style, sections); });
    gpu::Destroy(buffer);
    return pixels;
  }

  static int CountLit(const std::vector<std::uint8_t>& pixels) {
    int lit = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4) lit += pixels[i] > 0 ? 1 : 0;
    return lit;
  }
  static int LitInColumn(const std::vector<std::uint8_t>& pixels, int column) {
    int lit = 0;
    for (int row = 0; row < kSize; ++row) lit += PixelAt(pixels, kSize, column, row)[3] > 0 ? 1 : 0;
    return lit;
  }
  static int LitInRow(const std::vector<std::uint8_t>& pixels, int row) {
    int lit = 0;
    for (int column = 0; column < kSize; ++column) lit += PixelAt(pixels, kSize, column, row)[3] > 0 ? 1 : 0;
    return lit;
  }

  LinePipelines lines_;
};

TEST_F(LineRenderingTest, WidthAcrossAndSquareCapsAlong) {
  // A horizontal segment along the centre of row 31, from x = −10.2 to 10.2.
  const std::array<cgmath::Point3<double>, 2> segment{{{-10.2, 0, 0.5}, {10.2, 0, 0.5}}};
  for (int width : {1, 3, 5}) {
    SCOPED_TRACE(width);
    for (LineSpace space : {LineSpace::Screen, LineSpace::World}) {
      const auto pixels = Draw(PixelFrame(), segment, static_cast<float>(width), space);
      EXPECT_EQ(LitInColumn(pixels, 32), width) << "across";
      // Half the width beyond each end: pixel centres (half units) inside ±(10.2 + width / 2).
      const double reach = 10.2 + width / 2.0;
      const int along = 2 * static_cast<int>(std::floor(reach + 0.5));
      EXPECT_EQ(LitInRow(pixels, 31), along) << "along";
      EXPECT_EQ(CountLit(pixels), width * along);
      EXPECT_EQ(PixelAt(pixels, kSize, 32, 31), (std::array<int, 4>{255, 0, 0, 255}));
    }
  }
}

TEST_F(LineRenderingTest, NothingForNoWidthNoViewOrTooShort) {
  const std::array<cgmath::Point3<double>, 2> segment{{{-10, 0, 0.5}, {10, 0, 0.5}}};
  EXPECT_EQ(CountLit(Draw(PixelFrame(), segment, 0.0f)), 0);
  drawing::FrameSnapshot noView = PixelFrame();
  noView.view_width = 0;
  EXPECT_EQ(CountLit(Draw(noView, segment, 3.0f)), 0);
  const std::array<cgmath::Point3<double>, 2> tiny{{{0, 0, 0.5}, {1e-6, 0, 0.5}}};
  EXPECT_EQ(CountLit(Draw(PixelFrame(), tiny, 3.0f)), 0);
  // Five points make two segments; the odd one is ignored.
  const std::array<cgmath::Point3<double>, 5> five{
      {{-10, 0, 10.5}, {10, 0, 10.5}, {-10, 0, -9.5}, {10, 0, -9.5}, {0, 0, 0}}};
  const auto pixels = Draw(PixelFrame(), five, 1.0f);
  EXPECT_EQ(LitInColumn(pixels, 32), 2);
}

TEST_F(LineRenderingTest, DottedSegmentsRestartAtTheirStart) {
  const EdgeSegment segment = MakeSegment({-16, 0, 0.5}, {16, 0, 0.5}, {0, 0, 1, 1}, 1.0f);
  const auto pixels =
      DrawStyled(PixelFrame(), segment, {.width = 1.0f, .space = LineSpace::Screen, .pattern = LinePattern::Dotted});
  // Runs of two lit pixels every six along the row, starting at the segment's start.
  std::vector<int> lit;
  for (int column = 0; column < kSize; ++column) {
    if (PixelAt(pixels, kSize, column, 31)[3] > 0) lit.push_back(column);
  }
  ASSERT_GE(lit.size(), 8u);
  EXPECT_LE(lit.size(), 12u) << "a third of 33 pixels";
  EXPECT_LE(lit.front(), 17) << "the pattern starts drawn at the segment's start";
  for (std::size_t i = 1; i < lit.size(); ++i) {
    const int step = lit[i] - lit[i - 1];
    EXPECT_TRUE(step == 1 || (step >= 4 && step <= 6)) << lit[i - 1] << " to " << lit[i];
  }
}

TEST_F(LineRenderingTest, NearPlaneCutsSegmentsBehindTheEye) {
  drawing::FrameSnapshot frame = PixelFrame(true);
  // A label point just in front of the eye brings the near plane down to 0.001.
  viewport::ViewOverlay labels;
  const std::array<cgmath::Point3<double>, 1> nearEye{{{0, -31.99, 0}}};
  labels.AddPoints(nearEye, 1.0f);
  frame.label_items = labels.Items();
  ASSERT_FLOAT_EQ(ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne).near, 0.001f);
  // Entirely behind the eye (at y = −32): nothing.
  const std::array<cgmath::Point3<double>, 2> behind{{{-5, -40, 0.5}, {5, -36, 0.5}}};
  EXPECT_EQ(CountLit(Draw(frame, behind, 3.0f)), 0);
  // From behind the eye to in front: only the part in front is drawn, ending at the
  // projection of the front point and running off the left edge.
  const std::array<cgmath::Point3<double>, 2> crossing{{{-5, -40, 0}, {5, 0, 0}}};
  const auto pixels = Draw(frame, crossing, 3.0f);
  EXPECT_GT(CountLit(pixels), 20);
  // (5, 0, 0) lies 32 in front of the eye: at column 32 + 5 · 32 / 32 = 37.
  EXPECT_GT(PixelAt(pixels, kSize, 36, 31)[3], 0);
  EXPECT_EQ(PixelAt(pixels, kSize, 40, 31)[3], 0);
  EXPECT_GT(PixelAt(pixels, kSize, 1, 31)[3] + PixelAt(pixels, kSize, 1, 32)[3], 0);
}

TEST_F(LineRenderingTest, InheritedColourFadeAndNativeLines) {
  const EdgeSegment inheriting = MakeSegment({-10, 0, 0.5}, {10, 0, 0.5}, {1, 0, 0, 1}, 0.0f);
  const InheritedColor green{{0, 1, 0, 1}, true};
  EXPECT_EQ(PixelAt(DrawStyled(PixelFrame(), inheriting, {.width = 3.0f}, green), kSize, 32, 31),
            (std::array<int, 4>{0, 255, 0, 255}));
  const EdgeSegment explicitRed = MakeSegment({-10, 0, 0.5}, {10, 0, 0.5}, {1, 0, 0, 1}, 1.0f);
  EXPECT_EQ(PixelAt(DrawStyled(PixelFrame(), explicitRed, {.width = 3.0f}, green), kSize, 32, 31),
            (std::array<int, 4>{255, 0, 0, 255}));
  const auto faded = DrawStyled(PixelFrame(), explicitRed, {.width = 3.0f, .fade = 1.0f});
  EXPECT_EQ(PixelAt(faded, kSize, 32, 31), (std::array<int, 4>{204, 204, 204, 255}));
  const auto native = DrawStyled(PixelFrame(), explicitRed, {.width = 3.0f, .primitive = LinePrimitive::Native});
  EXPECT_EQ(LitInColumn(native, 32), 1) << "native lines are one pixel wide";
  EXPECT_EQ(LitInRow(native, 31), 20);
}

// Several segments in one buffer, drawn natively and as quads: each keeps its own ends, colour
// and flag, whichever way the buffer is read.
TEST_F(LineRenderingTest, OneBufferOfSegmentsDrawsAlikeAsNativeLinesAndQuads) {
  const std::array<EdgeSegment, 3> segments{MakeSegment({-10, 0, 10.5}, {10, 0, 10.5}, {1, 0, 0, 1}, 1.0f),
                                            MakeSegment({-4, 0, 0.5}, {4, 0, 0.5}, {0, 0, 1, 1}, 0.0f),
                                            MakeSegment({0, 0, -5.5}, {15, 0, -5.5}, {0, 0, 1, 1}, 1.0f)};
  const InheritedColor green{{0, 1, 0, 1}, true};
  const FrameCamera camera = ComputeFrameCamera({}, PixelFrame(), ClipDepth::MinusOneToOne);
  const gpu::Buffer buffer = gpu::MakeBuffer({.data = std::as_bytes(std::span(segments))});
  for (const LinePrimitive primitive : {LinePrimitive::Native, LinePrimitive::Quads}) {
    SCOPED_TRACE(primitive == LinePrimitive::Native ? "native" : "quads");
    const auto pixels = Render([&] {
      DrawLineSegments(lines_, buffer, 3, PixelFrame(), camera, kIdentityMatrix, green,
                       {.width = 1.0f, .primitive = primitive}, std::nullopt);
    });
    // Rows 21, 31 and 37 hold the three segments, 20, 8 and 15 pixels long; quads add their
    // square caps.
    const int caps = primitive == LinePrimitive::Native ? 0 : 1;
    int lit = 0;
    for (const auto [row, length] : {std::pair{21, 20}, {31, 8}, {37, 15}}) {
      EXPECT_GE(LitInRow(pixels, row), length) << row;
      EXPECT_LE(LitInRow(pixels, row), length + caps) << row;
      lit += LitInRow(pixels, row);
    }
    EXPECT_EQ(CountLit(pixels), lit) << "nothing outside the three rows";
    EXPECT_EQ(PixelAt(pixels, kSize, 32, 21), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, kSize, 32, 31), (std::array<int, 4>{0, 255, 0, 255})) << "inherits";
    EXPECT_EQ(PixelAt(pixels, kSize, 40, 37), (std::array<int, 4>{0, 0, 255, 255}));
  }
  gpu::Destroy(buffer);
}

// Bare ends in pairs, drawn natively and as quads from one buffer: the same pixels as the
// same segments in black records, and the inherited colour when one is given.
TEST_F(LineRenderingTest, OneBufferOfBareEndsDrawsAlikeAsNativeLinesAndQuads) {
  const std::array<drawing::EdgeEnd, 6> ends{drawing::EdgeEnd{{-10, 0, 10.5}}, {{10, 0, 10.5}}, {{-4, 0, 0.5}},
                                             {{4, 0, 0.5}},                    {{0, 0, -5.5}}, {{15, 0, -5.5}}};
  std::array<EdgeSegment, 3> records{};
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto point = [&](std::size_t k) {
      return std::array<float, 3>{ends[k].position[0], ends[k].position[1], ends[k].position[2]};
    };
    records[i] = MakeSegment(point(2 * i), point(2 * i + 1), {0, 0, 0, 1}, 0.0f);
  }
  const FrameCamera camera = ComputeFrameCamera({}, PixelFrame(), ClipDepth::MinusOneToOne);
  const gpu::Buffer bare = gpu::MakeBuffer({.data = std::as_bytes(std::span(ends))});
  const gpu::Buffer segments = gpu::MakeBuffer({.data = std::as_bytes(std::span(records))});
  const InheritedColor green{{0, 1, 0, 1}, true};
  for (const LinePrimitive primitive : {LinePrimitive::Native, LinePrimitive::Quads}) {
    SCOPED_TRACE(primitive == LinePrimitive::Native ? "native" : "quads");
    const auto draw = [&](gpu::Buffer buffer, LineLayout layout, const InheritedColor& inherited) {
      return Render([&] {
        DrawLineSegments(lines_, buffer, 3, PixelFrame(), camera, kIdentityMatrix, inherited,
                         {.width = 1.0f, .primitive = primitive, .layout = layout}, std::nullopt);
      });
    };
    const auto pixels = draw(bare, LineLayout::Ends, {});
    const int caps = primitive == LinePrimitive::Native ? 0 : 1;
    int lit = 0;
    for (const auto [row, length] : {std::pair{21, 20}, {31, 8}, {37, 15}}) {
      EXPECT_GE(LitInRow(pixels, row), length) << row;
      EXPECT_LE(LitInRow(pixels, row), length + caps) << row;
      lit += LitInRow(pixels, row);
    }
    EXPECT_EQ(CountLit(pixels), lit) << "nothing outside the three rows";
    EXPECT_EQ(PixelAt(pixels, kSize, 40, 37), (std::array<int, 4>{0, 0, 0, 255})) << "black";
    EXPECT_TRUE(pixels == draw(segments, LineLayout::Segments, {})) << "differs from the records";
    const auto inheriting = draw(bare, LineLayout::Ends, green);
    EXPECT_EQ(PixelAt(inheriting, kSize, 32, 21), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_TRUE(inheriting == draw(segments, LineLayout::Segments, green)) << "differs from the records";
  }
  gpu::Destroy(bare);
  gpu::Destroy(segments);
}

// Bare ends take their one colour in the fragment stage and, when it is opaque, skip
// blending: over a drawn background they still give exactly what the same black records
// give, for each inherited colour (a translucent one blends) and fade.
TEST_F(LineRenderingTest, BareEndsBlendAndFadeAsRecordsDo) {
  const std::array<drawing::EdgeEnd, 2> ends{drawing::EdgeEnd{{-10, 0, 0.5}}, {{10, 0, 0.5}}};
  const EdgeSegment record = MakeSegment({-10, 0, 0.5}, {10, 0, 0.5}, {0, 0, 0, 1}, 0.0f);
  // A wide blue band under the line, so that blending has something to mix with.
  const EdgeSegment band = MakeSegment({-20, 0, 0.5}, {20, 0, 0.5}, {0, 0, 1, 1}, 1.0f);
  const gpu::Buffer bare = gpu::MakeBuffer({.data = std::as_bytes(std::span(ends))});
  const gpu::Buffer records = gpu::MakeBuffer({.data = std::as_bytes(std::span(&record, 1))});
  const gpu::Buffer under = gpu::MakeBuffer({.data = std::as_bytes(std::span(&band, 1))});
  const drawing::FrameSnapshot frame = PixelFrame();
  const FrameCamera camera = ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne);
  struct Case {
    const char* name;
    InheritedColor inherited;
    float fade;
    std::array<int, 4> centre;  // the pixel at (32, 31) over the band
  };
  const std::array<Case, 5> cases{{
      {"black", {}, 0.0f, {0, 0, 0, 255}},
      {"faded", {}, 1.0f, {204, 204, 204, 255}},
      {"opaque green", {{0, 1, 0, 1}, true}, 0.0f, {0, 255, 0, 255}},
      {"half green", {{0, 1, 0, 0.5f}, true}, 0.0f, {0, 128, 127, 255}},
      {"half green faded", {{0, 1, 0, 0.5f}, true}, 1.0f, {102, 102, 229, 255}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto draw = [&](gpu::Buffer buffer, LineLayout layout) {
      return Render([&] {
        DrawLineSegments(lines_, under, 1, frame, camera, kIdentityMatrix, {}, {.width = 5.0f}, std::nullopt);
        DrawLineSegments(lines_, buffer, 1, frame, camera, kIdentityMatrix, c.inherited,
                         {.width = 1.0f, .fade = c.fade, .primitive = LinePrimitive::Native, .layout = layout},
                         std::nullopt);
      });
    };
    const auto pixels = draw(bare, LineLayout::Ends);
    const std::array<int, 4> centre = PixelAt(pixels, kSize, 32, 31);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(centre[k], c.centre[k], 1) << "channel " << k;
    EXPECT_TRUE(pixels == draw(records, LineLayout::Segments)) << "differs from the records";
  }
  gpu::Destroy(bare);
  gpu::Destroy(records);
  gpu::Destroy(under);
}

TEST_F(LineRenderingTest, SectionPlanesClipWhileCutsShow) {
  const EdgeSegment segment = MakeSegment({-10, 0, 0.5}, {10, 0, 0.5}, {1, 0, 0, 1}, 1.0f);
  const std::array<SectionPlane, 1> keepRight{{{{0, 0, 0}, {1, 0, 0}}}};
  drawing::FrameSnapshot frame = PixelFrame();
  const auto clipped = DrawStyled(frame, segment, {.width = 1.0f}, {}, keepRight);
  EXPECT_EQ(PixelAt(clipped, kSize, 28, 31)[3], 0);
  EXPECT_GT(PixelAt(clipped, kSize, 36, 31)[3], 0);
  // A line lying in the plane stays; 2e-5 behind it goes.
  const std::array<SectionPlane, 1> horizontal{{{{0, 0, 0.5}, {0, 0, 1}}}};
  EXPECT_GT(CountLit(DrawStyled(frame, segment, {.width = 1.0f}, {}, horizontal)), 0);
  const EdgeSegment below = MakeSegment({-10, 0, -2e-5}, {10, 0, -2e-5}, {1, 0, 0, 1}, 1.0f);
  const std::array<SectionPlane, 1> atOrigin{{{{0, 0, 0}, {0, 0, 1}}}};
  EXPECT_EQ(CountLit(DrawStyled(frame, below, {.width = 1.0f}, {}, atOrigin)), 0);
  frame.section_cuts = false;
  EXPECT_GT(CountLit(DrawStyled(frame, segment, {.width = 1.0f}, {}, keepRight)), 20);
}

// Native lines, from records and from bare ends, are clipped alike: only the part the plane
// keeps is drawn, and all of it without cuts.
TEST_F(LineRenderingTest, SectionPlanesClipNativeLinesOfEitherLayout) {
  const std::array<drawing::EdgeEnd, 2> ends{drawing::EdgeEnd{{-10, 0, 0.5}}, {{10, 0, 0.5}}};
  const EdgeSegment record = MakeSegment({-10, 0, 0.5}, {10, 0, 0.5}, {0, 0, 0, 1}, 0.0f);
  const std::array<SectionPlane, 1> keepRight{{{{0, 0, 0}, {1, 0, 0}}}};
  const gpu::Buffer bare = gpu::MakeBuffer({.data = std::as_bytes(std::span(ends))});
  const gpu::Buffer records = gpu::MakeBuffer({.data = std::as_bytes(std::span(&record, 1))});
  for (const LineLayout layout : {LineLayout::Segments, LineLayout::Ends}) {
    SCOPED_TRACE(layout == LineLayout::Ends ? "ends" : "records");
    for (const bool cuts : {true, false}) {
      drawing::FrameSnapshot frame = PixelFrame();
      frame.section_cuts = cuts;
      const FrameCamera camera = ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne);
      const auto pixels = Render([&] {
        DrawLineSegments(lines_, layout == LineLayout::Ends ? bare : records, 1, frame, camera, kIdentityMatrix, {},
                         {.width = 1.0f, .primitive = LinePrimitive::Native, .layout = layout}, keepRight);
      });
      EXPECT_EQ(LitInRow(pixels, 31), cuts ? 10 : 20) << "cuts " << cuts;
      EXPECT_EQ(PixelAt(pixels, kSize, 28, 31)[3], cuts ? 0 : 255) << "cuts " << cuts;
      EXPECT_EQ(PixelAt(pixels, kSize, 36, 31)[3], 255) << "cuts " << cuts;
    }
  }
  gpu::Destroy(bare);
  gpu::Destroy(records);
}

}  // namespace
}  // namespace render::detail
