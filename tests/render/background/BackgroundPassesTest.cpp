// The backdrop and the reference axes drawn offscreen and read back, against colours and
// positions worked out independently here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "render/BackgroundPasses.h"
#include "render/SnapshotTarget.h"
#include "render/support/CubeScene.h"
#include "render/support/GlContext.h"

namespace render::detail {
namespace {

using render::testing::PixelAt;
using Rgba = std::array<int, 4>;

// Draws backdrops, axes and stipple dots through the real pipelines and judges the result pixel by
// pixel. A drawing test wraps a camera in a frame snapshot, passes it through ComputeFrameCamera,
// draws inside the callback given to Render and samples the returned pixels with PixelAt, whose
// rows count from the top. Small helpers here redo the gradients and projections in double
// precision, so a change to the drawn colours has to be repeated in them. Counters of draws and
// live objects are compared before and after a draw, as differences.
constexpr int kSize = render::testing::OffscreenTest::kSize;

// The base fixture is set up first and torn down last, so the pipelines exist only within its
// lifetime. A failed ASSERT in SetUp skips the test body, yet TearDown still runs, so the release
// must also cope with pipelines whose creation failed.
class BackgroundPassesTest : public render::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    auto made = CreateBackgroundPipelines(background_, 1);
    ASSERT_TRUE(made.has_value()) << made.error().message << "\n" << gpu::LastShaderLog();
  }
  void TearDown() override {
    ReleaseBackgroundPipelines(background_);
    OffscreenTest::TearDown();
  }

  BackgroundPipelines background_;
};

// Framebuffer and view have the same square size, so the aspect ratio is 1 and one view unit is
// one framebuffer pixel. ProjectToPixel relies on this when it uses a single half extent for both
// directions.
drawing::FrameSnapshot Frame(const model::Camera& camera) {
  drawing::FrameSnapshot frame;
  frame.camera = camera;
  frame.framebuffer_width = kSize;
  frame.framebuffer_height = kSize;
  frame.view_width = kSize;
  frame.view_height = kSize;
  return frame;
}

// The expected colour stays unrounded, and two steps of 255 absorb rounding. Alpha must be exactly
// 255, which a pixel left at the transparent clear value fails.
void ExpectNear(const Rgba& actual, const std::array<double, 3>& expected, const char* where) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(actual[c], expected[c], 2.0) << where << " channel " << c;
  }
  EXPECT_EQ(actual[3], 255) << where;
}

// The cubic ramp of the shading language's smoothstep. The edges must differ, or the division is
// by zero. Smoothstep(0, 0.4, 0.1) has t = 0.25 and gives 0.0625 · 2.5 = 0.156.
double Smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The NDC coordinate of the centre of pixel row `y` (0 at the top) or column `x`.
double NdcY(int y) { return 1.0 - (2.0 * y + 1.0) / kSize; }
// No pixel centre lies on the middle of an even-sized image: of 64 columns, column 32 is at 65/64
// − 1 = 0.0156. The expected colours use this offset instead of taking the column as centred.
double NdcX(int x) { return (2.0 * x + 1.0) / kSize - 1.0; }

