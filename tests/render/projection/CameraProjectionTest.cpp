// The view projection against an independent pinhole model, pick rays, screen fractions,
// line clipping to the view and the overlay's infinite lines cut at near and far.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/CameraProjection.h"
#include "render/OverlayLineClip.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// Pinhole projection written from scratch: a camera frame from look-at, then the image
// plane at unit depth scaled to pixels (y down). Parallel cameras use the target distance.
std::optional<std::array<double, 3>> Pinhole(const model::Camera& c, ViewSize size, const P3& p) {
  // s and f are unit vectors at right angles, so u needs no normalising. The dereferences need a
  // camera whose eye is off its target and whose up is not along the view.
  const V3 f = *cgmath::Normalized(c.GetTarget() - c.GetEye());
  const V3 s = *cgmath::Normalized(cgmath::Cross(f, c.GetUp()));
  const V3 u = cgmath::Cross(s, f);
  const V3 d = p - c.GetEye();
  const double zc = cgmath::Dot(d, f);
  // Only a perspective camera loses points at or behind the eye, where the division by depth has
  // no meaning. A parallel camera goes on and returns a negative depth for them.
  if (c.IsPerspective() && zc <= 1e-9) return std::nullopt;
  // Half the view's height in world units at the point's depth. With a field of view of 60 and a
  // target distance of 10, a parallel camera gets tan(30°) * 10, about 5.77.
  const double scale = std::tan(c.GetFieldOfView() / 2.0 * M_PI / 180.0) *
                       (c.IsPerspective() ? zc : cgmath::Distance(c.GetEye(), c.GetTarget()));
  const double halfW = size.width / 2.0, halfH = size.height / 2.0;
  // Both axes are scaled by halfH, so pixels are square and the field of view is the vertical one.
  return std::array<double, 3>{halfW + halfH * cgmath::Dot(d, s) / scale, halfH - halfH * cgmath::Dot(d, u) / scale,
                               zc};
}

TEST(CameraProjection, PointsMatchAnIndependentPinhole) {
  // The fixed seed makes a failure repeatable. Coordinates up to 20 either way surround an eye
  // about 11 from its target, so points can fall in front of it or behind.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-20.0, 20.0);
  const ViewSize size{640, 480};
  for (bool perspective : {true, false}) {
    SCOPED_TRACE(perspective ? "perspective" : "parallel");
    const model::Camera camera({3, -9, 4}, {0.5, 1, -0.25}, {0, 0, 1}, perspective, 50.0);
    const auto projection = MakeViewProjection(camera, size);
    ASSERT_TRUE(projection.has_value());
    for (int i = 0; i < 200; ++i) {
      const P3 p{coordinate(random), coordinate(random), coordinate(random)};
      const ProjectedPoint projected = ProjectPoint(*projection, p);
      const auto expected = Pinhole(camera, size, p);
      // This must hold before expected is dereferenced below. It also checks that both models
      // agree on which points are visible.
      ASSERT_EQ(projected.visible, expected.has_value());
      if (!expected) {
        // An invisible point still has a defined screen position, exactly (0, 0).
        EXPECT_EQ(projected.screen, (cgmath::Point2<float>{0, 0}));
        continue;
      }
      // The screen point is stored as float; the depth stays double.
      EXPECT_NEAR(projected.screen.x, static_cast<float>((*expected)[0]), 1e-9 + std::abs((*expected)[0]) * 1e-7);
      // The tolerance grows with the coordinate because a point close to the eye's plane can
      // project very far out, where float rounding exceeds a fixed bound. At 1000 pixels it allows
      // about 1e-4.
      EXPECT_NEAR(projected.screen.y, static_cast<float>((*expected)[1]), 1e-9 + std::abs((*expected)[1]) * 1e-7);
      EXPECT_NEAR(projected.depth, (*expected)[2], 1e-9);
    }
  }
  // The eye is 10 units from the target along y, so the target must land at 640 / 2, 480 / 2 with
  // depth 10.
  const model::Camera camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
  const ProjectedPoint target = ProjectPoint(*MakeViewProjection(camera, size), {0, 0, 0});
  EXPECT_EQ(target.screen, (cgmath::Point2<float>{320, 240}));
  EXPECT_DOUBLE_EQ(target.depth, 10.0);
  model::Camera parallel = camera;
  parallel.SetPerspective(false);
  // y = -20 is 10 units behind the eye at y = -10. The parallel camera still shows the point, with
  // depth -10.
  const ProjectedPoint behind = ProjectPoint(*MakeViewProjection(parallel, size), {0, -20, 0});
  EXPECT_TRUE(behind.visible);
  EXPECT_DOUBLE_EQ(behind.depth, -10.0);
}

