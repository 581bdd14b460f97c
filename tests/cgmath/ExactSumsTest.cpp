// Area vectors of thin loops far from the origin, against the exact area from whole units.
#include "cgmath/ExactSums.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using P = cgmath::Point3<double>;

// Near 9e6 every coordinate is a whole number of 2^-29: the loop's twice-area in those units,
// carried in 128-bit integers, rounded once.
double ExactTwiceArea(const std::vector<P>& loop) {
  const double unit = std::ldexp(1.0, -29);
  const auto units = [&](double v) { return static_cast<__int128>(std::llround((v - loop[0].x) / unit)); };
  const auto unitsY = [&](double v) { return static_cast<__int128>(std::llround((v - loop[0].y) / unit)); };
  __int128 sum = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const P& p = loop[i];
    const P& q = loop[(i + 1) % loop.size()];
    sum += units(p.x) * unitsY(q.y) - units(q.x) * unitsY(p.y);
  }
  return std::ldexp(static_cast<double>(sum), -58);
}

TEST(ExactSums, TwiceAreaVectorOfASliverNear1e7IsItsAreaFromEveryCorner) {
  // A triangle 1.2e5 long and about 2e-9 wide, along a direction that makes every product of
  // its corners' offsets need more bits than a double holds.
  const double ulp = std::ldexp(1.0, -29);
  const P a{9123456.789, 9234567.891, 0};
  const P b{a.x + 41234.5678901, a.y + 113456.789012, 0};
  const P c{a.x + 20617.28394505 + 3 * ulp, a.y + 56728.394506, 0};
  const std::vector<std::vector<P>> rotations = {{a, b, c}, {b, c, a}, {c, a, b}};
  const double exact = ExactTwiceArea({a, b, c});
  ASSERT_GT(std::abs(exact), 0.0);
  ASSERT_LT(std::abs(exact), 1e-3);
  for (const std::vector<P>& loop : rotations) {
    const cgmath::Vector3<double> twice = cgmath::TwiceAreaVector(loop);
    EXPECT_NEAR(twice.z, exact, 1e-12 * std::abs(exact));
    EXPECT_EQ(twice.x, 0.0);
    EXPECT_EQ(twice.y, 0.0);
  }
}

TEST(ExactSums, TwiceAreaVectorOfFewerThanThreeCornersIsZero) {
  const std::array<P, 2> two = {P{0, 0, 0}, P{1, 1, 0}};
  const cgmath::Vector3<double> twice = cgmath::TwiceAreaVector(two);
  EXPECT_EQ(twice.x, 0.0);
  EXPECT_EQ(twice.y, 0.0);
  EXPECT_EQ(twice.z, 0.0);
}

TEST(ExactSums, TwiceAreaVectorFollowsTheRightHandRule) {
  const std::vector<P> square = {{0, 0, 5}, {2, 0, 5}, {2, 0, 7}, {0, 0, 7}};  // in the xz plane
  const cgmath::Vector3<double> twice = cgmath::TwiceAreaVector(square);
  EXPECT_DOUBLE_EQ(twice.y, -8.0);
  EXPECT_EQ(twice.x, 0.0);
  EXPECT_EQ(twice.z, 0.0);
}

}  // namespace