TEST_F(BackgroundPassesTest, BackdropsHaveTheirColours) {
  // Looking level along +y: the horizon runs through the middle of the view.
  const model::Camera level({0, -10, 1}, {0, 0, 1}, {0, 0, 1}, true, 60.0);
  const FrameCamera camera = ComputeFrameCamera({}, Frame(level), ClipDepth::MinusOneToOne);
  const drawing::Environment studio{drawing::Backdrop::Studio, {100, 150, 200}};
  const drawing::Environment plain{drawing::Backdrop::Plain, {100, 150, 200}};
  const drawing::Environment sky{drawing::Backdrop::Sky, {}};

  const auto plainPixels = Render([&] { DrawSky(background_.sky, camera, plain); });
  for (int y : {0, 31, 63}) ExpectNear(PixelAt(plainPixels, kSize, 32, y), {100, 150, 200}, "plain");

  const auto studioPixels = Render([&] { DrawSky(background_.sky, camera, studio); });
  for (int y : {0, 32, 63}) {
    const double ndcX = NdcX(32), ndcY = NdcY(y);
    // A vertical ramp from 0.91 at the bottom to 1.09 at the top, times a darkening of up to 4.5%
    // away from the centre. In row 0 the ramp is about 1.09 and the darkening factor about 0.995,
    // so the shade is about 1.084.
    const double shade = (0.91 + (1.09 - 0.91) * Smoothstep(-1, 1, ndcY)) *
                         (1 - 0.045 * Smoothstep(0.2, 1.6, std::hypot(0.65 * ndcX, 0.5 * ndcY)));
    // Only blue is clamped, being the brightest channel; 200 · 1.09 = 218 still fits. A base
    // channel above about 233 would saturate and need the clamp.
    ExpectNear(PixelAt(studioPixels, kSize, 32, y), {100 * shade, 150 * shade, std::min(255.0, 200 * shade)},
               "studio");
  }

  const auto skyPixels = Render([&] { DrawSky(background_.sky, camera, sky); });
  // Half of the camera's 60 degree field, so an NDC coordinate times this is the ray's offset at
  // unit distance.
  const double tanHalf = std::tan(M_PI / 6);
  auto skyColour = [&](int y) -> std::array<double, 3> {
    const double elevation = NdcY(y) * tanHalf;  // the view ray (x, 1, elevation), unnormalised
    const double d = elevation / std::sqrt(1 + elevation * elevation + std::pow(NdcX(32) * tanHalf, 2));
    if (d < -0.05) return {191, 191, 198};
    const double t = Smoothstep(0, 0.4, std::max(d, 0.0));
    return {191 + (0 - 191) * t, 229 + (154 - 229) * t, 245 + (217 - 245) * t};
  };
  // Here d is about 0.49, past the end of the ramp at 0.4, so the full upper colour (0, 154, 217)
  // is expected.
  ExpectNear(PixelAt(skyPixels, kSize, 32, 0), skyColour(0), "sky top");
  // Row 30 is the second row above the horizon. Its d is about 0.027, where the ramp has covered
  // only 1.3%, so this pins the lower end of the gradient at about (188, 228, 245).
  ExpectNear(PixelAt(skyPixels, kSize, 32, 30), skyColour(30), "sky just above the horizon");
  ExpectNear(PixelAt(skyPixels, kSize, 32, 63), {191, 191, 198}, "ground");
}

// The sky's colour for a view ray whose upward component (world +z) is d.
std::array<double, 3> SkyOrGround(double d) {
  // A hard switch at zero, so callers must leave out rays close to the horizon, where the drawn
  // edge is blended. For d = 0.2 the ramp is at one half and the colour is (95.5, 191.5, 231).
  if (d < 0.0) return {191, 191, 198};
  const double t = Smoothstep(0, 0.4, d);
  return {191 + (0 - 191) * t, 229 + (154 - 229) * t, 245 + (217 - 245) * t};
}

// The camera looking along `forward` from 10 units before the origin, its up perpendicular
// to the view as views turned by the standard views, orbits and scene glides keep it.
model::Camera Looking(const cgmath::Vector3<double>& forward, const cgmath::Vector3<double>& side, bool perspective) {
  const auto f = *cgmath::Normalized(forward);
  // Side × forward gives up: (1, 0, 0) × (0, 1, 0) is (0, 0, 1). The side vector need not be
  // perpendicular to the view, but it must not be parallel to it, since the product would then be
  // zero and have no direction.
  const auto up = *cgmath::Normalized(cgmath::Cross(*cgmath::Normalized(side), f));
  return model::Camera(cgmath::Point3<double>{} - f * 10.0, {0, 0, 0}, up, perspective, 45.0);
}

