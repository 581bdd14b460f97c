// Shortened notch runs of the planar offset: the union is the one the whole working loops
// give, point for point, and runs whose hull would reach past the offset stay as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "model/src/sweep/OffsetClipper.h"
#include "model/src/sweep/OffsetCurves.h"
#include "model/src/sweep/OffsetNotchRuns.h"
#include "model/src/sweep/OffsetWorkingLoop.h"

namespace model::detail {
namespace {

using Point2 = cgmath::Point2<double>;

PlaneContour Closed(PlaneLoop points) { return PlaneContour{std::move(points), true, {}}; }

// A loop about the origin whose radius waves 64 times by `amplitude`.
PlaneLoop Wavy(int points, double radius, double amplitude, bool clockwise = false) {
  PlaneLoop loop;
  for (int i = 0; i < points; ++i) {
    const double a = 2.0 * std::numbers::pi * i / points;
    const double r = radius + amplitude * std::sin(64.0 * a);
    loop.push_back({r * std::cos(a), r * std::sin(a)});
  }
  if (clockwise) std::reverse(loop.begin(), loop.end());
  return loop;
}

// A 10 m square with a pocket cut from its top whose floor is a bowl of radius 3: chords of
// 18 degrees joined by chords of 0.4 degrees, so that every corner of the floor is notched
// for an offset of 0.2 while the bands of the long chords lie along a wide curve.
PlaneLoop Bowl() {
  PlaneLoop loop{{-5, -5}, {5, -5}, {5, 5}, {3, 5}};
  const double degree = std::numbers::pi / 180.0;
  double a = -30.0;
  for (int k = 0; a > -150.0; ++k) {
    loop.push_back({3.0 * std::cos(a * degree), 4.0 + 3.0 * std::sin(a * degree)});
    a -= k % 2 == 0 ? 18.0 : 0.4;
  }
  loop.push_back({3.0 * std::cos(-150.0 * degree), 4.0 + 3.0 * std::sin(-150.0 * degree)});
  loop.push_back({-3, 5});
  loop.push_back({-5, 5});
  return loop;
}

struct Case {
  std::string name;
  std::vector<PlaneContour> contours;
  double distance = 0.0;
  // Whether some run is shortened.
  bool shortened = false;
};

TEST(OffsetNotchRuns, ShortenedRunsUniteAsTheWholeWorkingLoops) {
  const std::vector<Case> cases = {
      {"tight waves, 1,000 points: runs too short", {Closed(Wavy(1'000, 10.0, 1.0))}, 0.2, false},
      {"gentle waves: no notches", {Closed(Wavy(10'000, 10.0, 0.1))}, 0.2, false},
      {"tight waves, 10,000 points, growing", {Closed(Wavy(10'000, 10.0, 1.0))}, 0.2, true},
      {"tight waves, 4,000 points, growing", {Closed(Wavy(4'000, 10.0, 1.0))}, 0.2, true},
      {"tight waves, shrinking", {Closed(Wavy(6'000, 10.0, 1.0))}, -0.2, true},
      {"clockwise outline growing", {Closed(Wavy(6'000, 10.0, 1.0, true))}, -0.2, true},
      {"holed, growing", {Closed(Wavy(6'000, 10.0, 1.0)), Closed(Wavy(6'000, 6.0, 1.0, true))}, 0.15, true},
      {"holed, shrinking", {Closed(Wavy(6'000, 10.0, 1.0)), Closed(Wavy(6'000, 6.0, 1.0, true))}, -0.15, true},
      {"bowl floor: hull reaches past the offset", {Closed(Bowl())}, 0.2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CornerRule rule{c.distance, true};
    std::vector<WorkingLoop> working;
    std::vector<PlaneLoop> whole;
    for (const PlaneContour& contour : c.contours) {
      auto loop = OffsetContour(contour, {}, rule);
      ASSERT_TRUE(loop.has_value()) << loop.error().message;
      whole.push_back(loop->loop.points);
      working.push_back(std::move(*loop));
    }
    const std::vector<PlaneLoop> shortened = ShortcutNotchRuns(c.contours, working, c.distance);
    EXPECT_EQ(shortened.size() > c.contours.size(), c.shortened);
    const OffsetFill fill =
        ScaledArea(c.contours.front().points) < 0.0 ? OffsetFill::Negative : OffsetFill::Positive;
    const auto expected = UniteLoops(whole, fill);
    const auto actual = UniteLoops(shortened, fill);
    ASSERT_TRUE(expected.has_value() && actual.has_value());
    ASSERT_FALSE(expected->empty());
    EXPECT_TRUE(*actual == *expected);
  }
}

// Loops that are not an outline followed by opposite holes, or with a segment shorter than
// the union's rounding can keep straight, are passed on whole.
TEST(OffsetNotchRuns, UncheckedBoundariesKeepTheirLoops) {
  PlaneLoop tiny = Wavy(10'000, 10.0, 1.0);
  tiny.insert(tiny.begin() + 1, Point2{tiny[0].x + 1e-7, tiny[0].y});
  const std::vector<std::vector<PlaneContour>> boundaries = {
      {Closed(Wavy(10'000, 10.0, 1.0)), Closed(Wavy(6'000, 6.0, 1.0))},
      {Closed(tiny)},
  };
  for (const std::vector<PlaneContour>& contours : boundaries) {
    std::vector<WorkingLoop> working;
    std::vector<PlaneLoop> whole;
    for (const PlaneContour& contour : contours) {
      auto loop = OffsetContour(contour, {}, CornerRule{0.2, true});
      ASSERT_TRUE(loop.has_value()) << loop.error().message;
      whole.push_back(loop->loop.points);
      working.push_back(std::move(*loop));
    }
    EXPECT_EQ(ShortcutNotchRuns(contours, working, 0.2), whole);
  }
}

}  // namespace
}  // namespace model::detail
