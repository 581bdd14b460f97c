// Camera validity, scene and transition validity, camera interpolation and the
// facing-camera transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "model/Camera.h"
#include "model/FacingCamera.h"
#include "model/Scene.h"

namespace model {
namespace {

using Affine = cgmath::Affine3<double>;
using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

void ExpectNear(const Point& a, const Point& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
void ExpectNear(const Vector& a, const Vector& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
void ExpectNear(const Affine& a, const Affine& b, double tol = 1e-9) {
  const auto x = a.ToArray();
  const auto y = b.ToArray();
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], tol) << "entry " << i;
}

bool SameCamera(const Camera& a, const Camera& b) {
  return a.GetEye() == b.GetEye() && a.GetTarget() == b.GetTarget() && a.GetUp() == b.GetUp() &&
         a.IsPerspective() == b.IsPerspective() && a.GetFieldOfView() == b.GetFieldOfView();
}

// An eye at `distance` from `target`, at azimuth and elevation in degrees.
Camera Orbiting(const Point& target, double distance, double azimuthDeg, double elevationDeg,
                bool perspective = true, double fov = 45.0) {
  const double a = azimuthDeg * kPi / 180.0;
  const double e = elevationDeg * kPi / 180.0;
  const Vector d{std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)};
  return Camera(target + d * distance, target, {0, 0, 1}, perspective, fov);
}

TEST(Camera, DefaultIsThreeMetresOutFifteenDegreesUp) {
  const Camera camera;
  EXPECT_TRUE(camera.IsValid());
  EXPECT_NEAR(cgmath::Distance(camera.GetEye(), Point{}), 3.0, 1e-8);
  const Point eye = camera.GetEye();
  EXPECT_NEAR(std::asin(eye.z / 3.0) * 180.0 / kPi, 15.0, 1e-6);
  EXPECT_DOUBLE_EQ(eye.x, -eye.y);
  EXPECT_GT(eye.x, 0.0);
  EXPECT_EQ(camera.GetTarget(), (Point{0, 0, 0}));
  EXPECT_EQ(camera.GetUp(), (Vector{0, 0, 1}));
  EXPECT_TRUE(camera.IsPerspective());
  EXPECT_EQ(camera.GetFieldOfView(), 45.0);
}

TEST(Camera, Validity) {
  struct Case {
    const char* name;
    Camera camera;
    bool valid;
  };
  const Point eye{0, -5, 1};
  const Case cases[] = {
      {"plain", Camera(eye, {0, 0, 0}, {0, 0, 1}, true, 60), true},
      {"parallel", Camera(eye, {0, 0, 0}, {0, 0, 3}, false, 1), true},
      {"fov 0", Camera(eye, {0, 0, 0}, {0, 0, 1}, true, 0), false},
      {"fov 180", Camera(eye, {0, 0, 0}, {0, 0, 1}, true, 180), false},
      {"fov 179.9", Camera(eye, {0, 0, 0}, {0, 0, 1}, true, 179.9), true},
      {"fov NaN", Camera(eye, {0, 0, 0}, {0, 0, 1}, true, kNaN), false},
      {"eye at target", Camera(eye, eye, {0, 0, 1}, true, 45), false},
      {"zero up", Camera(eye, {0, 0, 0}, {0, 0, 0}, true, 45), false},
      {"up along view", Camera({0, 0, 5}, {0, 0, 0}, {0, 0, 2}, true, 45), false},
      {"tiny up underflows", Camera(eye, {0, 0, 0}, {0, 0, 1e-300}, true, 45), false},
      {"NaN eye", Camera({kNaN, 0, 0}, {0, 0, 0}, {0, 0, 1}, true, 45), false},
      {"infinite target", Camera(eye, {0, std::numeric_limits<double>::infinity(), 0}, {0, 0, 1}, true, 45), false},
      {"view overflows", Camera({-1e300, 0, 0}, {1e300, 0, 0}, {0, 0, 1}, true, 45), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.camera.IsValid(), c.valid);
  }
}

TEST(Camera, SettersReplaceFieldsUnchecked) {
  Camera camera;
  camera.SetView({1, 2, 3}, {1, 2, 3}, {0, 0, 0});
  camera.SetPerspective(false);
  camera.SetFieldOfView(-4);
  EXPECT_EQ(camera.GetEye(), (Point{1, 2, 3}));
  EXPECT_EQ(camera.GetUp(), (Vector{0, 0, 0}));
  EXPECT_FALSE(camera.IsPerspective());
  EXPECT_EQ(camera.GetFieldOfView(), -4);
  EXPECT_FALSE(camera.IsValid());
  camera.SetEye({0, 0, 9});
  camera.SetTarget({0, 1, 0});
  camera.SetUp({0, 0, 1});
  camera.SetFieldOfView(30);
  EXPECT_TRUE(camera.IsValid());
}

TEST(Scene, ValidityNeedsANameAndAValidCamera) {
  Scene scene;
  scene.name = "Front";
  EXPECT_TRUE(scene.IsValid());
  scene.name.clear();
  EXPECT_FALSE(scene.IsValid());
  scene.name = "Front";
  scene.camera.SetFieldOfView(180);
  EXPECT_FALSE(scene.IsValid());
}

TEST(SceneTransition, Validity) {
  struct Case {
    std::uint32_t motion;
    double glide;
    double pause;
    bool valid;
  };
  const Case cases[] = {{0, 0, 0, true},      {1, 60, 60, true},   {2, 1, 1, false},
                        {0, -0.001, 1, false}, {0, 1, 60.001, false}, {1, kNaN, 1, false},
                        {1, 1, kNaN, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.motion << " " << c.glide << " " << c.pause);
    EXPECT_EQ((SceneTransition{c.motion, c.glide, c.pause}.IsValid()), c.valid);
  }
}

TEST(InterpolateCamera, EndsAreReturnedExactly) {
  const Camera from = Orbiting({0, 0, 0}, 5, 10, 20, true, 40);
  const Camera to = Orbiting({1, 2, 3}, 7, 100, -10, false, 60);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    for (double t : {0.0, -1.0, kNaN, -std::numeric_limits<double>::infinity()}) {
      EXPECT_TRUE(SameCamera(InterpolateCamera(from, to, t, mode), from));
    }
    for (double t : {1.0, 1.5, std::numeric_limits<double>::infinity()}) {
      EXPECT_TRUE(SameCamera(InterpolateCamera(from, to, t, mode), to));
    }
    // In between, the perspective flag stays `from`'s.
    EXPECT_TRUE(InterpolateCamera(from, to, 0.999, mode).IsPerspective());
  }
}

