#include "application/CameraFraming.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cgmath/Vector3.h"

namespace application {
namespace {

model::Camera LookingDownY(bool perspective = true) {
  // Looking along +y at the origin from 10 m, z up, 90 degree field of view (tan 45° = 1).
  return model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, perspective, 90.0);
}

void ExpectPoint(const cgmath::Point3<double>& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

TEST(StandardViewTest, KeepsTargetAndDistanceAndSetsTheTableDirection) {
  struct Case {
    std::int32_t view;
    cgmath::Vector3<double> direction;
    cgmath::Vector3<double> up;
  };
  const double iso = 0.5773502691896258;
  const Case cases[] = {
      {1, {0, 0, 1}, {0, 1, 0}},  {2, {0, 0, -1}, {0, 1, 0}}, {3, {0, -1, 0}, {0, 0, 1}},
      {4, {0, 1, 0}, {0, 0, 1}},  {5, {-1, 0, 0}, {0, 0, 1}}, {6, {1, 0, 0}, {0, 0, 1}},
      {0, {iso, -iso, iso}, {0, 0, 1}}, {7, {iso, -iso, iso}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    model::Camera camera({1, 2, 7}, {1, 2, 3}, {0, 0, 1}, false, 30.0);
    StandardView(camera, c.view);
    ExpectPoint(camera.GetTarget(), 1, 2, 3);
    ExpectPoint(camera.GetEye(), 1 + 4 * c.direction.x, 2 + 4 * c.direction.y, 3 + 4 * c.direction.z);
    EXPECT_EQ(camera.GetUp(), c.up) << c.view;
    EXPECT_FALSE(camera.IsPerspective());
    EXPECT_EQ(camera.GetFieldOfView(), 30.0);
  }
}

TEST(StandardViewTest, ZeroDistanceLeavesTheCamera) {
  model::Camera camera({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, true, 45.0);
  StandardView(camera, 3);
  ExpectPoint(camera.GetEye(), 1, 1, 1);
  EXPECT_EQ(camera.GetUp(), (cgmath::Vector3<double>{0, 0, 1}));
}

TEST(FitBoxToViewRectTest, PerspectiveFitOfACube) {
  model::Camera camera = LookingDownY();
  // A 2 m cube at (5, 5, 5): a near corner (depth -1, lateral 1) needs (1 + 1) / 1 = 2 m, more
  // than the far corners or the -z term, so the eye ends 2 · 1.05 m before the centre.
  const cgmath::BBox3<double> box{{4, 4, 4}, {6, 6, 6}};
  FitBoxToViewRect(camera, box, 1.0, NormalizedRect{});
  ExpectPoint(camera.GetTarget(), 5, 5, 5);
  ExpectPoint(camera.GetEye(), 5, 5 - 2.0 * 1.05, 5);
}

TEST(FitBoxToViewRectTest, ParallelCameraUsesLateralExtentAndTheDepthTerm) {
  model::Camera camera = LookingDownY(false);
  // Deep but narrow: lateral need 0.5, depth need 5 (the -z term) wins.
  FitBoxToViewRect(camera, cgmath::BBox3<double>{{-0.5, -5, -0.5}, {0.5, 5, 0.5}}, 1.0, NormalizedRect{});
  ExpectPoint(camera.GetEye(), 0, -5.0 * 1.05, 0);
  // Wide but shallow: lateral need 3 / 1.
  camera = LookingDownY(false);
  FitBoxToViewRect(camera, cgmath::BBox3<double>{{-3, 0, -1}, {3, 0, 1}}, 1.0, NormalizedRect{});
  ExpectPoint(camera.GetEye(), 0, -3.0 * 1.05, 0);
}

TEST(FitBoxToViewRectTest, APointIsFramedAtTheSmallestDistance) {
  model::Camera camera = LookingDownY();
  FitBoxToViewRect(camera, cgmath::BBox3<double>{{1, 2, 3}, {1, 2, 3}}, 1.0, NormalizedRect{});
  ExpectPoint(camera.GetTarget(), 1, 2, 3);
  EXPECT_NEAR(cgmath::Length(camera.GetEye() - camera.GetTarget()), 0.01, 1e-12);
}

TEST(FitBoxToViewRectTest, LeftHalfShiftsTheCentreIntoThatHalf) {
  model::Camera camera = LookingDownY();
  FitBoxToViewRect(camera, cgmath::BBox3<double>{{-1, -1, -1}, {1, 1, 1}}, 2.0, NormalizedRect{-1.0, -1.0, 1.0, 2.0});
  const double dist = cgmath::Length(camera.GetEye() - camera.GetTarget());
  // The box centre (origin) must sit at x = -0.5 in normalised coordinates: at depth dist the
  // half-width is tanH·dist = 2·dist, so the origin lies 0.5·2·dist to the left of the target.
  EXPECT_NEAR(camera.GetTarget().x, 1.0 * dist, 1e-9);
  EXPECT_NEAR(camera.GetTarget().z, 0.0, 1e-9);
}

TEST(FitBoxToViewRectTest, UnusableInputsLeaveTheCamera) {
  const cgmath::BBox3<double> box{{0, 0, 0}, {1, 1, 1}};
  model::Camera camera = LookingDownY();
  FitBoxToViewRect(camera, std::nullopt, 1.0, NormalizedRect{});
  ExpectPoint(camera.GetEye(), 0, -10, 0);
  FitBoxToViewRect(camera, cgmath::BBox3<double>{{0, 0, 0}, {NAN, 1, 1}}, 1.0, NormalizedRect{});
  ExpectPoint(camera.GetEye(), 0, -10, 0);
  model::Camera upAlongView({0, 0, 10}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  FitBoxToViewRect(upAlongView, box, 1.0, NormalizedRect{});
  ExpectPoint(upAlongView.GetEye(), 0, 0, 10);
  FitBoxToViewRect(camera, box, 0.0, NormalizedRect{});
  ExpectPoint(camera.GetEye(), 0, -10, 0);
}

TEST(FrameInVisibleRectTest, ClipsToTheViewAndFitsTheRest) {
  model::Camera camera = LookingDownY();
  ScreenRect visible{-100.0f, 0.0f, 300.0f, 100.0f};  // left part hangs off the view
  FrameInVisibleRect(camera, cgmath::BBox3<double>{{-1, -1, -1}, {1, 1, 1}}, 400.0f, 100.0f, visible);
  EXPECT_EQ(visible, (ScreenRect{0.0f, 0.0f, 200.0f, 100.0f}));
  // The left half of a 4:1 view: centre at x0 + w/2 = -0.5.
  const double dist = cgmath::Length(camera.GetEye() - camera.GetTarget());
  EXPECT_NEAR(camera.GetTarget().x, 0.5 * 4.0 * dist, 1e-6);
}

TEST(FrameInVisibleRectTest, ARectangleOutsideTheViewChangesNothing) {
  model::Camera camera = LookingDownY();
  ScreenRect visible{500.0f, 0.0f, 50.0f, 50.0f};
  FrameInVisibleRect(camera, cgmath::BBox3<double>{{-1, -1, -1}, {1, 1, 1}}, 400.0f, 100.0f, visible);
  EXPECT_EQ(visible, ScreenRect{});
  ExpectPoint(camera.GetEye(), 0, -10, 0);
}

TEST(IntersectRectsTest, OverlapTouchAndDisjoint) {
  EXPECT_EQ(IntersectRects({0, 0, 10, 10}, {5, 5, 10, 10}), (ScreenRect{5, 5, 5, 5}));
  EXPECT_EQ(IntersectRects({0, 0, 10, 10}, {10, 0, 5, 5}), (ScreenRect{10, 0, 0, 5}));
  EXPECT_EQ(IntersectRects({0, 0, 10, 10}, {11, 0, 5, 5}), ScreenRect{});
}

}  // namespace
}  // namespace application