TEST(CameraProjection, RefusedInputs) {
  struct Case {
    const char* name;
    model::Camera camera;
    ViewSize size;
    const char* message;
  };
  const model::Camera good({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
  // The first case also has a degenerate camera and a zero field of view, yet expects the size
  // message, so the size has to be checked first. A parallel camera needs a valid field of view
  // too, as its scale comes from that angle.
  const Case kCases[] = {
      {"zero width, bad camera too", model::Camera({0, 0, 0}, {0, 0, 0}, {0, 0, 1}, true, 0.0), {0, 10},
       "view dimensions must be non-empty"},
      {"zero height", good, {10, 0}, "view dimensions must be non-empty"},
      {"eye on target", model::Camera({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, true, 60.0), {10, 10},
       "camera basis is degenerate"},
      {"up along the view", model::Camera({0, 0, 10}, {0, 0, 0}, {0, 0, 1}, true, 60.0), {10, 10},
       "camera basis is degenerate"},
      {"fov 180", model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 180.0), {10, 10},
       "camera field of view is invalid"},
      {"fov 0 parallel", model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, false, 0.0), {10, 10},
       "camera field of view is invalid"},
      {"fov NaN", model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, std::nan("")), {10, 10},
       "camera field of view is invalid"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto projection = MakeViewProjection(c.camera, c.size);
    ASSERT_FALSE(projection.has_value());
    EXPECT_EQ(projection.error(), (ViewportError{3, c.message}));
  }
  // The projection is good here and only the pixel is NaN, so the refusal comes from
  // UnprojectPoint itself.
  const auto projection = MakeViewProjection(good, {10, 10});
  EXPECT_EQ(UnprojectPoint(*projection, {std::nanf(""), 1}).error(), (ViewportError{3, "view projection is invalid"}));
}

TEST(CameraProjection, PickRaysAndScreenFractions) {
  const model::Camera camera({2, -8, 3}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  const auto perspective = *MakeViewProjection(camera, {300, 200});
  // (150, 100) is the middle of the 300 x 200 view, so the ray has to leave the eye along the
  // forward direction.
  const auto centre = *UnprojectPoint(perspective, {150, 100});
  EXPECT_EQ(centre.origin, camera.GetEye());
  EXPECT_NEAR(cgmath::Dot(centre.direction, perspective.forward), 1.0, 1e-12);
  // A ray through any pixel hits points that project back to that pixel.
  const auto ray = *UnprojectPoint(perspective, {37, 180});
  const ProjectedPoint back = ProjectPoint(perspective, ray.At(5.0));
  EXPECT_NEAR(back.screen.x, 37.0f, 1e-3);
  EXPECT_NEAR(back.screen.y, 180.0f, 1e-3);

  model::Camera flat = camera;
  flat.SetPerspective(false);
  const auto parallel = *MakeViewProjection(flat, {300, 200});
  const auto parallelRay = *UnprojectPoint(parallel, {150, 100});
  EXPECT_EQ(parallelRay.direction, parallel.forward);
  // The parallel ray is expected to start 100000 units behind the eye. Such a view also shows
  // points behind the eye, which a ray starting at the eye would miss.
  EXPECT_NEAR(cgmath::Distance(parallelRay.origin, camera.GetEye() - parallel.forward * 100000.0), 0.0, 1e-6);

  // The two points lie at different depths, about 10.9 and 16.8, so equal steps on the screen are
  // unequal steps in space. A quarter of the way on the screen is only about 0.18 of the way from
  // a to b.
  const P3 a{-3, 2, 1}, b{4, 9, -2};
  EXPECT_EQ(PointAtScreenFraction(perspective, a, b, 0.0), a);
  EXPECT_EQ(PointAtScreenFraction(perspective, a, b, 1.0), b);
  const P3 mid = PointAtScreenFraction(perspective, a, b, 0.25);
  const auto pa = ProjectPoint(perspective, a).screen, pb = ProjectPoint(perspective, b).screen;
  const auto pm = ProjectPoint(perspective, mid).screen;
  EXPECT_NEAR(pm.x, pa.x + 0.25f * (pb.x - pa.x), 1e-3);
  EXPECT_NEAR(pm.y, pa.y + 0.25f * (pb.y - pa.y), 1e-3);
  // Without perspective the screen fraction equals the fraction in space, so 0.5 gives the plain
  // midpoint.
  EXPECT_EQ(PointAtScreenFraction(parallel, a, b, 0.5), (P3{0.5, 5.5, -0.5}));
}

TEST(CameraProjection, LinesClippedToTheView) {
  const model::Camera camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
  const ViewSize size{200, 100};
  // Along the view direction: a perspective line runs from the near depth to within a quarter
  // pixel of its vanishing point, which for a line through the eye is unbounded.
  const auto axial = ClipLineToView({{0, 0, 0}, {0, 1, 0}}, camera, size, 0.5);
  ASSERT_FALSE(axial.has_value()) << "a line through the eye has no finite far end";
  const auto offAxis = ClipLineToView({{1, 0, 0}, {0, 1, 0}}, camera, size, 0.5);
  ASSERT_TRUE(offAxis.has_value());
  // x = 1 leaves the side (with its margin) before the near depth 0.5: at depth 1 / sx.
  const double k = std::tan(M_PI / 6);
  // The widest visible sideways offset per unit of depth: 100 px of half width plus the 16 px
  // margin, over 50 px of half height, times tan(30°), about 1.34. The line x = 1 therefore comes
  // into view at depth 0.747, or y = -9.253.
  const double sx = (100.0 + 16.0) * k / 50.0;
  EXPECT_NEAR(offAxis->a.y, -10.0 + 1.0 / sx, 1e-9);
  // The far end comes within a quarter pixel of the vanishing point: m = 1, 50 / k px a unit.
  EXPECT_NEAR(offAxis->b.y, (50.0 / k) * 1.0 / 0.25 - 10.0, 1e-9);
  // x = 0.01 would pass the side at depth 0.0075, closer than the near depth of 0.5, so here the
  // near depth makes the cut, at y = -10 + 0.5.
  const auto fromNear = ClipLineToView({{0.01, 0, 0}, {0, 1, 0}}, camera, size, 0.5);
  ASSERT_TRUE(fromNear.has_value());
  EXPECT_NEAR(fromNear->a.y, -9.5, 1e-9) << "starts at the near depth";
  model::Camera parallel = camera;
  parallel.SetPerspective(false);
  // Seen in parallel along its own direction, the line shrinks to a single point and there is
  // nothing to draw.
  EXPECT_FALSE(ClipLineToView({{0, 0, 0}, {0, 1, 0}}, parallel, size, 0.5).has_value());
  // Far outside the view, beyond the 16-pixel margin.
  EXPECT_FALSE(ClipLineToView({{0, 0, 50}, {1, 0, 0}}, camera, size, 1e-9).has_value());
  // A zero direction defines no line and is refused.
  EXPECT_FALSE(ClipLineToView({{0, 0, 0}, {0, 0, 0}}, camera, size, 1e-9).has_value());
  // Across the view: cut at the sides with the margin (16 px of 100 px height at depth 10).
  const auto across = ClipLineToView({{0, 0, 0}, {1, 0, 0}}, camera, size, 1e-9);
  ASSERT_TRUE(across.has_value());
  // 116 px at depth 10 come to about 13.4 world units.
  const double halfWidth = (100.0 + 16.0) * std::tan(M_PI / 6) * 10.0 / 50.0;
  // The absolute value leaves open which end is returned first.
  EXPECT_NEAR(std::abs(across->a.x), halfWidth, 1e-9);
  EXPECT_NEAR(std::abs(across->b.x), halfWidth, 1e-9);
}

TEST(CameraProjection, OverlayLinesSplitAtNearAndFar) {
  const model::Camera camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
  render::detail::FrameCamera frameCamera;
  frameCamera.eye = camera.GetEye();
  frameCamera.target = camera.GetTarget();
  // 8.5 and 12.5 are exact as floats, so widening them to double adds no error. The target's depth
  // of 10 lies between them.
  frameCamera.near = 8.5f;
  frameCamera.far = 12.5f;
  const ViewSize size{200, 100};
  // Through the view centre at a slant: crosses both depths, giving three pairs.
  const std::array<OverlayLine, 3> lines{{{{0.5, 0, 0.3}, {0.05, 1, 0}},  // crosses near and far
                                          {{-1, 0, 0}, {1, 0, 0}},      // at depth 10 only
                                          {{0, 0, 80}, {1, 0, 0}}}};    // outside the view
  const auto points = ClipOverlayLines(lines, camera, size, frameCamera);
  // Six points for the first line, two for the second and none for the third. The indexing below
  // relies on this count.
  ASSERT_EQ(points.size(), 8u);
  auto depth = [&](const P3& p) { return p.y + 10.0; };
  // Neighbouring pieces repeat the cut point, so points 1 and 2 share the near depth and points 3
  // and 4 the far one.
  EXPECT_NEAR(depth(points[1]), 8.5, 1e-6);
  EXPECT_NEAR(depth(points[2]), 8.5, 1e-6);
  EXPECT_NEAR(depth(points[3]), 12.5, 1e-6);
  EXPECT_NEAR(depth(points[4]), 12.5, 1e-6);
  EXPECT_LT(depth(points[0]), 8.5);
  EXPECT_GT(depth(points[5]), 12.5);
  // The second line stays at depth 10 along its whole length, so it comes back as one uncut pair.
  EXPECT_NEAR(depth(points[6]), 10.0, 1e-12);
  EXPECT_NEAR(depth(points[7]), 10.0, 1e-12);
}

TEST(ViewOverlay, ItemsCopyTheStyleOfTheirTime) {
  ViewOverlay overlay;
  // A negative width is stored as 0, and so is the negative point size passed further down.
  overlay.SetLineWidth(-3);
  EXPECT_EQ(overlay.LineWidth(), 0.0f);
  overlay.SetColor({1, 0, 0, 1});
  overlay.SetLineWidth(2.5f);
  overlay.SetLineStyle(LineStyle::Dashed);
  const std::array<P3, 2> segment{{{0, 0, 0}, {1, 0, 0}}};
  overlay.AddLines(segment);
  overlay.SetColor({0, 1, 0, 1});
  overlay.AddPoints(segment, -1.0f);
  overlay.SetAnchor({{1, 2, 3}, true, 4.0, {0.5f, 0.5f}});
  const std::array<cgmath::Point2<float>, 2> screen{{{0, 0}, {5, 5}}};
  overlay.AddScreen(OverlayPrimitiveKind::Lines, screen);
  overlay.AddImage({});
  // A pointer that is not null is enough for the image to be added, even though the bitmap is a
  // default one.
  overlay.AddImage({std::make_shared<const drawing::ImageBitmap>(), {}, false, 1.0f});
  const std::array<OverlayLine, 1> line{{{{0, 0, 0}, {0, 0, 1}}}};
  overlay.AddInfiniteLines(line);
  overlay.AddText({3, 4}, "label");
  // Seven Add calls leave six items, so the indices below skip the first AddImage.
  ASSERT_EQ(overlay.Items().size(), 6u);
  const auto& lines = std::get<OverlayPrimitive>(overlay.Items()[0]);
  EXPECT_EQ(lines.color, (Rgba{1, 0, 0, 1})) << "a later colour does not reach an earlier item";
  EXPECT_EQ(lines.lineWidth, 2.5f);
  EXPECT_EQ(lines.lineStyle, LineStyle::Dashed);
  EXPECT_EQ(std::get<OverlayPoints>(overlay.Items()[1]).size, 0.0f);
  EXPECT_EQ(std::get<OverlayScreenPrimitive>(overlay.Items()[2]).anchor.depth, 4.0);
  // index() is the position of the held type within the item variant, so reordering its
  // alternatives changes this number.
  EXPECT_EQ(overlay.Items()[3].index(), 4u) << "the empty image added nothing";
  // The width set before the first item still applies here, since adding items does not reset the
  // style.
  EXPECT_EQ(std::get<OverlayLines>(overlay.Items()[4]).lineWidth, 2.5f);

  const std::vector<OverlayItem> copy = overlay.Items();
  EXPECT_EQ(copy, overlay.Items());
  // Comparing the pointers shows that copying an item does not duplicate its bitmap.
  EXPECT_EQ(std::get<OverlayImage>(copy[3]).image, std::get<OverlayImage>(overlay.Items()[3]).image)
      << "the image is shared";

  // Besides emptying the list, Reset returns the colour to opaque black, the width to 1 and the
  // anchor to unanchored at depth 0.
  overlay.Reset();
  EXPECT_TRUE(overlay.Items().empty());
  EXPECT_EQ(overlay.Color(), (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(overlay.LineWidth(), 1.0f);
  EXPECT_FALSE(overlay.Anchor().anchored);
  EXPECT_EQ(overlay.Anchor().depth, 0.0);
  EXPECT_EQ(overlay.Anchor().point, (P3{1, 2, 3})) << "the anchor point stays";
}

}  // namespace
}  // namespace viewport::detail