TEST(InterpolateCamera, StraightModeUsesSmoothstep) {
  const Camera from({0, -1, 0}, {0, 0, 0}, {0, 0, 1}, true, 30);
  const Camera to({0, -4, 0}, {2, 0, 0}, {0, 0, 3}, true, 60);
  const Camera half = InterpolateCamera(from, to, 0.5, 0);
  ExpectNear(half.GetEye(), {0, -2.5, 0});
  ExpectNear(half.GetTarget(), {1, 0, 0});
  ExpectNear(half.GetUp(), {0, 0, 2});
  EXPECT_NEAR(half.GetFieldOfView(), 45, 1e-12);
  // w = (3 − 2t)t² = 0.104 at t = 0.2.
  const Camera early = InterpolateCamera(from, to, 0.2, 7);
  ExpectNear(early.GetEye(), {0, -1 - 3 * 0.104, 0});
  EXPECT_NEAR(early.GetFieldOfView(), 30 + 30 * 0.104, 1e-12);
}

TEST(InterpolateCamera, StraightModeFallsBackToTheTargetUpWhenTheBlendVanishes) {
  const Camera from({0, -1, 0}, {0, 0, 0}, {0, 0, 1}, true, 45);
  const Camera to({0, -1, 0}, {0, 0, 0}, {0, 0, -1}, true, 45);
  EXPECT_EQ(InterpolateCamera(from, to, 0.5, 0).GetUp(), (Vector{0, 0, -1}));
}

TEST(InterpolateCamera, OrbitTurnsTheShortWay) {
  const Point target{0, 0, 0};
  const Camera half = InterpolateCamera(Orbiting(target, 4, 0, 30), Orbiting(target, 4, 90, 30), 0.5, 1);
  ExpectNear(half.GetEye(), Orbiting(target, 4, 45, 30).GetEye());
  EXPECT_NEAR(cgmath::Length(half.GetEye() - target), 4.0, 1e-12);

  const Camera across = InterpolateCamera(Orbiting(target, 4, 170, 0), Orbiting(target, 4, -170, 0), 0.5, 1);
  ExpectNear(across.GetEye(), {-4, 0, 0});

  // A half turn goes in the positive sense: from 0 through 90 degrees to 180.
  const Camera halfTurn = InterpolateCamera(Orbiting(target, 4, 0, 0), Orbiting(target, 4, 180, 0), 0.5, 1);
  ExpectNear(halfTurn.GetEye(), {0, 4, 0});
  const Camera halfTurnBack = InterpolateCamera(Orbiting(target, 4, 180, 0), Orbiting(target, 4, 0, 0), 0.5, 1);
  ExpectNear(halfTurnBack.GetEye(), {0, -4, 0});
}

