// The Pan tool: the scene follows the pointer, and the moves it leaves unhandled.
#include <gtest/gtest.h>

#include <limits>

#include "tools/PanTool.h"
#include "tools/navigation/NavigationSupport.h"

namespace tools {
namespace {

using namespace navigation_testing;

// 10 units from the target, 90 degrees, 800 pixels: k = tan(45°) × 2 × 10 / 800 = 0.025 a
// pixel; right r = (1, 0, 0) and true up u = (0, 0, 1).
const model::Camera kSide({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 90.0);

TEST(PanToolTest, EachPixelMovesEyeAndTargetAgainstThePointer) {
  struct Case {
    const char* name;
    bool middle;
    Pixel to;  // from a press at (100, 100)
    V3 offset;
  };
  const Case cases[] = {
      {"left, 1 px right: −r × 0.025", false, {101, 100}, {-0.025, 0, 0}},
      {"middle, 1 px down: +u × 0.025", true, {100, 101}, {0, 0, 0.025}},
      {"left, 4 px left and 2 up", false, {96, 98}, {0.1, 0, -0.05}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationView v(kSide, 800);
    PanTool pan;
    const ToolAnswer pressed = c.middle ? pan.OnMiddleButtonDown(v.Context(), 0, {100, 100})
                                        : pan.OnLeftButtonDown(v.Context(), 0, {100, 100});
    ASSERT_TRUE(Handled(pressed));
    EXPECT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, c.to)));
    ExpectCamera(v.Camera(), P3{0, -10, 0} + c.offset, P3{} + c.offset, {0, 0, 1});
  }
}

TEST(PanToolTest, ADegenerateCameraRecordsThePositionAViewWithoutHeightDoesNot) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  NavigationView v(kSide, 800);
  PanTool pan;
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {110, 100})));
  ASSERT_TRUE(Handled(pan.OnLeftButtonDown(v.Context(), 0, {100, 100})));

  // Eye on the target: unhandled, but the next move measures from (110, 100).
  v.view.Camera().SetEye({0, 0, 0});
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {110, 100})));
  EXPECT_EQ(v.Camera().GetTarget(), (P3{0, 0, 0}));
  v.view.Camera().SetEye({0, -10, 0});
  ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {111, 100})));
  EXPECT_TRUE(Near(v.Camera().GetTarget(), {-0.025, 0, 0}));

  // No height: unhandled, and the next move still measures from (111, 100).
  v.view.SetSize({800, 0}, {800, 0}, 1.0f);
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {121, 100})));
  v.view.SetSize({800, 800}, {800, 800}, 1.0f);
  ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {122, 100})));
  EXPECT_TRUE(Near(v.Camera().GetTarget(), {-0.025 - 11 * 0.025, 0, 0}));

  // A position that is not finite moves nothing, and the camera stays finite afterwards.
  const model::Camera before = v.Camera();
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {nan, 100})));
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {123, 100})));
  EXPECT_TRUE(SameCamera(v.Camera(), before));
  ASSERT_TRUE(Handled(pan.OnPointerMove(v.Context(), 0, {124, 100})));
  EXPECT_TRUE(Near(v.Camera().GetTarget() - before.GetTarget(), {-0.025, 0, 0}));
}

TEST(PanToolTest, OnlyTheButtonThatBeganTheDragEndsIt) {
  NavigationView v(kSide, 800);
  PanTool pan;
  ASSERT_TRUE(Handled(pan.OnMiddleButtonDown(v.Context(), 0, {100, 100})));
  EXPECT_EQ(pan.StatusText(), "Drag to pan the view; release to finish.");
  EXPECT_EQ(pan.Guidance().prompt, "Drag to pan; release to finish.");
  EXPECT_TRUE(pan.Guidance().keyHints.empty());
  EXPECT_FALSE(Handled(pan.OnLeftButtonUp(v.Context(), 0, {100, 100})));
  EXPECT_TRUE(Handled(pan.OnMiddleButtonUp(v.Context(), 0, {100, 100})));
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {101, 100})));
  EXPECT_EQ(pan.StatusText(), "Drag to pan the view. Shift+middle mouse temporarily pans from another tool.");
  const ToolGuidance idle = pan.Guidance();
  EXPECT_EQ(idle.prompt, "Drag to pan.");
  ASSERT_EQ(idle.keyHints.size(), 1u);
  EXPECT_EQ(idle.keyHints[0].key, "SHIFT");
  EXPECT_EQ(idle.keyHints[0].second, "MIDDLE MOUSE");
  EXPECT_EQ(idle.keyHints[0].action, "Temporary pan");

  ASSERT_TRUE(Handled(pan.OnLeftButtonDown(v.Context(), 0, {100, 100})));
  pan.Suspend(v.Context());
  EXPECT_FALSE(Handled(pan.OnPointerMove(v.Context(), 0, {101, 100})));
  EXPECT_TRUE(SameCamera(v.Camera(), kSide));
}

}  // namespace
}  // namespace tools
