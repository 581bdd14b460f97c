// Whether a polygon set's points lie in one plane within 1e-9: the flattest plane, not only
// the plane of the outer loop, decides.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "model/src/geometry/PlanarFit.h"

namespace model::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

PointLoop Square(double x, double y, double size, double raised) {
  return {{x, y, 0}, {x + size, y, 0}, {x + size, y + size, raised}, {x, y + size, 0}};
}

std::vector<P3> Flatten(const PolygonSet& polygons) {
  std::vector<P3> points;
  for (const PointLoop& loop : polygons) points.insert(points.end(), loop.begin(), loop.end());
  return points;
}

TEST(PlanarFit, FlattestPlaneDecides) {
  struct Row {
    const char* name;
    PolygonSet polygons;
    std::optional<PolygonSetPoint> off;
  };
  const Row rows[] = {
      // A square with one corner raised by h lies h/4 either side of its flattest plane, while
      // the plane through its first corner leaves the two next corners h/2 off.
      {"a square with a corner 3.9e-9 up", {Square(0, 0, 10, 3.9e-9)}, std::nullopt},
      {"a square with a corner 4.1e-9 up", {Square(0, 0, 10, 4.1e-9)}, PolygonSetPoint{0, 1}},
      {"a square near 1e7 with a corner 3.9e-9 up", {Square(1e7, 1e7, 1, 3.9e-9)}, std::nullopt},
      {"a square near 1e7 with a corner 4.1e-9 up", {Square(1e7, 1e7, 1, 4.1e-9)}, PolygonSetPoint{0, 1}},
      // Inside the outer corners: no tilt brings it nearer than 1.5e-9.
      {"a hole corner 3e-9 up",
       {Square(0, 0, 10, 0), {{4, 4, 0}, {4, 6, 0}, {6, 6, 3e-9}, {6, 4, 0}}},
       PolygonSetPoint{1, 2}},
      {"a hole corner 1.9e-9 up",
       {Square(0, 0, 10, 0), {{4, 4, 0}, {4, 6, 0}, {6, 6, 1.9e-9}, {6, 4, 0}}},
       std::nullopt},
      {"a sliver 5e-9 wide in a tilted plane",
       {{{1.4728894686773424, -1, 4.3789037495104806}, {1.4728894722036863, -0.9999999989445395, 4.3789037535156581},
         {1.8515052030496069, -0.59777708600280244, 5.0922249382697338},
         {1.8515052014920865, -0.59777708555570408, 5.0922249373962742}}},
       std::nullopt},
      {"a needle of nearly collinear corners in a tilted plane",
       {{{1.9406444933375728, 1.0000025810462783, 6.734079792245045}, {2.7107441219472781, 2.0817519510345281, 8.4434831840985218},
         {2.6525446911829667, 2, 8.3142969707801413}, {1.9406444245329966, 1.0000025086901561, 6.7340796633397382}}},
       std::nullopt},
      {"corners up to 9.5e-10 either side of a sloping plane",
       {{{4.9769885643588001, 2.2833965778428968, 4.4863254776453561}, {3.8043659533284937, 2.1200825330363915, 4.1654526295516492},
         {3.8043659518292827, 2.1200825308833893, 4.1654526287548306}, {3.6759637689508535, 2.0230113118089679, 3.974731009499946},
         {3.5467207672074244, 1.9253044371157895, 3.7827604860014103}, {3.4375000001127729, 1.8427342425175934, 3.6205299005675045},
         {5.1637423072635409, 2.2444380959157919, 4.4097814240473294}, {5.2123337666652887, 2.3215812372486186, 4.5613491559714987}}},
       std::nullopt},
      {"a triangle", {{{0, 0, 0}, {1, 0, 5}, {0, 1, -3}}}, std::nullopt},
      {"corners on one line", {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}}, std::nullopt},
      {"a square with a corner 1e-3 up", {Square(0, 0, 1, 1e-3)}, PolygonSetPoint{0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<PolygonSetPoint> off = FindPointOffFlattestPlane(row.polygons);
    // The outer loop's plane holding every point settles the search before it starts.
    if (LiesInOuterLoopPlane(Flatten(row.polygons), row.polygons.front().size())) EXPECT_FALSE(off.has_value());
    ASSERT_EQ(off.has_value(), row.off.has_value());
    if (!off) continue;
    EXPECT_EQ(off->loop, row.off->loop);
    EXPECT_EQ(off->point, row.off->point);
  }
}

// The first test of the search on loops laid out in one array: every point, holes included,
// within 1e-9 of the outer loop's own plane. Where it fails, the search decides.
TEST(PlanarFit, OuterLoopPlaneHoldsEveryPoint) {
  struct Row {
    const char* name;
    PolygonSet polygons;
    bool lies;
    bool off;  // FindPointOffFlattestPlane finds a point
  };
  const Row rows[] = {
      {"a flat square with a hole", {Square(0, 0, 10, 0), {{4, 4, 0}, {4, 6, 0}, {6, 6, 0}, {6, 4, 0}}}, true, false},
      {"a hole corner 0.9e-9 up", {Square(0, 0, 10, 0), {{4, 4, 0}, {4, 6, 0}, {6, 6, 9e-10}, {6, 4, 0}}}, true, false},
      {"a hole corner 3e-9 up", {Square(0, 0, 10, 0), {{4, 4, 0}, {4, 6, 0}, {6, 6, 3e-9}, {6, 4, 0}}}, false, true},
      {"a hole corner 1.9e-9 up, held by a tilted plane",
       {Square(0, 0, 10, 0), {{4, 4, 0}, {4, 6, 0}, {6, 6, 1.9e-9}, {6, 4, 0}}},
       false,
       false},
      {"a tilted square", {{{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}}}, true, false},
      {"a square with a corner 3.9e-9 up", {Square(0, 0, 10, 3.9e-9)}, false, false},
      {"corners on one line", {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}}, false, false},
      {"an outer loop of two points", {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 5}, {1, 1, 5}, {0, 1, 5}}}, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LiesInOuterLoopPlane(Flatten(row.polygons), row.polygons.front().size()), row.lies);
    EXPECT_EQ(FindPointOffFlattestPlane(row.polygons).has_value(), row.off);
  }
}