TEST(InterpolateCamera, OrbitBlendsDistanceGeometrically) {
  const Camera near = Orbiting({0, 0, 0}, 1, 30, 10);
  const Camera far = Orbiting({0, 0, 0}, 4, 30, 10);
  EXPECT_NEAR(cgmath::Length(InterpolateCamera(near, far, 0.5, 1).GetEye().AsVector()), 2.0, 1e-12);
  EXPECT_NEAR(cgmath::Length(InterpolateCamera(near, far, 0.5, 0).GetEye().AsVector()), 2.5, 1e-12);
}

TEST(InterpolateCamera, OrbitFromStraightDownKeepsTheTargetAzimuth) {
  const Camera down({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 45);
  const Camera side = Orbiting({0, 0, 0}, 10, 60, 20);
  for (double t : {0.1, 0.5, 0.9}) {
    SCOPED_TRACE(t);
    const Point eye = InterpolateCamera(down, side, t, 1).GetEye();
    EXPECT_NEAR(std::atan2(eye.y, eye.x), 60 * kPi / 180, 1e-9);
  }
}

TEST(InterpolateCamera, OrbitUpIsPerpendicularToTheViewAndFollowsTheTarget) {
  const Camera from = Orbiting({0, 0, 0}, 5, 0, 20);
  const Camera to = Orbiting({2, 0, 1}, 5, 120, 40);
  for (double t : {0.25, 0.5, 0.75}) {
    SCOPED_TRACE(t);
    const Camera c = InterpolateCamera(from, to, t, 1);
    const double w = (3 - 2 * t) * t * t;
    ExpectNear(c.GetTarget(), {2 * w, 0, w});
    EXPECT_NEAR(cgmath::Dot(c.GetUp(), c.GetEye() - c.GetTarget()), 0.0, 1e-9);
    EXPECT_GT(c.GetUp().z, 0.0);
    EXPECT_TRUE(c.IsValid());
  }
}

// --- Facing-camera transforms ---------------------------------------------------------------

Camera Perspective(const Point& eye) { return Camera(eye, {0, 0, 0}, {0, 0, 1}, true, 45); }

TEST(FacingCamera, RotationTurnsTheFrontToTheViewer) {
  const Affine identity;
  ExpectNear(FacingCameraRotation(identity, Perspective({0, -5, 1})), identity);

  const Affine quarter = FacingCameraRotation(identity, Perspective({5, 0, 1}));
  ExpectNear(quarter.ApplyVector({1, 0, 0}), {0, 1, 0});
  ExpectNear(quarter, Affine::Rotation({0, 0, 1}, kPi / 2));

  const Affine half = FacingCameraRotation(identity, Perspective({0, 5, 1}));
  ExpectNear(half.ApplyVector({1, 0, 0}), {-1, 0, 0});
  ExpectNear(half.ApplyVector({0, 0, 1}), {0, 0, 1});
}

TEST(FacingCamera, RotationIsAboutTheInstanceOrigin) {
  const Affine placed = Affine::Translation({2, 3, 0});
  const Affine q = FacingCameraRotation(placed, Perspective({5, 0, 0}));
  ExpectNear(q.translation, {2.707107, -0.535534, 0}, 1e-6);
  ExpectNear(q.ApplyPoint({2, 3, 7}), {2, 3, 7});
  ExpectNear(q.ApplyVector({0, -1, 0}), {std::sqrt(0.5), -std::sqrt(0.5), 0});
}

TEST(FacingCamera, MirroredInstanceTurnsTheOtherWay) {
  const Affine mirrored = Affine::Scaling(1, -1, 1);
  ExpectNear(FacingCameraRotation(mirrored, Perspective({5, 0, 0})), Affine::Rotation({0, 0, 1}, -kPi / 2));
}

TEST(FacingCamera, ParallelCameraUsesItsDirectionAndUpAlongTheAxis) {
  // A parallel camera looks along eye − target whatever the instance's position.
  const Camera parallel({10, 0, 0}, {9, 0, 0}, {0, 0, 1}, false, 45);
  ExpectNear(FacingCameraRotation(Affine::Translation({0, 50, 0}), parallel), Affine::RotationAbout({0, 50, 0}, {0, 0, 1}, kPi / 2));
  // Looking straight down the axis: the front turns against the camera's up.
  const Camera down({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, false, 45);
  ExpectNear(FacingCameraRotation(Affine{}, down), Affine{});
  const Camera downRight({0, 0, 10}, {0, 0, 0}, {1, 0, 0}, false, 45);
  ExpectNear(FacingCameraRotation(Affine{}, downRight).ApplyVector({0, -1, 0}), {-1, 0, 0});
}

TEST(FacingCamera, DegenerateAxesGiveIdentityAndUnchangedResults) {
  Affine flat;
  flat.z_axis = {0, 0, 0};
  const Affine move = Affine::Translation({1, 2, 3}) * Affine::Scaling(2, 1, 1);
  const Affine facing = Affine::Rotation({0, 0, 1}, 0.3);
  EXPECT_EQ(FacingCameraRotation(flat, Perspective({5, 0, 0})), Affine{});
  EXPECT_EQ(FacingCameraMove(move, facing, flat), move * facing);
  const cgmath::BBox3<double> box{{1, 0, 0}, {2, 1, 1}};
  EXPECT_EQ(FacingCameraBounds(flat, box), box);

  Affine parallelAxes;
  parallelAxes.x_axis = {0, 0, 2};
  EXPECT_EQ(FacingCameraRotation(parallelAxes, Perspective({5, 0, 0})), Affine{});
}

TEST(FacingCamera, RigidMovesAreStoredAsTheyAre) {
  const Affine transform = Affine::Translation({1, -2, 0.5}) * Affine::Rotation({0, 0, 1}, 0.4);
  const Affine facing = FacingCameraRotation(transform, Perspective({7, 3, 2}));
  struct Case {
    const char* name;
    Affine move;
  };
  const Case cases[] = {
      {"rotation about z", Affine::Rotation({0, 0, 1}, 1.1)},
      {"translation", Affine::Translation({3, 0, -1})},
      {"rotation about a vertical elsewhere", Affine::RotationAbout({4, 4, 0}, {0, 0, 1}, -2.0)},
      {"tilt", Affine::Translation({0, 1, 0}) * Affine::Rotation(*cgmath::Normalized(Vector{1, 1, 0}), 0.7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(FacingCameraMove(c.move, facing, transform), c.move, 1e-9);
  }
}

TEST(FacingCamera, NonUniformScaleKeepsWhatTheUserSawApartFromTheTurn) {
  const Affine transform;
  const Affine facing = FacingCameraRotation(transform, Perspective({5, 0, 0}));  // quarter turn
  const Affine scale = Affine::Scaling(2, 1, 1);
  const Affine stored = FacingCameraMove(scale, facing, transform);
  EXPECT_GT(std::abs(stored.x_axis.x - scale.x_axis.x) + std::abs(stored.y_axis.y - scale.y_axis.y), 0.5);
  // Shown afterwards with the same camera, the instance looks as the user saw it after the
  // scale: the shown transformation equals scale · facing · transform.
  const Affine newTransform = stored * transform;
  const Affine shown = FacingCameraRotation(newTransform, Perspective({5, 0, 0})) * newTransform;
  ExpectNear(shown, scale * facing * transform, 1e-9);
}

TEST(FacingCamera, BoundsHoldEveryTurnAboutTheAxis) {
  const cgmath::BBox3<double> box{{1, 0, 0}, {2, 1, 1}};
  const double r = std::sqrt(5.0);
  const cgmath::BBox3<double> bounds = FacingCameraBounds(Affine{}, box);
  ExpectNear(bounds.min, {-r, -r, 0}, 1e-11);
  ExpectNear(bounds.max, {r, r, 1}, 1e-11);
  EXPECT_LT(bounds.min.x, -r);
  EXPECT_GT(bounds.max.z, 1.0);

  const cgmath::BBox3<double> moved = FacingCameraBounds(Affine::Translation({5, 0, 0}), box);
  EXPECT_NEAR(moved.min.x, 5 - std::sqrt(17.0), 1e-11);
  EXPECT_NEAR(moved.max.x, 5 + std::sqrt(17.0), 1e-11);

  // A tilted axis: every turned corner stays inside.
  const Affine tilted = Affine::Translation({1, 2, 3}) * Affine::Rotation(*cgmath::Normalized(Vector{1, 0, 1}), 0.9);
  const cgmath::BBox3<double> tiltedBox{{-1, 0, 2}, {3, 2, 5}};
  const cgmath::BBox3<double> hull = FacingCameraBounds(tilted, tiltedBox);
  const Vector axis = *cgmath::Normalized(tilted.z_axis);
  for (int step = 0; step < 36; ++step) {
    const Affine turn = Affine::RotationAbout(tilted.Origin(), axis, step * kPi / 18);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(hull.Contains(turn.ApplyPoint(tiltedBox.Corner(i))));
  }
}

}  // namespace
}  // namespace model
