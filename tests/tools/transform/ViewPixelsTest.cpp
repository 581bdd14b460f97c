// The pixel a world point lands on, as the grip tools place their markers.
#include <gtest/gtest.h>

#include <optional>

#include "tools/ViewPixels.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using Pixel = cgmath::Point2<float>;

// Looking down from z = 10 at the origin, y up on screen, 90 degrees on 400 x 200 pixels: at
// depth 10 half the height covers 10 units, so a unit is 10 pixels.
viewport::View TopView(bool perspective, int height = 200) {
  viewport::View view;
  view.SetSize({400, height}, {400, height}, 1.0f);
  view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, perspective, 90.0);
  return view;
}

TEST(ViewPixels, ProjectToViewPixelsPlacesPointsFromTheCamera) {
  struct Case {
    const char* name;
    bool perspective;
    int height;
    P3 point;
    std::optional<Pixel> expected;
  };
  // The perspective rows at z = 0 use 10 pixels per unit, so x = 5 gives 200 + 50 = 250 and y = 5
  // gives 100 - 50 = 50. At z = 5 the depth is 5, a unit is 20 pixels and x = 5 lands on 300. The
  // orthographic camera keeps the scale of the target's depth, hence 250 again.
  const Case cases[] = {
      {"the target at the centre", true, 200, {0, 0, 0}, Pixel{200, 100}},
      {"right of the target", true, 200, {5, 0, 0}, Pixel{250, 100}},
      {"up the screen is y down", true, 200, {0, 5, 0}, Pixel{200, 50}},
      {"nearer the eye spreads wider", true, 200, {5, 0, 5}, Pixel{300, 100}},
      {"orthographic: the target's depth", false, 200, {5, 0, 5}, Pixel{250, 100}},
      {"orthographic behind the eye", false, 200, {5, 0, 11}, std::nullopt},
      {"in the eye's plane", true, 200, {3, 0, 10}, std::nullopt},
      {"behind the eye", true, 200, {0, 0, 12}, std::nullopt},
      {"a view without height", true, 0, {0, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const viewport::View view = TopView(c.perspective, c.height);
    const std::optional<Pixel> pixel = ProjectToViewPixels(view, c.point);
    ASSERT_EQ(pixel.has_value(), c.expected.has_value());
    if (!pixel) continue;
    EXPECT_NEAR(pixel->x, c.expected->x, 1e-3);
    EXPECT_NEAR(pixel->y, c.expected->y, 1e-3);
  }
}

TEST(ViewPixels, ACameraWithoutDirectionOrExtentProjectsNothing) {
  viewport::View view = TopView(true);
  // With an angle of 0 the visible half height is tan(0) = 0, which leaves nothing to scale by.
  view.Camera().SetFieldOfView(0.0);
  EXPECT_FALSE(ProjectToViewPixels(view, {0, 0, 0}).has_value()) << "no field of view";
  view = TopView(true);
  // Eye and target now coincide, so the viewing direction has zero length and cannot be
  // normalised.
  view.Camera().SetTarget({0, 0, 10});
  EXPECT_FALSE(ProjectToViewPixels(view, {0, 0, 0}).has_value()) << "eye on the target";
}

TEST(ViewPixels, AgreesWithTheViewsOwnProjection) {
  viewport::View view;
  view.SetSize({640, 480}, {640, 480}, 1.0f);
  // An oblique camera with z up mixes the world axes in each view axis, unlike TopView, where the
  // two line up. A swapped or mirrored axis would show here.
  view.Camera() = model::Camera({7, -9, 5}, {1, 2, 0}, {0, 0, 1}, true, 50.0);
  for (const P3& p : {P3{0, 0, 0}, P3{3, 4, 1}, P3{-2, 5, 2}, P3{1, 2, -3}}) {
    SCOPED_TRACE(p.x);
    const auto ours = ProjectToViewPixels(view, p);
    const auto theirs = view.ProjectToScreen(p);
    ASSERT_TRUE(ours.has_value());
    ASSERT_TRUE(theirs.has_value());
    EXPECT_NEAR(ours->x, theirs->x, 1e-2);
    EXPECT_NEAR(ours->y, theirs->y, 1e-2);
  }
}

}  // namespace
}  // namespace tools
