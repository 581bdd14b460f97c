// The Pan tool: the scene follows the pointer, only the button that began a drag ends it, and
// the moves it leaves unhandled.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tools/PanTool.h"
#include "tools/navigation/NavigationSupport.h"

namespace tools {
namespace {

using namespace navigation_testing;

// 10 units from the target, 90 degrees, 800 pixels: k = tan(45°) × 2 × 10 / 800 = 0.025 a
// pixel; right r = (1, 0, 0) and true up u = (0, 0, 1).
const model::Camera kSide({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 90.0);

/// Handled or not, a navigation answer carries nothing but the flag.
::testing::AssertionResult Bare(const ToolAnswer& answer) {
  // The error has to be ruled out first: the checks below read through the answer, which holds no
  // result when it carries an error.
  if (!answer.has_value()) return ::testing::AssertionFailure() << "error: " << answer.error().message;
  // A request counts as absent when its variant still holds the first alternative, index 0; the
  // other three members are absent when they are empty.
  if (answer->changeSet || answer->inputPoint || answer->request.index() != 0 || answer->nextTool) {
    return ::testing::AssertionFailure() << "the answer carries more than the handled flag";
  }
  return ::testing::AssertionSuccess();
}

// One press and one move on a fresh view and tool for each case, so an offset comes from a single
// step. Pixel y grows downwards, so dragging down moves the camera up: the scene goes with the
// pointer and the camera against it.
TEST(PanToolTest, EachPixelMovesEyeAndTargetAgainstThePointer) {
  struct Case {
    const char* name;
    model::Camera camera;
    std::int32_t height;
    bool middle;
    Pixel to;  // from a press at (100, 100)
    // Added to the eye and the target alike, so the viewing direction and the distance between
    // them do not change.
    V3 offset;
  };
  // tan(30°) × 2 × 10 / 500 × 50.
  const double sixty = std::tan(30.0 * kDegree) * 2.0;
  // At 500 pixels high the 90 degree cameras 10 units away move 2 × 10 / 500 = 0.04 a pixel, hence
  // 2 units for 50 pixels. The tilted camera is √200 away: 50 pixels make √200 × 0.2 ≈ 2.83 units
  // along (0, √½, √½), which is (0, 2, 2).
  const Case cases[] = {
      {"left, 1 px right: −r × 0.025", kSide, 800, false, {101, 100}, {-0.025, 0, 0}},
      {"middle, 1 px down: +u × 0.025", kSide, 800, true, {100, 101}, {0, 0, 0.025}},
      {"left, 4 px left and 2 up", kSide, 800, false, {96, 98}, {0.1, 0, -0.05}},
      {"500 px high, 50 px right", kSide, 500, false, {150, 100}, {-2, 0, 0}},
      {"500 px high, 50 px down", kSide, 500, false, {100, 150}, {0, 0, 2}},
      {"the perspective flag is not read",
       model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, false, 90.0),
       500,
       false,
       {150, 100},
       {-2, 0, 0}},
      {"60 degrees: the tangent of half the angle",
       model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0),
       500,
       true,
       {150, 100},
       {-sixty, 0, 0}},
      // Looking down at 45 degrees from √200 away: the screen's up is (0, √½, √½), not the
      // camera's up (0, 0, 1).
      {"tilted: along the true up",
       model::Camera({0, -10, 10}, {0, 0, 0}, {0, 0, 1}, true, 90.0),
       500,
       false,
       {100, 150},
       {0, 2, 2}},
      {"tilted: 25 px right",
       model::Camera({0, -10, 10}, {0, 0, 0}, {0, 0, 1}, true, 90.0),
       500,
       false,
       {125, 100},
       {-std::sqrt(200.0) * 0.1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationView v(c.camera, c.height);
    PanTool pan;
    const ToolAnswer pressed = c.middle ? pan.OnMiddleButtonDown(v.Context(), 0, {100, 100})
                                        : pan.OnLeftButtonDown(v.Context(), 0, {100, 100});
    ASSERT_TRUE(Handled(pressed));
    EXPECT_TRUE(Bare(pressed));
    const ToolAnswer moved = pan.OnPointerMove(v.Context(), 0, c.to);
    EXPECT_TRUE(Handled(moved));
    EXPECT_TRUE(Bare(moved));
    // The up vector is expected as it was given. In the tilted cases the movement follows the true
    // up, but that direction must not be written back to the camera.
    ExpectCamera(v.Camera(), c.camera.GetEye() + c.offset, c.camera.GetTarget() + c.offset, c.camera.GetUp());
    EXPECT_EQ(v.Camera().GetFieldOfView(), c.camera.GetFieldOfView());
    EXPECT_EQ(v.Camera().IsPerspective(), c.camera.IsPerspective());
  }
}

// Moves add up step by step. A pan changes neither the distance nor the axes, so the scale is the
// same at each step and a closed path has to cancel out.
TEST(PanToolTest, ReturningToThePressBringsTheCameraBack) {
  const model::Camera tilted({3, -7, 5}, {1, 2, -1}, {0, 0, 1}, true, 50.0);
  NavigationView v(tilted, 500);
  PanTool pan;
  ASSERT_TRUE(Handled(pan.OnLeftButtonDown(v.Context(), 0, {200, 200})));
  // The steps in x are +60, −130, +71.5 and −1.5, and in y −30, +140, −110.75 and +0.75; both sum
  // to zero. The fractional position would leave a remainder if pixels were rounded to whole
  // numbers.
  for (const Pixel p : {Pixel{260, 170}, Pixel{130, 310}, Pixel{201.5f, 199.25f}, Pixel{200, 200}}) {
    ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, p)));
  }
  ExpectCamera(v.Camera(), tilted.GetEye(), tilted.GetTarget(), tilted.GetUp());
}

