// Point lookups on operand surfaces, with and without their box trees, and the touch test.
#include <gtest/gtest.h>

#include <random>

#include "model/src/solids/SurfaceQueries.h"
#include "model/support/SolidSupport.h"

namespace model::detail {
namespace {

using namespace solid_testing;

// The normal is passed in rather than taken from the loop, so two polygons can share one outline
// and face opposite ways.
SurfacePolygon Square(double z, const Vector& normal) {
  return {{{{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}}, normal};
}

OperandSurface BoxSurface(TopologyModel& m, const Point& lo, const Point& hi) {
  const Group group = AddSolidGroup(m, BoxMesh(lo, hi));
  return BuildOperandSurface(group.Definition().Entities(), Transform::Identity());
}

TEST(SurfaceQueriesTest, LookupsOnTheSurface) {
  // Two polygons over one square: the lower index wins.
  OperandSurface twice;
  twice.polygons = {Square(0, {0, 0, -1}), Square(0, {0, 0, 1})};
  twice.boxes.emplace();
  // One box per polygon, in the polygons' order, since a box's index stands for its polygon. Both
  // are flat in z.
  twice.boxes->Build({{{0, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}}});
  // The point's z lies exactly on the boxes' bounds, which count.
  EXPECT_EQ(FindSurfaceAt(twice, {0.5, 0.5, 0}), (Vector{0, 0, -1}));

  TopologyModel m;
  const OperandSurface box = BoxSurface(m, {0, 0, 0}, {1, 1, 1});
  // A point 5e-8 off the top face still counts as on it, while 2e-7 off on either side does not
  // and is sorted into inside or outside instead.
  EXPECT_EQ(FindSurfaceAt(box, {0.5, 0.5, 1 + 5e-8}), (Vector{0, 0, 1}));
  const PointClass off = ClassifyPoint(box, {0.5, 0.5, 1 - 2e-7});
  EXPECT_FALSE(off.surfaceNormal.has_value());
  EXPECT_TRUE(off.inside);
  const PointClass above = ClassifyPoint(box, {0.5, 0.5, 1 + 2e-7});
  EXPECT_FALSE(above.surfaceNormal.has_value());
  EXPECT_FALSE(above.inside);
}

TEST(SurfaceQueriesTest, TreeAndLinearSearchAgree) {
  TopologyModel m;
  const Group sphere = AddSolidGroup(m, SphereMesh({0, 0, 0}, 1.0, 16, 8));
  const OperandSurface withTree = BuildOperandSurface(sphere.Definition().Entities(), Transform::Identity());
  // Its boxes stay unset, so lookups go through the polygons without a tree; the polygons are the
  // same, in the same order, so even ties must resolve alike.
  OperandSurface linear;
  linear.polygons = withTree.polygons;
  // The fixed seed repeats the same points on each run, so a failing index can be traced again.
  std::mt19937_64 random(7);
  // Reaches past the radius of 1, so the free points fall both inside and outside the sphere.
  std::uniform_real_distribution<double> coordinate(-1.2, 1.2);
  int onSurface = 0;
  for (int i = 0; i < 400; ++i) {
    Point p{coordinate(random), coordinate(random), coordinate(random)};
    // Every other point is taken onto a face, at its interior point.
    if (i % 2 == 1) {
      const SurfacePolygon& face = withTree.polygons[i % withTree.polygons.size()];
      p = *InteriorPoint(face.loops, face.normal);
    }
    const PointClass a = ClassifyPoint(withTree, p);
    const PointClass b = ClassifyPoint(linear, p);
    ASSERT_EQ(a.surfaceNormal, b.surfaceNormal) << i;
    // Inside is compared only for points off the surface; the check above has already shown that
    // both lookups agree on which those are.
    if (!a.surfaceNormal) ASSERT_EQ(a.inside, b.inside) << i;
    onSurface += a.surfaceNormal.has_value();
  }
  // The 200 odd-numbered points were placed on faces, so fewer hits would mean both lookups agree
  // by missing the surface.
  EXPECT_GE(onSurface, 200);
}

TEST(SurfaceQueriesTest, TouchingOperands) {
  TopologyModel m;
  const OperandSurface a = BoxSurface(m, {0, 0, 0}, {1, 1, 1});
  // Its 0.6 wide face lies within the other box's face at x = 1, so the two share no corner or
  // edge. Both argument orders are tried because the faces differ in size.
  const OperandSurface touching = BoxSurface(m, {1, 0.2, 0.2}, {2, 0.8, 0.8});
  // A gap of 1e-6 is already enough to count as apart.
  const OperandSurface apart = BoxSurface(m, {1 + 1e-6, 0, 0}, {2, 1, 1});
  EXPECT_TRUE(SurfacesTouch(a, touching));
  EXPECT_TRUE(SurfacesTouch(touching, a));
  EXPECT_FALSE(SurfacesTouch(a, apart));
  EXPECT_FALSE(SurfacesTouch(apart, a));
}

}  // namespace
}  // namespace model::detail
