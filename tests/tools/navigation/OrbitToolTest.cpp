// The Orbit tool: turntable orbit, pan with Shift, free rotation with Ctrl, the pivot taken
// from the pick at the press, and the moves and presses it leaves unhandled.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "tools/navigation/NavigationSupport.h"
#include "tools/OrbitTool.h"

namespace tools {
namespace {

using namespace navigation_testing;

// A camera `distance` from the origin at `pitch` degrees above the ground, seen along +x.
model::Camera Elevated(double pitch, double distance = 10.0) {
  return model::Camera({distance * CosD(pitch), 0, distance * SinD(pitch)}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
}

TEST(OrbitToolTest, DragsMoveTheCameraByTheTurntableFreeAndPanRules) {
  const model::Camera side({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 90.0);
  struct Case {
    const char* name;
    model::Camera camera;
    Modifiers modifiers;
    Pixel to;  // from a press at (100, 100)
    P3 eye;
    P3 target;
    V3 up;
  };
  const Case cases[] = {
      // 10 + 0.25 × 400 = 110 is held at 89: the eye 1 degree from the zenith.
      {"400 px down from pitch 10", Elevated(10), 0, {100, 500}, {10 * SinD(1), 0, 10 * CosD(1)}, {}, {0, 0, 1}},
      // 89.5 + 1 would pass 89, but a camera already beyond is not pulled back.
      {"4 px down at pitch 89.5", Elevated(89.5), 0, {100, 104}, {10 * SinD(0.5), 0, 10 * CosD(0.5)}, {}, {0, 0, 1}},
      {"2 px up at pitch 89.5", Elevated(89.5), 0, {100, 98}, {10 * SinD(1), 0, 10 * CosD(1)}, {}, {0, 0, 1}},
      // a = −0.25 × 4 = −1 degree: yaw 0 → −1, clockwise seen from above.
      {"4 px right", Elevated(10), 0, {104, 100}, {10 * CosD(10) * CosD(-1), 10 * CosD(10) * SinD(-1), 10 * SinD(10)}, {}, {0, 0, 1}},
      // A tilted up vector turns with the pitch: about (0, 1, 0) by 10 − 11 = −1 degree.
      {"4 px down with the true up",
       model::Camera(Elevated(10).GetEye(), {}, {-SinD(10), 0, CosD(10)}, true, 45.0), 0, {100, 104},
       {10 * CosD(11), 0, 10 * SinD(11)}, {}, {-SinD(11), 0, CosD(11)}},
      // Straight down, P1 = P0 = 90: the eye stays and the up vector turns about z by −1.
      {"4 px right looking straight down", model::Camera({0, 0, 10}, {}, {0, 1, 0}, true, 45.0), 0, {104, 100},
       {0, 0, 10}, {}, {SinD(1), CosD(1), 0}},
      // Straight down the heading comes from the up vector: yaw = atan2(−1, −0) = −90 degrees,
      // so tilting to pitch 89 moves the eye towards −y; the up vector becomes z.
      {"4 px up looking straight down", model::Camera({0, 0, 10}, {}, {0, 1, 0}, true, 45.0), 0, {100, 96},
       {10 * SinD(1) * CosD(-90), 10 * SinD(1) * SinD(-90), 10 * CosD(1)}, {}, {0, 0, 1}},
      // k = tan(45°) × 2 × 10 / 800 = 0.025; right r = (1, 0, 0), true up u = (0, 0, 1).
      {"Shift, 1 px right", side, kShift, {101, 100}, {-0.025, -10, 0}, {-0.025, 0, 0}, {0, 0, 1}},
      {"Shift, 1 px down", side, kShift, {100, 101}, {0, -10, 0.025}, {0, 0, 0.025}, {0, 0, 1}},
      {"Shift and Ctrl pan", side, kShift | kCtrl, {101, 100}, {-0.025, -10, 0}, {-0.025, 0, 0}, {0, 0, 1}},
      // d = (0, −10, 0) turned about u = z by −1 degree.
      {"Ctrl, 4 px right", side, kCtrl, {104, 100}, {-10 * SinD(1), -10 * CosD(1), 0}, {}, {0, 0, 1}},
      // d and u turned about r = x by −1 degree.
      {"Ctrl, 4 px down", side, kCtrl, {100, 104}, {0, -10 * CosD(1), 10 * SinD(1)}, {}, {0, SinD(1), CosD(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationView v(c.camera, 800);
    OrbitTool orbit;
    ASSERT_TRUE(Handled(orbit.OnLeftButtonDown(v.Context(), c.modifiers, {100, 100})));
    EXPECT_TRUE(Handled(orbit.OnPointerMove(v.Context(), c.modifiers, c.to)));
    ExpectCamera(v.Camera(), c.eye, c.target, c.up);
    EXPECT_EQ(v.Camera().GetFieldOfView(), c.camera.GetFieldOfView());
  }
}

TEST(OrbitToolTest, MovesWithoutMotionOrOnADegenerateCameraAreNotHandledAndChangeNothing) {
  struct Case {
    const char* name;
    model::Camera camera;
    std::int32_t height;
    Modifiers modifiers;
  };
  const Case cases[] = {
      {"eye on the target", model::Camera({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, true, 45.0), 200, 0},
      {"up along the line of sight", model::Camera({0, 0, 10}, {}, {0, 0, 1}, true, 45.0), 200, 0},
      {"Shift in a view without height", Elevated(10), 0, kShift},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationView v(c.camera, 200);
    v.view.SetSize({200, c.height}, {200, c.height}, 1.0f);
    OrbitTool orbit;
    ASSERT_TRUE(Handled(orbit.OnMiddleButtonDown(v.Context(), 0, {100, 100})));
    const ToolAnswer moved = orbit.OnPointerMove(v.Context(), c.modifiers, {110, 120});
    ASSERT_TRUE(moved.has_value());
    EXPECT_FALSE(moved->handled);
    EXPECT_TRUE(SameCamera(v.Camera(), c.camera));
  }

  // A move to the same position is not handled, and the next one measures from it.
  NavigationView v(Elevated(10));
  OrbitTool orbit;
  ASSERT_TRUE(Handled(orbit.OnLeftButtonDown(v.Context(), 0, {100, 100})));
  EXPECT_FALSE(Handled(orbit.OnPointerMove(v.Context(), 0, {100, 100})));
  EXPECT_TRUE(SameCamera(v.Camera(), Elevated(10)));
  EXPECT_TRUE(Handled(orbit.OnPointerMove(v.Context(), 0, {104, 100})));
  EXPECT_TRUE(Near(v.Camera().GetEye(), {10 * CosD(10) * CosD(-1), 10 * CosD(10) * SinD(-1), 10 * SinD(10)}));
}

TEST(OrbitToolTest, OnlyAFinitePressStartsADragAndOnlyItsButtonEndsIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  NavigationView v(Elevated(10));
  OrbitTool orbit;
  EXPECT_FALSE(Handled(orbit.OnLeftButtonDown(v.Context(), 0, {nan, 100})));
  EXPECT_FALSE(Handled(orbit.OnPointerMove(v.Context(), 0, {104, 100})));
  EXPECT_FALSE(Handled(orbit.OnLeftButtonUp(v.Context(), 0, {104, 100})));

  // A middle drag: the left release leaves it running, the middle release ends it.
  ASSERT_TRUE(Handled(orbit.OnMiddleButtonDown(v.Context(), 0, {100, 100})));
  EXPECT_FALSE(Handled(orbit.OnPointerMove(v.Context(), 0, {nan, 100})));
  EXPECT_FALSE(Handled(orbit.OnLeftButtonUp(v.Context(), 0, {100, 100})));
  EXPECT_TRUE(Handled(orbit.OnPointerMove(v.Context(), 0, {104, 100})));
  EXPECT_TRUE(Handled(orbit.OnMiddleButtonUp(v.Context(), 0, {104, 100})));
  EXPECT_FALSE(Handled(orbit.OnMiddleButtonUp(v.Context(), 0, {104, 100})));
  EXPECT_FALSE(Handled(orbit.OnPointerMove(v.Context(), 0, {108, 100})));
}

TEST(OrbitToolTest, DeactivateSuspendAndCancelEndTheDrag) {
  struct Case {
    const char* name;
    void (*end)(OrbitTool&, const ToolContext&);
  };
  const Case cases[] = {
      {"Deactivate", [](OrbitTool& t, const ToolContext& c) { t.Deactivate(c); }},
      {"Suspend", [](OrbitTool& t, const ToolContext& c) { t.Suspend(c); }},
      {"Cancel", [](OrbitTool& t, const ToolContext& c) { t.Cancel(c, CancelReason::Escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationView v(Elevated(10));
    OrbitTool orbit;
    ASSERT_TRUE(Handled(orbit.OnLeftButtonDown(v.Context(), 0, {100, 100})));
    c.end(orbit, v.Context());
    EXPECT_FALSE(Handled(orbit.OnPointerMove(v.Context(), 0, {104, 100})));
    EXPECT_FALSE(Handled(orbit.OnLeftButtonUp(v.Context(), 0, {104, 100})));
    EXPECT_TRUE(SameCamera(v.Camera(), Elevated(10)));
  }
}

// A face 16 units wide at z = 0 under a camera at (0, 0, 10) looking down, whose target lies
// 40 units away; 200 pixels and 90 degrees make 10 pixels one unit at z = 0.
struct FaceBelow {
  model::Model model = Build();
  model::InstancePath root = *model::InstancePath::Root(model);
  model::Selection selection{root};
  NavigationView v{model::Camera({0, 0, 10}, {0, 0, -30}, {0, 1, 0}, true, 90.0)};

  FaceBelow() { EXPECT_TRUE(v.view.BindModel(model).has_value()); }

  static model::Model Build() {
    model::ModelBuilder b = model::testing::MakeBuilder();
    model::testing::AddPolygonFace(b, b.RootContext(), model::testing::Rectangle(-8, -8, 8, 8, 0));
    return std::move(*b.Finish());
  }

  ToolContext Bound() { return ToolContext{v.view, EditBinding{model, selection, root}}; }
};

TEST(OrbitToolTest, APressOverAFaceOrbitsAboutItsDepthOnTheLineOfSight) {
  FaceBelow scene;
  OrbitTool orbit;
  // The face point under (150, 100) is (5, 0, 0), 10 units along the view: the target moves
  // to eye + forward × 10 = the origin, not to (5, 0, 0).
  ASSERT_TRUE(Handled(orbit.OnLeftButtonDown(scene.Bound(), 0, {150, 100})));
  ExpectCamera(scene.v.Camera(), {0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  // The orbit keeps the eye 10 units from that pivot.
  ASSERT_TRUE(Handled(orbit.OnPointerMove(scene.Bound(), 0, {150, 104})));
  EXPECT_NEAR(cgmath::Length(scene.v.Camera().GetEye() - P3{0, 0, 0}), 10.0, kTolerance);
  EXPECT_TRUE(Near(scene.v.Camera().GetTarget(), {0, 0, 0}));
}

TEST(OrbitToolTest, APressOnEmptySpaceOrWithoutABindingKeepsTheTarget) {
  FaceBelow scene;
  OrbitTool orbit;
  // (195, 100) is 1.5 units beyond the face's edge at x = 8: 15 pixels, outside the aperture.
  ASSERT_TRUE(Handled(orbit.OnLeftButtonDown(scene.Bound(), 0, {195, 100})));
  EXPECT_EQ(scene.v.Camera().GetTarget(), (P3{0, 0, -30}));
  ASSERT_TRUE(Handled(orbit.OnLeftButtonUp(scene.Bound(), 0, {195, 100})));
  ASSERT_TRUE(Handled(orbit.OnLeftButtonDown(scene.v.Context(), 0, {150, 100})));
  EXPECT_EQ(scene.v.Camera().GetTarget(), (P3{0, 0, -30}));
}

TEST(OrbitToolTest, StatusAndGuidance) {
  const OrbitTool orbit;
  EXPECT_EQ(orbit.StatusText(), "Drag to orbit. Hold Shift to pan or Ctrl to rotate freely.");
  const ToolGuidance guidance = orbit.Guidance();
  EXPECT_EQ(guidance.prompt, "Drag to orbit.");
  ASSERT_EQ(guidance.keyHints.size(), 2u);
  EXPECT_EQ(guidance.keyHints[0].key, "SHIFT");
  EXPECT_EQ(guidance.keyHints[0].action, "Pan");
  EXPECT_EQ(guidance.keyHints[1].key, "CTRL");
  EXPECT_EQ(guidance.keyHints[1].action, "Rotate freely");
  EXPECT_TRUE(guidance.stepNames.empty());
  EXPECT_TRUE(guidance.sampleValues.empty());
}

}  // namespace
}  // namespace tools