// Follows one drag through several refused moves. Each refusal is followed by a good move, whose
// length shows which position the tool measured from.
TEST(PanToolTest, ADegenerateCameraRecordsThePositionAViewWithoutHeightDoesNot) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  NavigationView v(kSide, 800);
  PanTool pan;
  // Without a press there is no drag, so the move is refused although the camera and the view are
  // sound.
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {110, 100})));
  ASSERT_TRUE(Handled(pan.OnLeftButtonDown(v.Context(), 0, {100, 100})));

  // Eye on the target: unhandled, but the next move measures from (110, 100).
  v.view.Camera().SetEye({0, 0, 0});
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {110, 100})));
  EXPECT_EQ(v.Camera().GetTarget(), (P3{0, 0, 0}));
  v.view.Camera().SetEye({0, -10, 0});
  // One pixel from 110 gives −0.025. Measured from the press at 100 it would be 11 pixels, or
  // −0.275.
  ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {111, 100})));
  EXPECT_TRUE(Near(v.Camera().GetTarget(), {-0.025, 0, 0}));

  // No height: unhandled, and the next move still measures from (111, 100).
  v.view.SetSize({800, 0}, {800, 0}, 1.0f);
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {121, 100})));
  v.view.SetSize({800, 800}, {800, 800}, 1.0f);
  // 122 − 111 = 11 pixels, because the refused move to 121 left no trace; had it been recorded,
  // this step would be a single pixel.
  ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {122, 100})));
  EXPECT_TRUE(Near(v.Camera().GetTarget(), {-0.025 - 11 * 0.025, 0, 0}));

  // No height and a degenerate camera: the height is asked first, so nothing is recorded and
  // the next move still measures from (122, 100).
  v.view.SetSize({800, 0}, {800, 0}, 1.0f);
  v.view.Camera().SetEye(v.Camera().GetTarget());
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {142, 100})));
  v.view.SetSize({800, 800}, {800, 800}, 1.0f);
  // Puts the eye 10 units from the target again, which restores the scale of 0.025 a pixel that
  // the next expectation uses.
  v.view.Camera().SetEye(v.Camera().GetTarget() + V3{0, -10, 0});
  const P3 beforeTarget = v.Camera().GetTarget();
  // 143 − 122 = 21 pixels, or −0.525. Asking about the camera before the height would have
  // recorded 142 and left one pixel.
  ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {143, 100})));
  EXPECT_TRUE(Near(v.Camera().GetTarget() - beforeTarget, {-21 * 0.025, 0, 0}));

  // A position that is not finite moves nothing, and the camera stays finite afterwards.
  const model::Camera before = v.Camera();
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {nan, 100})));
  // Finite and 20 pixels from 143, yet refused: the difference from the NaN position before it is
  // NaN too. This move replaces that position, so the one to 124 measures a single pixel again.
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {123, 100})));
  EXPECT_TRUE(SameCamera(v.Camera(), before));
  ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {124, 100})));
  EXPECT_TRUE(Near(v.Camera().GetTarget() - before.GetTarget(), {-0.025, 0, 0}));
}