// Points scattered up to 0.999e-9 either side of a random plane lie in it within the tolerance
// whatever the face's shape, and the same with one point pushed to 2.5e-9 beyond the others'
// band on a wide face do not.
TEST(PlanarFit, PointsInABandAroundAPlane) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    V3 normal{unit(random), unit(random), unit(random)};
    normal = normal / cgmath::Length(normal);
    const V3 helper = std::abs(normal.x) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0};
    const V3 e1 = cgmath::Cross(normal, helper) / cgmath::Length(cgmath::Cross(normal, helper));
    const V3 e2 = cgmath::Cross(normal, e1);
    const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-2.0, 3.0)(random));
    const double thin = std::pow(10.0, std::uniform_real_distribution<double>(-6.0, 0.0)(random));
    const P3 origin{unit(random) * 1e3, unit(random) * 1e3, unit(random) * 1e3};
    PointLoop loop;
    const int corners = 3 + round % 6;
    for (int i = 0; i < corners; ++i) {
      const double angle = 6.283185307179586 * i / corners;
      const double offset = (i < 2 ? (i == 0 ? 0.999e-9 : -0.999e-9) : unit(random) * 0.999e-9);
      loop.push_back(origin + scale * std::cos(angle) * e1 + scale * thin * std::sin(angle) * e2 + offset * normal);
    }
    EXPECT_FALSE(FindPointOffFlattestPlane({loop}).has_value());
    // A square's corners: one pushed 4.2e-9 off the plane of the other three leaves it 1.05e-9
    // from the flattest plane.
    PointLoop square;
    for (int i = 0; i < 4; ++i) {
      const double x = (i == 1 || i == 2) ? scale : 0.0;
      const double y = (i >= 2) ? scale : 0.0;
      square.push_back(origin + x * e1 + y * e2 + (i == 2 ? 4.2e-9 : 0.0) * normal);
    }
    EXPECT_TRUE(FindPointOffFlattestPlane({square}).has_value());
  }
}

}  // namespace
}  // namespace model::detail
