// Corner planning at the corner (0, 0, 0) of the unit cube, read from a whole planning run:
// sections, cut points, moved and replaced face corners, and gap and corner patches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "model/support/BevelSupport.h"

namespace model::bevel_testing {
namespace {

struct CubeCorner {
  Cube cube;
  EntityId origin = VertexAt(cube.m, P(0, 0, 0));
  EntityId x = cube.m.EdgeAt(P(0, 0, 0), P(1, 0, 0));
  EntityId y = cube.m.EdgeAt(P(0, 0, 0), P(0, 1, 0));
  EntityId z = cube.m.EdgeAt(P(0, 0, 0), P(0, 0, 1));

  std::vector<Point> Cuts(const PlanningRun& run, EntityId edge) const {
    const auto found = run.state.edgeCuts.find({origin, edge});
    return found == run.state.edgeCuts.end() ? std::vector<Point>{} : found->second;
  }
};

void ExpectPoints(const std::vector<Point>& actual, const std::vector<Point>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) ExpectNear(actual[i], expected[i], 1e-15);
}

// Sorted by x, then y, then z.
std::vector<Point> Sorted(std::vector<Point> points) {
  std::sort(points.begin(), points.end(), detail::PointLess{});
  return points;
}

std::vector<Point> Points(const detail::SampleLoop& samples) {
  std::vector<Point> points;
  for (const detail::BevelSample& sample : samples) points.push_back(sample.point);
  return points;
}

TEST(BevelCorners, OneChamferCutsTheOtherTwoEdgesAndReplacesTheThirdFacesCorner) {
  CubeCorner c;
  PlanningRun run(c.cube.m, Chamfer(0.1), {c.x});
  ASSERT_TRUE(run.plan.has_value()) << run.plan.error().message;
  // From face A (the bottom, whose loop made the edge) to the face y = 0.
  EXPECT_EQ(run.EdgePlan(c.x).faceA.face, c.cube.faces[0]);
  ExpectPoints(Points(run.Section(c.x, c.origin)), {P(0, 0.1, 0), P(0, 0, 0.1)});
  ExpectPoints(c.Cuts(run, c.z), {P(0, 0, 0.1)});
  ExpectPoints(c.Cuts(run, c.y), {P(0, 0.1, 0)});
  const auto profile = run.state.cornerProfiles.find({c.cube.faces[4], c.origin});
  ASSERT_NE(profile, run.state.cornerProfiles.end());
  EXPECT_EQ(profile->second.referenceEdge, c.y);
  EXPECT_EQ(profile->second.samples.size(), 2u);
  EXPECT_TRUE(run.Patches().empty());
  // The faces round both ends of the edge are re-made; the top and back stay.
  EXPECT_EQ(run.state.cornerFaces, (std::vector<EntityId>{c.cube.faces[0], c.cube.faces[2], c.cube.faces[4],
                                                           c.cube.faces[5]}));
}

TEST(BevelCorners, ThreeChamfersMoveEachFaceCornerAndCutOneTriangle) {
  CubeCorner c;
  PlanningRun run(c.cube.m, Chamfer(0.1), {c.x, c.y, c.z});
  ASSERT_TRUE(run.plan.has_value()) << run.plan.error().message;
  ExpectNear(run.state.cornerPoints.at({c.cube.faces[2], c.origin}), P(0.1, 0, 0.1), 1e-15);
  ExpectNear(run.state.cornerPoints.at({c.cube.faces[0], c.origin}), P(0.1, 0.1, 0), 1e-15);
  ExpectNear(run.state.cornerPoints.at({c.cube.faces[4], c.origin}), P(0, 0.1, 0.1), 1e-15);
  const auto patches = run.Patches();
  ASSERT_EQ(patches.size(), 1u);
  ASSERT_EQ(patches.front()->loops.size(), 1u);
  ExpectPoints(Sorted(Points(patches.front()->loops.front())),
               {P(0, 0.1, 0.1), P(0.1, 0, 0.1), P(0.1, 0.1, 0)});
  EXPECT_TRUE(run.state.softSegments.empty());
  // Oriented against the strips: its outward normal points away from the cube.
  const auto& loop = patches.front()->loops.front();
  const Vector normal = cgmath::Cross(loop[1].point - loop[0].point, loop[2].point - loop[0].point);
  EXPECT_LT(cgmath::Dot(normal, Vector{1, 1, 1}), 0.0);
}

TEST(BevelCorners, ThreeEqualFilletsMeetOnASphere) {
  const double r = 0.1;
  CubeCorner c;
  PlanningRun run(c.cube.m, Fillet(r, 6), {c.x, c.y, c.z});
  ASSERT_TRUE(run.plan.has_value()) << run.plan.error().message;
  for (const Point& p : Points(run.Section(c.x, c.origin))) EXPECT_NEAR(p.x, r, 1e-15);
  const auto patches = run.Patches();
  ASSERT_EQ(patches.size(), 1u);
  ASSERT_EQ(patches.front()->loops.size(), 36u);
  std::set<std::pair<Point, Point>, detail::SegmentLess> sides;
  for (const detail::SampleLoop& triangle : patches.front()->loops) {
    ASSERT_EQ(triangle.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(cgmath::Distance(triangle[i].point, P(r, r, r)), r, 1e-15);
      const Point& a = triangle[i].point;
      const Point& b = triangle[(i + 1) % 3].point;
      EXPECT_TRUE(run.state.softSegments.contains(detail::CanonicalSegment(a, b)));
      // Each directed side once: the triangles are turned alike.
      EXPECT_TRUE(sides.insert({a, b}).second);
    }
  }
  // The x edge ends at the origin; its far end meets no patch.
  EXPECT_TRUE(run.EdgePlan(c.x).endSmooth);
  EXPECT_FALSE(run.EdgePlan(c.x).startSmooth);
}

TEST(BevelCorners, TwoEqualChamfersMitreWithoutAGap) {
  CubeCorner c;
  PlanningRun run(c.cube.m, Chamfer(0.1), {c.x, c.y});
  ASSERT_TRUE(run.plan.has_value()) << run.plan.error().message;
  ExpectNear(run.state.cornerPoints.at({c.cube.faces[0], c.origin}), P(0.1, 0.1, 0), 1e-15);
  ExpectPoints(c.Cuts(run, c.z), {P(0, 0, 0.1)});
  EXPECT_TRUE(run.Patches().empty());
}

TEST(BevelCorners, TwoBevelsEndingApartOnTheThirdEdgeGetAGapPatch) {
  CubeCorner c;
  // Each sets back 0.2 on its reference face and 0.1 on the other: the x edge 0.2 up the face
  // y = 0, the y edge 0.2 along the bottom; so their sections end 0.2 and 0.1 up the z edge.
  PlanningRun run(c.cube.m, AngledBevel(0.2, 0.0, 0.1), {c.x, c.y}, {c.cube.faces[2], c.cube.faces[0]});
  ASSERT_TRUE(run.plan.has_value()) << run.plan.error().message;
  ExpectNear(run.state.cornerPoints.at({c.cube.faces[0], c.origin}), P(0.2, 0.1, 0), 1e-15);
  ExpectPoints(Sorted(c.Cuts(run, c.z)), {P(0, 0, 0.1), P(0, 0, 0.2)});
  const auto patches = run.Patches();
  ASSERT_EQ(patches.size(), 1u);
  ExpectPoints(Sorted(Points(patches.front()->loops.front())), {P(0, 0, 0.1), P(0, 0, 0.2), P(0.2, 0.1, 0)});
  // The face x = 0, whose section ends nearer the vertex, runs up the z edge through both cut
  // points; the face y = 0 stops at its own.
  const auto rebuilt = [&](EntityId face) {
    const auto& loops = c.cube.m.FaceRecord(face).loops;
    for (const detail::BevelWorkFace& work : run.state.workFaces) {
      if (work.replacesSource && work.source.loops == loops) return Points(work.loops.front());
    }
    return std::vector<Point>{};
  };
  const std::vector<Point> left = rebuilt(c.cube.faces[4]);
  const std::vector<Point> front = rebuilt(c.cube.faces[2]);
  EXPECT_EQ(std::count(left.begin(), left.end(), P(0, 0, 0.1)), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), P(0, 0, 0.2)), 1);
  EXPECT_EQ(std::count(front.begin(), front.end(), P(0, 0, 0.1)), 0);
  EXPECT_EQ(std::count(front.begin(), front.end(), P(0, 0, 0.2)), 1);
}

TEST(BevelCorners, AnApexOfFourEdgesCannotBeBevelled) {
  TopologyModel m;
  m.Setup([&] {
    const Point apex = P(0.5, 0.5, 1);
    m.Face({{P(0, 0, 0), P(0, 1, 0), P(1, 1, 0), P(1, 0, 0)}});
    m.Face({{P(0, 0, 0), P(1, 0, 0), apex}});
    m.Face({{P(1, 0, 0), P(1, 1, 0), apex}});
    m.Face({{P(1, 1, 0), P(0, 1, 0), apex}});
    m.Face({{P(0, 1, 0), P(0, 0, 0), apex}});
  });
  PlanningRun run(m, Chamfer(0.05), {m.EdgeAt(P(0, 0, 0), P(0.5, 0.5, 1))});
  ASSERT_FALSE(run.plan.has_value());
  EXPECT_EQ(run.plan.error().message, "Bevel supports edge ends where exactly three edges meet.");
}

}  // namespace
}  // namespace model::bevel_testing