// Covers the two ways a camera gives no screen axes: an up vector parallel to the line of sight,
// which leaves no right vector, and an eye so near the target that there is no direction. The
// 1e-10 case shows that a tiny distance is refused as well as zero.
TEST(PanToolTest, ADegenerateCameraStaysAndTheDragGoesOn) {
  struct Case {
    const char* name;
    model::Camera camera;
  };
  const Case cases[] = {
      {"up along the view", model::Camera({0, 0, 10}, {0, 0, 0}, {0, 0, -1}, true, 90.0)},
      {"up against the view", model::Camera({0, 0, 10}, {0, 0, 0}, {0, 0, 1}, true, 90.0)},
      {"up along a slanted view", model::Camera({3, 4, 0}, {0, 0, 0}, {0.6, 0.8, 0}, true, 90.0)},
      {"eye on the target", model::Camera({1, 2, 3}, {1, 2, 3}, {0, 0, 1}, true, 90.0)},
      {"eye 1e-10 from the target", model::Camera({0, -1e-10, 0}, {0, 0, 0}, {0, 0, 1}, true, 90.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationView v(c.camera, 500);
    PanTool pan;
    ASSERT_TRUE(Handled(pan.OnLeftButtonDown(v.Context(), 0, {100, 100})));
    const ToolAnswer moved = pan.OnPointerMove(v.Context(), 0, {150, 130});
    EXPECT_FALSE(Handled(moved));
    EXPECT_TRUE(Bare(moved));
    EXPECT_TRUE(SameCamera(v.Camera(), c.camera));
    // The text shown during a drag is still there, so the refused move did not end it.
    EXPECT_EQ(pan.StatusText(), "Drag to pan the view; release to finish.");
    // A sound camera again: the drag goes on from the recorded position.
    v.view.Camera() = kSide;
    // 175 − 150 = 25 pixels at 0.04 make 1 unit, and y stays at 130. Measured from the press, the
    // target would have gone to (−3, 0, 1.2) instead.
    ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {175, 130})));
    ExpectCamera(v.Camera(), P3{-1, -10, 0}, P3{-1, 0, 0}, {0, 0, 1});
    EXPECT_TRUE(Handled(pan.OnLeftButtonUp(v.Context(), 0, {175, 130})));
  }
}

// Also checks that the status text and the guidance follow the drag: one wording while the button
// is held, another once it is released.
TEST(PanToolTest, OnlyTheButtonThatBeganTheDragEndsIt) {
  NavigationView v(kSide, 800);
  PanTool pan;
  ASSERT_TRUE(Handled(pan.OnMiddleButtonDown(v.Context(), 0, {100, 100})));
  EXPECT_EQ(pan.StatusText(), "Drag to pan the view; release to finish.");
  EXPECT_EQ(pan.Guidance().prompt, "Drag to pan; release to finish.");
  EXPECT_TRUE(pan.Guidance().keyHints.empty());
  EXPECT_FALSE(Handled(pan.OnLeftButtonUp(v.Context(), 0, {100, 100})));
  EXPECT_TRUE(Handled(pan.OnMiddleButtonUp(v.Context(), 0, {100, 100})));
  // The button's release has cleared the drag, so the pointer can move on without taking the
  // camera along.
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {101, 100})));
  EXPECT_EQ(pan.StatusText(), "Drag to pan the view. Shift+middle mouse temporarily pans from another tool.");
  const ToolGuidance idle = pan.Guidance();
  EXPECT_EQ(idle.prompt, "Drag to pan.");
  // The hint for the temporary pan belongs to the idle tool; during the drag above the list was
  // empty.
  ASSERT_EQ(idle.keyHints.size(), 1u);
  EXPECT_EQ(idle.keyHints[0].key, "SHIFT");
  EXPECT_EQ(idle.keyHints[0].second, "MIDDLE MOUSE");
  EXPECT_EQ(idle.keyHints[0].action, "Temporary pan");
  EXPECT_TRUE(idle.stepNames.empty());
  EXPECT_TRUE(idle.sampleValues.empty());
  EXPECT_TRUE(idle.toggles[0].label.empty());
  EXPECT_FALSE(idle.promptIsMessage);

  ASSERT_TRUE(Handled(pan.OnLeftButtonDown(v.Context(), 0, {100, 100})));
  // Here no button release arrives: suspending alone has to end the drag, and the camera stays
  // where it was.
  pan.Suspend(v.Context());
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {101, 100})));
  EXPECT_TRUE(SameCamera(v.Camera(), kSide));
}