TEST_F(BackgroundPassesTest, TheHorizonFollowsThePitchWhateverTheCamerasUp) {
  const double down10 = 10 * M_PI / 180;
  const double up30 = 30 * M_PI / 180;
  const double roll = 20 * M_PI / 180;
  struct Case {
    const char* name;
    model::Camera camera;
  };
  // A 45 degree field reaches 22.5 degrees above and below the centre. Pitched 10 degrees down,
  // the perspective view contains the horizon; 30 degrees up shows only sky, and the top view only
  // ground. The parallel views must come out in one colour throughout.
  const Case cases[] = {
      {"perspective top view", model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 45.0)},
      {"perspective 10 degrees down", Looking({0, std::cos(down10), -std::sin(down10)}, {1, 0, 0}, true)},
      {"perspective 30 degrees up", Looking({0, std::cos(up30), std::sin(up30)}, {1, 0, 0}, true)},
      {"perspective level, rolled", Looking({0, 1, 0}, {std::cos(roll), 0, std::sin(roll)}, true)},
      {"parallel top view", model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, false, 45.0)},
      {"parallel 10 degrees down", Looking({0, std::cos(down10), -std::sin(down10)}, {1, 0, 0}, false)},
      {"parallel 30 degrees up", Looking({0, std::cos(up30), std::sin(up30)}, {1, 0, 0}, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameCamera camera = ComputeFrameCamera({}, Frame(c.camera), ClipDepth::MinusOneToOne);
    const auto pixels = Render([&] { DrawSky(background_.sky, camera, {drawing::Backdrop::Sky, {}}); });
    const render::testing::Pinhole pinhole(c.camera, kSize, kSize);
    const auto forward = *cgmath::Normalized(c.camera.GetTarget() - c.camera.GetEye());
    int checked = 0;
    int wrong = 0;
    std::string first;
    // Eleven positions each way, 2 to 62, make 121 samples per camera.
    for (int y = 2; y < kSize; y += 6) {
      for (int x = 2; x < kSize; x += 6) {
        // A parallel view's rays all run along the view direction.
        const double d = c.camera.IsPerspective() ? pinhole.Ray(x, y).z : forward.z;
        if (std::abs(d) < 0.03) continue;  // the antialiased horizon
        ++checked;
        const Rgba p = PixelAt(pixels, kSize, x, y);
        const auto expected = SkyOrGround(d);
        bool near = p[3] == 255;
        for (int k = 0; k < 3; ++k) near = near && std::abs(p[k] - expected[k]) <= 2.0;
        if (near) continue;
        // Mismatches are counted and only the first is described, so a wrong horizon gives one
        // readable failure per camera and not a hundred.
        if (wrong++ == 0) {
          first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) + " " +
                  std::to_string(p[1]) + " " + std::to_string(p[2]) + ", not the " + (d < 0 ? "ground" : "sky");
        }
      }
    }
    // Guards against passing with nearly every sample skipped as horizon.
    EXPECT_GT(checked, 50);
    EXPECT_EQ(wrong, 0) << first;
  }
}

TEST_F(BackgroundPassesTest, SingularCameraDrawsNoBackground) {
  drawing::FrameSnapshot frame = Frame(model::Camera());
  // With the eye on the target there is no view direction, so no ray can be formed for a pixel.
  frame.camera.SetEye(frame.camera.GetTarget());
  const FrameCamera camera = ComputeFrameCamera({}, frame, ClipDepth::MinusOneToOne);
  const std::uint64_t before = gpu::NumDraws();
  const auto pixels = Render([&] {
    DrawSky(background_.sky, camera, {});
    DrawReferenceAxes(background_.axes, camera, kSize, kSize, {});
  });
  // Both calls must return before issuing a draw; the pixel check below alone would miss a draw
  // that left no trace.
  EXPECT_EQ(gpu::NumDraws(), before);
  EXPECT_EQ(PixelAt(pixels, kSize, 32, 32), (Rgba{0, 0, 0, 0}));
}

