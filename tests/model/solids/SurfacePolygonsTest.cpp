// Shell labels, point and ray tests on surface polygons, interior points and operand
// surface orientation.
#include <gtest/gtest.h>

#include "model/src/solids/SurfacePolygons.h"
#include "model/support/SolidSupport.h"

namespace model::detail {
namespace {

using namespace solid_testing;

std::vector<std::vector<Point>> Square(double lo, double hi, double z = 0) {
  return {{{lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}}};
}

TEST(SurfacePolygonsTest, ShellLabels) {
  const Mesh a = BoxMesh({0, 0, 0}, {1, 1, 1});
  struct Case {
    const char* name;
    Mesh mesh;
    std::vector<std::uint64_t> labels;
  };
  const Case cases[] = {
      {"disjoint boxes", Joined(a, BoxMesh({3, 0, 0}, {4, 1, 1})), {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
      {"sharing an edge", Joined(a, BoxMesh({1, 1, 0}, {2, 2, 1})), std::vector<std::uint64_t>(12, 0)},
      {"touching at a corner", Joined(a, BoxMesh({1, 1, 1}, {2, 2, 2})), {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
      {"second box first", Joined(BoxMesh({3, 0, 0}, {4, 1, 1}), a), {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const Group group = AddSolidGroup(m, c.mesh);
    const std::vector<Face> faces = group.Definition().Entities().Faces();
    std::vector<std::uint64_t> labels = LabelShells(faces);
    // Faces are listed by id, which follows the mesh's polygon order.
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(SurfacePolygonsTest, PointsInPolygonsAndRays) {
  SurfacePolygon ring{Square(0, 3), {0, 0, 1}};
  auto hole = Square(1, 2).front();
  ring.loops.push_back(hole);
  EXPECT_FALSE(PointInSurfacePolygon(ring, {1.5, 1.5, 0}));
  EXPECT_TRUE(PointInSurfacePolygon(ring, {0.5, 1.5, 0}));
  EXPECT_FALSE(PointInSurfacePolygon(ring, {3.5, 1.5, 0}));
  // The loops' winding does not matter.
  SurfacePolygon turned = ring;
  for (auto& loop : turned.loops) std::reverse(loop.begin(), loop.end());
  EXPECT_FALSE(PointInSurfacePolygon(turned, {1.5, 1.5, 0}));
  EXPECT_TRUE(PointInSurfacePolygon(turned, {0.5, 1.5, 0}));

  const SurfacePolygon square{Square(0, 1), {0, 0, 1}};
  EXPECT_TRUE(RayCrossesSurfacePolygon(square, {0.5, 0.5, -1}, {0, 0, 1}));
  EXPECT_FALSE(RayCrossesSurfacePolygon(square, {0.5, 0.5, 1}, {0, 0, 1}));   // behind the origin
  EXPECT_FALSE(RayCrossesSurfacePolygon(square, {0.5, 0.5, -1}, {1, 0, 0}));  // parallel
  EXPECT_FALSE(RayCrossesSurfacePolygon(square, {0.5, 0.5, 0}, {0, 0, 1}));   // t = 0
}

TEST(SurfacePolygonsTest, InsideShells) {
  TopologyModel m;
  const Group hollow = AddSolidGroup(
      m, Joined(BoxMesh({0, 0, 0}, {2, 2, 2}), Reversed(BoxMesh({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}))));
  const OperandSurface surface = BuildOperandSurface(hollow.Definition().Entities(), Transform::Identity());
  ASSERT_EQ(surface.polygons.size(), 12u);
  EXPECT_TRUE(PointInsideShell(surface.polygons, {0.25, 0.25, 0.25}));
  EXPECT_FALSE(PointInsideShell(surface.polygons, {1, 1, 1}));  // in the cavity
  EXPECT_FALSE(PointInsideShell(surface.polygons, {3, 1, 1}));
  // The cavity's normals point into the hollow: its floor at z = 0.5 faces up.
  EXPECT_EQ(surface.polygons[6].normal, (Vector{0, 0, 1}));
  EXPECT_EQ(surface.polygons[0].normal, (Vector{0, 0, -1}));
  ASSERT_TRUE(surface.boxes.has_value());
  EXPECT_EQ(surface.boxes->boxes.size(), 12u);
}

TEST(SurfacePolygonsTest, ReversedOperandIsTurnedOutward) {
  TopologyModel m;
  const Group reversed = AddSolidGroup(m, Reversed(BoxMesh({0, 0, 0}, {1, 1, 1})));
  Transform shift = Translation({5, 0, 0});
  const OperandSurface surface = BuildOperandSurface(reversed.Definition().Entities(), shift);
  ASSERT_EQ(surface.polygons.size(), 6u);
  for (const SurfacePolygon& polygon : surface.polygons) {
    const std::optional<Point> p = InteriorPoint(polygon.loops, polygon.normal);
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(PointInsideShell(surface.polygons, *p + 1e-3 * polygon.normal));
    EXPECT_TRUE(PointInsideShell(surface.polygons, *p - 1e-3 * polygon.normal));
    EXPECT_GE(p->x, 5.0);
  }
}

TEST(SurfacePolygonsTest, InteriorPoints) {
  // For the normal +z the plane's axes are u = +y and v = −x, so the scan line runs along y
  // at x = 3 · (1 − 0.5137), crossing both arms of this sideways U: y in [0, 1] and [2, 4].
  const std::vector<std::vector<Point>> u{
      {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 2, 0}, {3, 2, 0}, {3, 4, 0}, {0, 4, 0}}};
  const std::optional<Point> p = InteriorPoint(u, {0, 0, 1});
  ASSERT_TRUE(p.has_value());
  EXPECT_NEAR(p->x, 3 * (1 - 0.5137), 1e-12);
  EXPECT_NEAR(p->y, 3.0, 1e-12);  // the middle of the wider arm
  // Equal arms: the span at the lower u wins.
  const std::vector<std::vector<Point>> even{
      {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 2, 0}, {3, 2, 0}, {3, 3, 0}, {0, 3, 0}}};
  const std::optional<Point> q = InteriorPoint(even, {0, 0, 1});
  ASSERT_TRUE(q.has_value());
  EXPECT_NEAR(q->y, 0.5, 1e-12);
  EXPECT_FALSE(InteriorPoint({}, {0, 0, 1}).has_value());
  EXPECT_FALSE(InteriorPoint({{{0, 0, 0}, {1, 0, 0}}}, {0, 0, 1}).has_value());
}

}  // namespace
}  // namespace model::detail
