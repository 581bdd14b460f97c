// Zooming: the wheel zoom about the point under the pointer, its refusals, and the Zoom
// tool's vertical drag and field-of-view drag.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "tools/ZoomTool.h"
#include "tools/navigation/NavigationSupport.h"

namespace tools {
namespace {

using namespace navigation_testing;

constexpr double kStep = 1.2;  // one wheel step

// A wall at y = 3 facing the eye at the origin; the camera looks along +y at a target 100
// units away, 90 degrees in 200 pixels.
struct WallAhead {
  model::Model model = Build();
  model::InstancePath root = *model::InstancePath::Root(model);
  model::Selection selection{root};
  NavigationView v{model::Camera({0, 0, 0}, {0, 100, 0}, {0, 0, 1}, true, 90.0)};

  WallAhead() { EXPECT_TRUE(v.view.BindModel(model).has_value()); }

  static model::Model Build() {
    model::ModelBuilder b = model::testing::MakeBuilder();
    model::testing::AddPolygonFace(b, b.RootContext(), {{-5, 3, -5}, {5, 3, -5}, {5, 3, 5}, {-5, 3, 5}});
    return std::move(*b.Finish());
  }

  ToolContext Bound() { return ToolContext{v.view, EditBinding{model, selection, root}}; }
};

TEST(ZoomToolTest, AWheelStepScalesTheDistancesToTheAnchorBy1Point2) {
  struct Case {
    const char* name;
    P3 eye;
    Pixel at;
    float delta;
    P3 newEye;
    P3 newTarget;
  };
  const Case cases[] = {
      // Over the target, 12 units away: 12 / 1.2 = 10.
      {"+1 over the target", {0, -12, 0}, {100, 100}, 1.0f, {0, -10, 0}, {0, 0, 0}},
      {"-1 over the target", {0, -12, 0}, {100, 100}, -1.0f, {0, -12 * kStep, 0}, {0, 0, 0}},
      {"+2 over the target", {0, -12, 0}, {100, 100}, 2.0f, {0, -12 / kStep / kStep, 0}, {0, 0, 0}},
      // Pixel 150 is half way to the right edge: tan(45°) × 12 × 0.5 = 6 units on the target's
      // plane. Anchor (6, 0, 0): eye (6, 0, 0) + (−6, −12, 0) / 1.2, target (6, 0, 0) − (6, 0, 0) / 1.2.
      {"+1 right of the target", {0, -12, 0}, {150, 100}, 1.0f, {6 - 6 / kStep, -12 / kStep, 0}, {6 - 6 / kStep, 0, 0}},
      // Already 1e-6 from the target: the step is clamped to nothing, and still handled.
      {"+1 at the closest distance", {0, -1e-6, 0}, {100, 100}, 1.0f, {0, -1e-6, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationView v(model::Camera(c.eye, {0, 0, 0}, {0, 0, 1}, true, 90.0));
    const ToolAnswer zoomed = WheelZoom(v.Context(), c.at, c.delta);
    ASSERT_TRUE(zoomed.has_value()) << zoomed.error().message;
    EXPECT_TRUE(zoomed->handled);
    ExpectCamera(v.Camera(), c.newEye, c.newTarget, {0, 0, 1});
    EXPECT_EQ(v.Camera().GetFieldOfView(), 90.0);
  }
}

TEST(ZoomToolTest, AWheelStepOverAFaceZoomsAboutTheFacePoint) {
  WallAhead scene;
  // The face point (0, 3, 0): the eye moves 3 − 3 / 1.2 = 0.5 towards it, the target to
  // 3 + 97 / 1.2.
  const ToolAnswer zoomed = WheelZoom(scene.Bound(), {100, 100}, 1.0f);
  ASSERT_TRUE(zoomed.has_value()) << zoomed.error().message;
  EXPECT_TRUE(zoomed->handled);
  ExpectCamera(scene.v.Camera(), {0, 0.5, 0}, {0, 3 + 97 / kStep, 0}, {0, 0, 1});

  // Without the binding the same step zooms about the target's plane: 100 / 1.2.
  WallAhead unbound;
  ASSERT_TRUE(Handled(WheelZoom(unbound.v.Context(), {100, 100}, 1.0f)));
  ExpectCamera(unbound.v.Camera(), {0, 100 - 100 / kStep, 0}, {0, 100, 0}, {0, 0, 1});
}

TEST(ZoomToolTest, TheWheelZoomRefusesWithCode5AndLeavesTheCamera) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    model::Camera camera;
    Pixel at;
    float delta;
    std::optional<ToolError> error;  // none: an unhandled result
  };
  const model::Camera good({0, -12, 0}, {0, 0, 0}, {0, 0, 1}, true, 90.0);
  const model::Camera noFov({0, -12, 0}, {0, 0, 0}, {0, 0, 1}, true, 0.0);
  const Case cases[] = {
      // A zero or non-finite delta or point returns before the ray: no projection error.
      {"delta 0", noFov, {100, 100}, 0.0f, std::nullopt},
      {"delta NaN", noFov, {100, 100}, nan, std::nullopt},
      {"point NaN", noFov, {nan, 100}, 1.0f, std::nullopt},
      {"no projection", noFov, {100, 100}, 1.0f, ToolError{5, "camera field of view is invalid"}},
      // Far above the view the ray is all but perpendicular to the view direction:
      // 1 / |(0, 1, 1e13 × tan 45°)| is below 1e-12.
      {"parallel ray", good, {100, -1e15f}, 1.0f, ToolError{5, "pick ray is parallel to the zoom anchor plane"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationView v(c.camera);
    const ToolAnswer answer = WheelZoom(v.Context(), c.at, c.delta);
    if (c.error) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), *c.error);
    } else {
      ASSERT_TRUE(answer.has_value());
      EXPECT_FALSE(answer->handled);
    }
    EXPECT_TRUE(SameCamera(v.Camera(), c.camera));
  }
}

TEST(ZoomToolTest, ZoomCameraAboutRefusesValuesThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const model::Camera good({0, -12, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  struct Case {
    const char* name;
    model::Camera camera;
    P3 anchor;
    double factor;
  };
  const Case cases[] = {
      {"anchor", good, {inf, 0, 0}, 0.5},
      {"factor", good, {}, std::nan("")},
      {"eye", model::Camera({inf, 0, 0}, {}, {0, 0, 1}, true, 45.0), {}, 0.5},
      {"eye on the target", model::Camera({1, 2, 3}, {1, 2, 3}, {0, 0, 1}, true, 45.0), {}, 0.5},
      // The distance is clamped to 1e12, but the far anchor carries eye' past the doubles.
      {"result", good, {-1e300, 0, 0}, 700.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Camera camera = c.camera;
    EXPECT_FALSE(ZoomCameraAbout(camera, c.anchor, c.factor));
    EXPECT_TRUE(SameCamera(camera, c.camera));
  }
  // A factor beyond the far limit stops at 1e12 from the target.
  model::Camera far = good;
  ASSERT_TRUE(ZoomCameraAbout(far, {0, 0, 0}, 1000.0));
  EXPECT_NEAR(cgmath::Length(far.GetEye() - far.GetTarget()) / 1e12, 1.0, kTolerance);
}

TEST(ZoomToolTest, AVerticalDragZoomsAboutTheTargetOrWithShiftChangesTheFieldOfView) {
  struct Case {
    const char* name;
    bool perspective;
    double fov;
    Modifiers modifiers;
    float dy;  // from a press at (100, 100)
    double distance;
    double newFov;
  };
  const Case cases[] = {
      // 110 + 0.25 × 60 = 125, held at 120.
      {"Shift, 60 px down at 110", true, 110.0, kShift, 60.0f, 10.0, 120.0},
      {"Shift, 20 px up at 45", true, 45.0, kShift, -20.0f, 10.0, 40.0},
      {"Shift, 200 px up at 45", true, 45.0, kShift, -200.0f, 10.0, 1.0},
      // Not in perspective, Shift zooms: 10 × e^(0.003 × 60).
      {"Shift, 60 px down, parallel", false, 110.0, kShift, 60.0f, 10.0 * std::exp(0.18), 110.0},
      {"100 px up", true, 45.0, 0, -100.0f, 10.0 * std::exp(-0.3), 45.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Camera start({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, c.perspective, c.fov);
    NavigationView v(start);
    ZoomTool zoom;
    ASSERT_TRUE(Handled(zoom.OnLeftButtonDown(v.Context(), c.modifiers, {100, 100})));
    EXPECT_TRUE(Handled(zoom.OnPointerMove(v.Context(), c.modifiers, {130, 100 + c.dy})));
    ExpectCamera(v.Camera(), {0, -c.distance, 0}, {0, 0, 0}, {0, 0, 1});
    EXPECT_NEAR(v.Camera().GetFieldOfView(), c.newFov, kTolerance);
  }
}

TEST(ZoomToolTest, OnlyVerticalMotionDuringADragIsHandled) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const model::Camera start({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  NavigationView v(start);
  ZoomTool zoom;
  EXPECT_FALSE(Handled(zoom.OnPointerMove(v.Context(), 0, {100, 120})));
  EXPECT_FALSE(Handled(zoom.OnLeftButtonUp(v.Context(), 0, {100, 120})));
  EXPECT_FALSE(Handled(zoom.OnLeftButtonDown(v.Context(), 0, {nan, 100})));
  EXPECT_FALSE(Handled(zoom.OnPointerMove(v.Context(), 0, {100, 130})));

  ASSERT_TRUE(Handled(zoom.OnLeftButtonDown(v.Context(), 0, {100, 100})));
  EXPECT_FALSE(Handled(zoom.OnPointerMove(v.Context(), 0, {150, 100})));
  EXPECT_FALSE(Handled(zoom.OnPointerMove(v.Context(), 0, {100, nan})));
  EXPECT_TRUE(SameCamera(v.Camera(), start));
  // The wheel is left to the session's wheel zoom.
  EXPECT_FALSE(Handled(zoom.OnWheel(v.Context(), 0, 1.0f, {100, 100})));
  zoom.Cancel(v.Context(), CancelReason::Escape);
  EXPECT_FALSE(Handled(zoom.OnPointerMove(v.Context(), 0, {100, 140})));
  EXPECT_TRUE(SameCamera(v.Camera(), start));

  ASSERT_TRUE(Handled(zoom.OnLeftButtonDown(v.Context(), 0, {100, 100})));
  EXPECT_TRUE(Handled(zoom.OnLeftButtonUp(v.Context(), 0, {100, 100})));
  EXPECT_FALSE(Handled(zoom.OnPointerMove(v.Context(), 0, {100, 140})));

  EXPECT_EQ(zoom.StatusText(), "Drag to zoom. Hold Shift and drag to adjust field of view.");
  const ToolGuidance guidance = zoom.Guidance();
  EXPECT_EQ(guidance.prompt, "Drag to zoom.");
  ASSERT_EQ(guidance.keyHints.size(), 1u);
  EXPECT_EQ(guidance.keyHints[0].key, "SHIFT");
  EXPECT_EQ(guidance.keyHints[0].action, "Adjust field of view");
}

}  // namespace
}  // namespace tools