// Runs both pairings of buttons, with pointer motion before and after the foreign release, to show
// that it neither ends the drag nor disturbs the recorded position.
TEST(PanToolTest, TheOtherButtonsReleaseLeavesTheDragRunning) {
  struct Case {
    const char* name;
    bool middleDrag;
  };
  for (const Case c : {Case{"left drag, middle release", false}, Case{"middle drag, left release", true}}) {
    SCOPED_TRACE(c.name);
    NavigationView v(kSide, 500);
    PanTool pan;
    const auto press = [&](bool middle) {
      return middle ? pan.OnMiddleButtonDown(v.Context(), 0, {100, 100})
                    : pan.OnLeftButtonDown(v.Context(), 0, {100, 100});
    };
    // Takes the button as an argument so that the same steps can release the wrong button first
    // and then the right one.
    const auto release = [&](bool middle, Pixel p) {
      return middle ? pan.OnMiddleButtonUp(v.Context(), 0, p) : pan.OnLeftButtonUp(v.Context(), 0, p);
    };
    ASSERT_TRUE(Handled(press(c.middleDrag)));
    ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {125, 100})));
    const ToolAnswer other = release(!c.middleDrag, {125, 100});
    EXPECT_FALSE(Handled(other));
    EXPECT_TRUE(Bare(other));
    // Still dragging: the next 25 px pan too.
    EXPECT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {150, 100})));
    // Two steps of 25 pixels at 0.04 make 2 units. A drag ended by the other button would have
    // stopped at −1.
    ExpectCamera(v.Camera(), P3{-2, -10, 0}, P3{-2, 0, 0}, {0, 0, 1});
    const ToolAnswer own = release(c.middleDrag, {150, 100});
    EXPECT_TRUE(Handled(own));
    EXPECT_TRUE(Bare(own));
    EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {175, 100})));
    // A second release finds no drag to end, so even the button that began it is refused.
    EXPECT_FALSE(Handled(release(c.middleDrag, {175, 100})));
    ExpectCamera(v.Camera(), P3{-2, -10, 0}, P3{-2, 0, 0}, {0, 0, 1});
  }
}

TEST(PanToolTest, DeactivateSuspendAndEveryCancelEndTheDragAndResumeDoesNotRestart) {
  struct Case {
    const char* name;
    // Receives the tool and the context as arguments, because each case builds its own in the loop
    // and the table exists before them.
    std::function<void(PanTool&, const ToolContext&)> end;
  };
  const Case cases[] = {
      {"deactivate", [](PanTool& p, const ToolContext& c) { p.Deactivate(c); }},
      {"suspend, then resume", [](PanTool& p, const ToolContext& c) { p.Suspend(c), p.Resume(c); }},
      {"cancel: escape", [](PanTool& p, const ToolContext& c) { p.Cancel(c, CancelReason::Escape); }},
      {"cancel: reselected", [](PanTool& p, const ToolContext& c) { p.Cancel(c, CancelReason::Reselected); }},
      {"cancel: focus lost", [](PanTool& p, const ToolContext& c) { p.Cancel(c, CancelReason::FocusLost); }},
      {"cancel: history", [](PanTool& p, const ToolContext& c) { p.Cancel(c, CancelReason::History); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationView v(kSide, 500);
    PanTool pan;
    ASSERT_TRUE(Handled(pan.OnMiddleButtonDown(v.Context(), 0, {100, 100})));
    ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {125, 100})));
    // Taken after a pan of 1 unit, so the comparison below can tell keeping the panned camera from
    // going back to the one at the press.
    const model::Camera panned = v.Camera();
    c.end(pan, v.Context());
    EXPECT_EQ(pan.StatusText(), "Drag to pan the view. Shift+middle mouse temporarily pans from another tool.");
    EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {150, 100})));
    // The button is still down when the drag is ended from outside, so its release comes later and
    // must be refused, not taken as the end of a drag.
    EXPECT_FALSE(Handled(pan.OnMiddleButtonUp(v.Context(), 0, {150, 100})));
    EXPECT_TRUE(SameCamera(v.Camera(), panned));
    // Escape names no tool to change to, whichever way the drag was ended.
    EXPECT_EQ(pan.ToolAfterCancel(CancelReason::Escape), std::nullopt);
  }
}

}  // namespace
}  // namespace tools