// An independent pinhole projection of a world point to pixel (column, row from the top).
std::array<double, 2> ProjectToPixel(const model::Camera& camera, const cgmath::Point3<double>& p) {
  const auto f = *cgmath::Normalized(camera.GetTarget() - camera.GetEye());
  const auto r = *cgmath::Normalized(cgmath::Cross(f, camera.GetUp()));
  const auto u = cgmath::Cross(r, f);
  const auto d = p - camera.GetEye();
  // Half the height of the view at the point's depth; the field is in degrees, so π/360 halves it
  // and converts to radians. The point must lie ahead of the eye, because the depth is a divisor.
  // A result may fall outside the image.
  const double h = std::tan(camera.GetFieldOfView() * M_PI / 360.0) * cgmath::Dot(d, f);
  return {kSize * (1 + cgmath::Dot(d, r) / h) / 2, kSize * (1 - cgmath::Dot(d, u) / h) / 2};
}

TEST_F(BackgroundPassesTest, AxesFromTheDefaultCamera) {
  const model::Camera camera;  // looks at the origin from (1, −1, 0.38) · 2.05
  const FrameCamera frameCamera = ComputeFrameCamera({}, Frame(camera), ClipDepth::MinusOneToOne);
  const auto pixels = Render([&] { DrawReferenceAxes(background_.axes, frameCamera, kSize, kSize, {}); });
  const auto origin = ProjectToPixel(camera, {0, 0, 0});
  struct Axis {
    const char* name;
    cgmath::Point3<double> along;
    Rgba color;
  };
  const Axis kAxes[] = {{"+X", {0.3, 0, 0}, {211, 47, 47, 255}},
                        {"+Y", {0, 0.3, 0}, {46, 173, 74, 255}},
                        {"+Z", {0, 0, 0.3}, {41, 98, 255, 255}}};
  for (const Axis& axis : kAxes) {
    SCOPED_TRACE(axis.name);
    const auto end = ProjectToPixel(camera, axis.along);
    // Some pixel within one of the projected line has the axis colour.
    bool found = false;
    const int x = static_cast<int>(std::floor(end[0]));
    const int y = static_cast<int>(std::floor(end[1]));
    for (int dy = -1; dy <= 1 && !found; ++dy) {
      for (int dx = -1; dx <= 1 && !found; ++dx) {
        // The match is exact, alpha included, so a blended edge pixel does not count. The clamps
        // keep the neighbourhood inside the image.
        found = PixelAt(pixels, kSize, std::clamp(x + dx, 0, kSize - 1), std::clamp(y + dy, 0, kSize - 1)) ==
                axis.color;
      }
    }
    EXPECT_TRUE(found) << "near pixel (" << end[0] << ", " << end[1] << ")";
  }
  // The negative halves are dashed: along −X, drawn and skipped pixels alternate.
  int drawn = 0;
  int skipped = 0;
  for (double t = 0.05; t <= 0.6; t += 0.01) {
    const auto p = ProjectToPixel(camera, {-t, 0, 0});
    const int x = static_cast<int>(std::floor(p[0]));
    const int y = static_cast<int>(std::floor(p[1]));
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) break;
    bool red = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int cx = std::clamp(x + dx, 0, kSize - 1), cy = std::clamp(y + dy, 0, kSize - 1);
        // Red alone identifies the axis, as the other two have 46 and 41 there and the clear value
        // 0. A step counts as skipped only if none of its nine pixels is red, so a gap must be
        // wider than this neighbourhood to be seen.
        red = red || PixelAt(pixels, kSize, cx, cy)[0] == 211;
      }
    }
    (red ? drawn : skipped) += 1;
  }
  EXPECT_GT(drawn, 0);
  EXPECT_GT(skipped, 0) << "the negative half is not dashed";
  EXPECT_NEAR(origin[0], 32.0, 1e-9) << "the default camera looks at the origin";
}

TEST_F(BackgroundPassesTest, AxisRaysCollapseWithoutAnEdge) {
  // Looking straight down −z from above: +Z points at the viewer and has no visible
  // vanishing point ahead, so it collapses to the projected origin.
  const model::Camera top({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 45.0);
  const FrameCamera camera = ComputeFrameCamera({}, Frame(top), ClipDepth::MinusOneToOne);
  // Indexed by ray, then start or end, then coordinate in NDC, where ±1 are the view's edges. Rays
  // 0 and 1 are the two halves of X, 2 is +Y and 4 is +Z.
  const auto rays = ClipAxisRays(camera.view_projection, {});
  EXPECT_NEAR(rays[4][1][0], rays[4][0][0], 1e-6);
  EXPECT_NEAR(rays[4][1][1], rays[4][0][1], 1e-6);
  EXPECT_NEAR(rays[0][1][0], 1.0f, 1e-5) << "+X runs to the right edge";
  EXPECT_NEAR(rays[1][1][0], -1.0f, 1e-5);
  EXPECT_NEAR(rays[2][1][1], 1.0f, 1e-5) << "+Y runs to the top edge";
}

TEST_F(BackgroundPassesTest, StippleDrawsADotGrid) {
  StipplePipelines stipple;
  ASSERT_TRUE(CreateStipplePipelines(stipple, 1).has_value()) << gpu::LastShaderLog();
  const model::Camera camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  const FrameCamera frameCamera = ComputeFrameCamera({}, Frame(camera), ClipDepth::MinusOneToOne);
  // Two triangles forming an 18 by 18 square. At distance 10 the view reaches only 10 · tan(22.5°)
  // = 4.14 from the centre, so every pixel is covered and gaps come from the pattern alone.
  const std::array<cgmath::Point3<double>, 6> quad{{{-9, 0, -9}, {9, 0, -9}, {9, 0, 9}, {-9, 0, -9}, {9, 0, 9}, {-9, 0, 9}}};
  // Taken after the pipelines are made, so that only objects created by the draw itself can change
  // the count.
  const std::size_t live = gpu::NumLiveObjects();
  const std::uint64_t draws = gpu::NumDraws();
  const auto pixels = Render([&] { DrawStippleTriangles(stipple, quad, {1, 0, 0, 1}, 1.0f, frameCamera, false); });
  EXPECT_EQ(gpu::NumDraws(), draws + 1);
  EXPECT_EQ(gpu::NumLiveObjects(), live) << "the one-draw buffer is destroyed";
  // Cell centres (2, 2) + 4k in framebuffer pixels from the bottom; odd bands shifted by 2.
  int dots = 0, gaps = 0;
  for (int row = 0; row < kSize; ++row) {
    for (int column = 0; column < kSize; ++column) {
      // Adding 400, a multiple of 4, keeps fmod's operand positive without moving the pattern.
      // Column 0 of a shifted band has qx = −1.5, which folds to 2.5, half a pixel from the cell
      // centre.
      const double qx = column + 0.5 - ((row / 4) % 2 == 1 ? 2.0 : 0.0);
      const double qy = row + 0.5;
      const double r = std::hypot(std::fmod(qx + 400.0, 4.0) - 2.0, std::fmod(qy, 4.0) - 2.0);
      // Rows of the pattern count from the bottom, those of PixelAt from the top.
      const int alpha = PixelAt(pixels, kSize, column, kSize - 1 - row)[3];
      if (r < 0.8) {  // the four pixels around a cell centre lie 0.71 from it
        EXPECT_GT(alpha, 200) << column << ", " << row;
        ++dots;
      } else if (r > 1.6) {
        EXPECT_EQ(alpha, 0) << column << ", " << row;
        ++gaps;
      }
    }
  }
  EXPECT_GT(dots, 100);
  // Each 4 by 4 cell has four pixels at 0.71 from its centre, eight at 1.58, which are left
  // unchecked as the dot's edge, and four at 2.12. Over 64 by 64 pixels that gives 1024 gaps, just
  // above this limit.
  EXPECT_GT(gaps, 1000);
  ReleaseStipplePipelines(stipple);
  EXPECT_EQ(stipple.shader.id, 0u);
}

}  // namespace
}  // namespace render::detail
