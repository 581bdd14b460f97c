// Candidate line geometry: the box query's tolerance and its agreement with a scan of the
// exact world boxes, perpendicular feet, line crossings and the candidates they become.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/CandidateLines.h"
#include "viewport/support/BuiltScene.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Box = cgmath::BBox3<double>;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;

using testing::AddEdge;
using testing::BuildScene;
using testing::Built;

// The edge (0,0,0)–(1,0,0) in the root (edge 0) and, through an instance moved by (10, 0, 0),
// in a component (edge 1). The tolerance on x for a unit edge and a unit query is 3e-9.
TEST(CandidateLinesTest, TheBoxQueryToleratesAGapOfAFewBillionths) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  AddEdge(b, b.RootContext(), {0, 0, 0}, {1, 0, 0});
  const model::ComponentDefinition definition = b.AddDefinition("Bar", {});
  AddEdge(b, definition.Entities(), {0, 0, 0}, {1, 0, 0});
  // The instance repeats the root edge at x from 10 to 11. Its extent is the same, so the
  // tolerance is too, and both edges can share one table of gaps.
  b.AddComponentInstance(b.RootContext(), "", definition, cgmath::Affine3<double>::Translation({10, 0, 0}),
                         std::nullopt, model::Visibility::Visible);
  const Built built = BuildScene(b);
  // The loop below names edges by their number in the scene, so the count is settled first.
  ASSERT_EQ(built.scene->edgeCount, 2u);
  struct Case {
    const char* name;
    double gap;
    bool found;
  };
  // The gaps bracket the tolerance of 1e-9 · (1 + 1 + 1) = 3e-9: 2e-9 still counts as touching and
  // 4e-9 does not.
  const Case cases[] = {
      {"touching", 0.0, true},
      {"2e-9 apart", 2e-9, true},
      {"4e-9 apart", 4e-9, false},
      {"1e-6 apart", 1e-6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::uint64_t edge : {0u, 1u}) {
      const double end = edge == 0 ? 1.0 : 11.0;
      // Starts the gap beyond the edge's far end and is one unit wide in x, which keeps the
      // query's share of the tolerance at 1. In y and z it spans the edge amply, so x alone
      // decides.
      const Box beyond{{end + c.gap, -1, -1}, {end + c.gap + 1, 1, 1}};
      const std::vector<std::uint64_t> expected =
          c.found ? std::vector<std::uint64_t>{edge} : std::vector<std::uint64_t>{};
      EXPECT_EQ(QueryBox(built.scene->edgeIndex, beyond), expected) << "edge " << edge;
    }
  }
  // Ids are expected in ascending order, the root's edge before the instance's.
  EXPECT_EQ(QueryBox(built.scene->edgeIndex, Box{{-1, -1, -1}, {20, 1, 1}}), (std::vector<std::uint64_t>{0, 1}));
  // Three ways to get an empty answer: a default box, which holds no point; a scene without faces;
  // and an index that was never built.
  EXPECT_TRUE(QueryBox(built.scene->edgeIndex, Box{}).empty());
  EXPECT_TRUE(QueryBox(built.scene->faceIndex, Box{{-1, -1, -1}, {20, 1, 1}}).empty());
  EXPECT_TRUE(QueryBox(ElementIndex{}, Box{{-1, -1, -1}, {20, 1, 1}}).empty());
}

// A turned instance: the local box carried over conservatively reaches a query box that the
// box of the turned ends does not, and the exact re-test drops the edge.
TEST(CandidateLinesTest, TheBoxQueryReTestsATransformedEdgeByItsEnds) {
  const cgmath::Affine3<double> turn = cgmath::Affine3<double>::Rotation({0, 0, 1}, std::numbers::pi / 4);
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition definition = b.AddDefinition("Bar", {});
  // Turned by 45 degrees, (2, 1, 0) goes to (0.71, 2.12, 0), while the unused box corner (2, 0, 0)
  // goes to (1.41, 1.41, 0). That corner alone stretches the carried box to the right.
  AddEdge(b, definition.Entities(), {0, 0, 0}, {2, 1, 0});
  AddPolygonFace(b, definition.Entities(), Rectangle(3, 0, 4, 1, 0));
  b.AddComponentInstance(b.RootContext(), "", definition, turn, std::nullopt, model::Visibility::Visible);
  const Built built = BuildScene(b);
  // The turned ends reach x = 0.71; the carried local box reaches x = 1.41.
  const Box right{{1.2, 0.9, -1}, {1.3, 1.1, 1}};
  // Confirms that the coarse test does let this query through, so the empty result on the next
  // line must come from the re-test.
  EXPECT_TRUE(TransformedBoxTouchesBox({turn, right}, Box{{0, 0, 0}, {2, 1, 0}}));
  EXPECT_TRUE(QueryBox(built.scene->edgeIndex, right).empty());
  // (0.3, 1.5) lies in the box of the turned ends only.
  EXPECT_EQ(QueryBox(built.scene->edgeIndex, Box{{0.3, 1.5, 0}, {0.3, 1.5, 0}}), std::vector<std::uint64_t>{0});
  // The face's turned corners span x in [1.41, 2.83] and y in [2.12, 3.54].
  EXPECT_EQ(QueryBox(built.scene->faceIndex, Box{{2.5, 2.5, 0}, {2.5, 2.5, 0}}), std::vector<std::uint64_t>{0});
}

TEST(CandidateLinesTest, RandomScenesAgreeWithAScanOfTheExactBoxes) {
  // A fixed seed repeats the engine's sequence, so a failing round comes back on the next run of
  // the same build.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> coordinate(-3, 3);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::ComponentDefinition definition = b.AddDefinition("Piece", {});
    for (int i = 0; i < 12; ++i) {
      const P3 s{coordinate(random), coordinate(random), coordinate(random)};
      // Each end lies within one unit of the start on every axis, which keeps the edges short
      // against the scene and lets many queries miss them.
      AddEdge(b, definition.Entities(), s, {s.x + unit(random), s.y + unit(random), s.z + unit(random)});
    }
    for (int i = 0; i < 4; ++i) {
      // x and y are drawn first because both corners of the rectangle use them.
      const double x = coordinate(random);
      const double y = coordinate(random);
      AddPolygonFace(b, definition.Entities(), Rectangle(x, y, x + 1, y + 0.5, coordinate(random)));
    }
    // Edges in the root give an occurrence without a placement next to the four turned ones.
    for (int i = 0; i < 6; ++i) {
      AddEdge(b, b.RootContext(), {coordinate(random), coordinate(random), 0}, {coordinate(random), 0, 1});
    }
    for (int i = 0; i < 4; ++i) {
      // The fixed z of 1 keeps the vector from being zero, so Normalized has a direction to return
      // and can be dereferenced.
      const V3 axis = *cgmath::Normalized(V3{unit(random), unit(random), 1});
      cgmath::Affine3<double> placement = cgmath::Affine3<double>::Rotation(axis, 3 * unit(random));
      // Set after the rotation is made, so the piece turns about its own origin and is then moved.
      placement.translation = {coordinate(random), coordinate(random), coordinate(random)};
      b.AddComponentInstance(b.RootContext(), "", definition, placement, std::nullopt, model::Visibility::Visible);
    }
    const Built built = BuildScene(b);
    const QueryScene& scene = *built.scene;
    for (int q = 0; q < 60; ++q) {
      Box query;
      // Extending the empty box by one point gives a box of no size. Queries with q % 3 == 0 stay
      // that way, those with 2 grow in x and y, and those with 1 grow in z as well.
      query.Extend(P3{coordinate(random), coordinate(random), coordinate(random)});
      // Every third query is a point or a flat box.
      if (q % 3 != 0) query.Extend(P3{query.min.x + unit(random), query.min.y + unit(random), query.min.z});
      if (q % 3 == 1) query.Extend(P3{query.min.x, query.min.y, query.min.z + 2 * unit(random)});
      // Hand-written from the rule: lo ≤ qhi + tol and qlo ≤ hi + tol per axis.
      const auto touches = [&](const Box& stored) {
        for (int a = 0; a < 3; ++a) {
          // The tolerance grows with both extents: a point query against an edge that is flat on
          // this axis gets 1e-9, and two unit extents get 3e-9.
          const double tol = 1e-9 * ((stored.max[a] - stored.min[a]) + 1 + (query.max[a] - query.min[a]));
          // One separated axis is enough to rule out contact.
          if (query.min[a] > stored.max[a] + tol || stored.min[a] > query.max[a] + tol) return false;
        }
        return true;
      };
      // Filled by occurrence and then by element, so the ids ascend; the comparison below
      // therefore also checks the order in which QueryBox returns them.
      std::vector<std::uint64_t> edges;
      std::vector<std::uint64_t> faces;
      for (std::size_t k = 0; k < scene.occurrences.size(); ++k) {
        const QueryOccurrence& o = scene.occurrences[k];
        for (std::size_t i = 0; i < o.geometry->edges.size(); ++i) {
          // Built from the transformed ends, not from a transformed local box, which could be
          // larger for a turned instance.
          Box world;
          world.Extend(o.transform.ApplyPoint(o.geometry->edges[i].startPosition));
          world.Extend(o.transform.ApplyPoint(o.geometry->edges[i].endPosition));
          // A scene-wide id is the occurrence's first id plus the position within its geometry, so
          // a definition placed four times yields four ids for each of its edges.
          if (touches(world)) edges.push_back(scene.occurrences.FirstEdge(k) + i);
        }
        for (std::size_t i = 0; i < o.geometry->faces.size(); ++i) {
          // The face box comes from WorldBounds itself, so this part checks the query against that
          // box and not how the box is made.
          if (touches(WorldBounds(o.transform, o.geometry->faces[i]))) {
            faces.push_back(scene.occurrences.FirstFace(k) + i);
          }
        }
      }
      EXPECT_EQ(QueryBox(scene.edgeIndex, query), edges);
      EXPECT_EQ(QueryBox(scene.faceIndex, query), faces);
    }
  }
}

// The direction is the full span from start to end, so t = 0 and t = 1 are the segment's ends. The
// line keeps a pointer to edge, which therefore has to outlive it.
CandidateLine Segment(const EdgeOccurrence& edge, const P3& start, const P3& end) {
  return CandidateLine{&edge, nullptr, start, end - start};
}

// With a guide in place of an edge the line has no ends, and t may take any value. The guide is
// held by pointer here too.
CandidateLine GuideLine(const QueryGuide& guide, const P3& origin, const V3& direction) {
  return CandidateLine{nullptr, &guide, origin, direction};
}

// An edge and a guide for the lines to point at: only the pointers' presence matters to the
// geometry.
struct Anchors {
  // Kept along with the pointers because guide points into the scene that it holds.
  Built built;
  EdgeOccurrence edge;
  const QueryGuide* guide = nullptr;
};

Anchors MakeAnchors() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  AddEdge(b, b.RootContext(), {0, 0, 0}, {1, 0, 0});
  b.AddGuide(b.RootContext(), {0, 0, 0}, {1, 0, 0}, model::Visibility::Visible);
  Built built = BuildScene(b);
  // The edge and the guide are looked up before built is moved into the result; afterwards the
  // local one can no longer be used.
  EdgeOccurrence edge = ResolveEdge(*built.scene, 0);
  const QueryGuide* guide = &built.scene->guides.at(0);
  return Anchors{std::move(built), std::move(edge), guide};
}

// A foot is offered if the From point is off the line, the foot falls within the line's bounds and
// the way to it does not run along one of the given axes.
TEST(CandidateLinesTest, APerpendicularFootLiesOnTheLineAndOffTheAxes) {
  const Anchors anchors = MakeAnchors();
  const EdgeOccurrence& edge = anchors.edge;
  const QueryGuide& guide = *anchors.guide;
  const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();
  // Turned by 45 degrees, so green no longer runs along y and the point straight beside the line
  // gets its foot. The translation has no influence, since just the axis directions matter.
  cgmath::Affine3<double> turned = cgmath::Affine3<double>::Rotation({0, 0, 1}, std::numbers::pi / 4);
  turned.translation = {50, -20, 7};
  // Axes of length 3 show that the comparison with an axis does not depend on its scale.
  cgmath::Affine3<double> scaled = identity;
  scaled.x_axis = {3, 0, 0};
  scaled.y_axis = {0, 3, 0};
  scaled.z_axis = {0, 0, 3};
  struct Case {
    const char* name;
    std::optional<P3> from;
    cgmath::Affine3<double> axes;
    bool bounded;
    std::optional<P3> foot;
  };
  // With direction (2, 0, 0) the foot is at t = 2x/4, so x = 3 gives 1.5. The end is tolerant in
  // t: x = 2 + 1e-9 gives 1 + 5e-10 and passes, x = 2 + 1e-8 gives 1 + 5e-9 and fails. The
  // accepted foot stays where it fell and is not pulled back to the end.
  const Case cases[] = {
      {"no From point", std::nullopt, identity, true, std::nullopt},
      {"off to a slant", P3{1, 1, 1}, identity, true, P3{1, 0, 0}},
      {"on the segment", P3{1, 0, 0}, identity, true, std::nullopt},
      {"next to the segment within 1e-7", P3{1, 1e-7, 0}, identity, true, std::nullopt},
      {"2.8e-7 off the segment", P3{1, 2e-7, 2e-7}, identity, true, P3{1, 0, 0}},
      {"straight above: along blue", P3{1, 0, 5}, identity, true, std::nullopt},
      {"straight beside: along green", P3{1, 3, 0}, identity, true, std::nullopt},
      {"along green of scaled axes", P3{1, 3, 0}, scaled, true, std::nullopt},
      {"beside, with turned axes", P3{1, 3, 0}, turned, true, P3{1, 0, 0}},
      {"at the end", P3{2, 1, 1}, identity, true, P3{2, 0, 0}},
      {"just past the end, within the tolerance", P3{2 + 1e-9, 1, 1}, identity, true, P3{2 + 1e-9, 0, 0}},
      {"past the end", P3{2 + 1e-8, 1, 1}, identity, true, std::nullopt},
      {"beyond the end (t = 1.5)", P3{3, 1, 1}, identity, true, std::nullopt},
      {"before the start", P3{-0.5, 1, 1}, identity, true, std::nullopt},
      {"beyond the end of a guide line", P3{3, 1, 1}, identity, false, P3{3, 0, 0}},
      {"far behind a guide line's origin", P3{-1000, 1, 1}, identity, false, P3{-1000, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both kinds get the same origin and direction, so a different result for the same From point
    // comes from the bounds alone.
    const CandidateLine line = c.bounded ? Segment(edge, {0, 0, 0}, {2, 0, 0}) : GuideLine(guide, {0, 0, 0}, {2, 0, 0});
    const std::optional<P3> foot = PerpendicularFoot(c.from, c.axes, line);
    ASSERT_EQ(foot.has_value(), c.foot.has_value());
    if (foot) {
      // x goes through a division and may be off in the last digits; y and z are a zero origin
      // plus multiples of zero and have to be exact.
      EXPECT_DOUBLE_EQ(foot->x, c.foot->x);
      EXPECT_EQ(foot->y, c.foot->y);
      EXPECT_EQ(foot->z, c.foot->z);
    }
  }
  // The largest finite double: squaring it, or adding it to itself, overflows to infinity. Such
  // input must give no foot rather than a point with infinite or NaN coordinates.
  const double huge = std::numeric_limits<double>::max();
  EXPECT_FALSE(PerpendicularFoot(P3{1, 1, 1}, identity, GuideLine(guide, {0, 0, 0}, {0, 0, 0})));
  // A direction of length 1e-8 is treated like one of no length, as its square of 1e-16 is too
  // small to divide by reliably.
  EXPECT_FALSE(PerpendicularFoot(P3{1, 1, 1}, identity, GuideLine(guide, {0, 0, 0}, {1e-8, 0, 0})));
  EXPECT_FALSE(PerpendicularFoot(P3{1, 1, 1}, identity, GuideLine(guide, {0, 0, 0}, {huge, huge, 0})));
  EXPECT_FALSE(PerpendicularFoot(P3{huge, 1, 1}, identity, GuideLine(guide, {-huge, 0, 0}, {1, 0, 0})));
}

// A crossing needs lines that are not parallel, that pass close enough to each other, and
// parameters within the bounds of any segment involved.
TEST(CandidateLinesTest, TwoLinesCrossWithinTheSegmentsAndWithinTheirSkewTolerance) {
  const Anchors anchors = MakeAnchors();
  const EdgeOccurrence* edge = &anchors.edge;
  const QueryGuide* guide = anchors.guide;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Line {
    bool bounded;
    P3 origin;
    V3 direction;
  };
  struct Case {
    const char* name;
    Line a;
    Line b;
    std::optional<P3> crossing;
  };
  // In "1e-3 beyond the end of one" the lines meet at (1.001, 1.001, 0), t = 1.001 on the first.
  // The boxes overlap there, so the parameter has to reject it; in the next case the boxes are
  // already apart. Skew lines that pass give the midpoint of the gap: z = 0 and z = 1e-10 give
  // 5e-11.
  const Case cases[] = {
      {"across the middles", {true, {0, 0, 0}, {2, 0, 0}}, {true, {1, -1, 0}, {0, 2, 0}}, P3{1, 0, 0}},
      {"at the end of one (t = 1)", {true, {0, 0, 0}, {1, 0, 0}}, {true, {1, -1, 0}, {0, 2, 0}}, P3{1, 0, 0}},
      {"at a shared end", {true, {0, 0, 0}, {1, 0, 0}}, {true, {1, 0, 0}, {0, 1, 0}}, P3{1, 0, 0}},
      {"1e-3 beyond the end of one",
       {true, {0, 0, 0}, {1, 1, 0}},
       {true, {2.002, 0, 0}, {-2.002, 2.002, 0}},
       std::nullopt},
      {"boxes 1e-3 apart", {true, {0, 0, 0}, {1, 0, 0}}, {true, {1.001, -1, 0}, {0, 2, 0}}, std::nullopt},
      {"a guide line far along", {false, {1000, 0, 0}, {1, 0, 0}}, {true, {1, -1, 0}, {0, 2, 0}}, P3{1, 0, 0}},
      {"a guide line past the segment", {false, {1000, 0, 0}, {1, 0, 0}}, {true, {1, 0.5, 0}, {0, 1, 0}}, std::nullopt},
      {"a segment and a guide line", {true, {1, -1, 0}, {0, 2, 0}}, {false, {-7, 0, 0}, {0.5, 0, 0}}, P3{1, 0, 0}},
      {"guide lines skew by 1e-6", {false, {0, 0, 0}, {1, 0, 0}}, {false, {0.5, -0.5, 1e-6}, {0, 1, 0}}, std::nullopt},
      {"guide lines skew by 1e-10",
       {false, {0, 0, 0}, {1, 0, 0}},
       {false, {0.5, -0.5, 1e-10}, {0, 1, 0}},
       P3{0.5, 0, 5e-11}},
      {"segments skew by 1e-10",
       {true, {0, 0, 0}, {1, 0, 0}},
       {true, {0.5, -0.5, 1e-10}, {0, 1, 0}},
       P3{0.5, 0, 5e-11}},
      {"parallel guide lines", {false, {0, 0, 0}, {1, 0, 0}}, {false, {0, 1e-12, 0}, {3, 0, 0}}, std::nullopt},
      {"parallel segments far apart", {true, {0, 0, 0}, {1, 0, 0}}, {true, {0, 5, 0}, {1, 0, 0}}, std::nullopt},
      {"overlapping collinear segments", {true, {0, 0, 0}, {1, 0, 0}}, {true, {0.5, 0, 0}, {1, 0, 0}}, std::nullopt},
      {"a segment of no length", {true, {1, 0, 0}, {0, 0, 0}}, {true, {0, 0, 0}, {2, 0, 0}}, std::nullopt},
      {"a guide line through NaN", {false, {nan, 0, 0}, {0, 1, 0}}, {false, {0, 0, 0}, {1, 0, 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two segments share one edge pointer and two guide lines one guide, which is enough because
    // here the pointers just tell whether a line has ends.
    const auto make = [&](const Line& l) {
      return l.bounded ? CandidateLine{edge, nullptr, l.origin, l.direction}
                       : CandidateLine{nullptr, guide, l.origin, l.direction};
    };
    // The midpoint favours neither line, so both orders must give the same point.
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(swapped ? "b with a" : "a with b");
      const std::optional<P3> crossing =
          swapped ? IntersectCandidateLines(make(c.b), make(c.a)) : IntersectCandidateLines(make(c.a), make(c.b));
      ASSERT_EQ(crossing.has_value(), c.crossing.has_value());
      if (crossing) {
        EXPECT_NEAR(crossing->x, c.crossing->x, 1e-15);
        EXPECT_NEAR(crossing->y, c.crossing->y, 1e-15);
        // Tighter than x and y because the expected z may be 5e-11; against that, 1e-20 is one
        // part in five billion.
        EXPECT_NEAR(crossing->z, c.crossing->z, 1e-20);
      }
    }
  }
}

// An edge in an instance moved by (0, 0, 4), and two guide lines in the root.
TEST(CandidateLinesTest, ACrossingBecomesAnIntersectionWithAnEdgeElseAGuidePoint) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::ComponentDefinition definition = b.AddDefinition("Bar", {});
  AddEdge(b, definition.Entities(), {0, 0, 0}, {2, 0, 0});
  // The lift puts the edge at z = 4, level with both guides, and gives the edge a transform that
  // can be told from the identity of the root.
  const cgmath::Affine3<double> lift = cgmath::Affine3<double>::Translation({0, 0, 4});
  b.AddComponentInstance(b.RootContext(), "", definition, lift, std::nullopt, model::Visibility::Visible);
  // Runs along green at x = 1 and so meets the edge at (1, 0, 4); the next guide runs along red at
  // y = 1 and meets this one at (1, 1, 4).
  b.AddGuide(b.RootContext(), {1, -1, 4}, {0, 1, 0}, model::Visibility::Visible);
  b.AddGuide(b.RootContext(), {-1, 1, 4}, {1, 0, 0}, model::Visibility::Visible);
  const Built built = BuildScene(b);
  ASSERT_EQ(built.scene->guides.size(), 2u);
  const EdgeOccurrence edge = ResolveEdge(*built.scene, 0);
  const QueryGuide& g0 = built.scene->guides[0];
  const QueryGuide& g1 = built.scene->guides[1];
  // Uses the resolved world ends, since the guides are given in root coordinates and the edge's
  // own ends lie at z = 0.
  const CandidateLine edgeLine = Segment(edge, edge.worldStart, edge.worldEnd);
  const CandidateLine line0 = GuideLine(g0, g0.position, g0.direction);
  const CandidateLine line1 = GuideLine(g1, g1.position, g1.direction);

  // Checks the fields that both kinds of crossing leave at their defaults. Kind, edge, path and
  // transform differ between the two and are checked by the callers.
  const auto expectBare = [](const Candidate& c, const P3& at) {
    EXPECT_EQ(c.position, at);
    EXPECT_EQ(c.rank, 0u);
    EXPECT_EQ(c.screenDistance, 0.0f);
    EXPECT_EQ(c.depth, 0.0);
    EXPECT_FALSE(c.vertex || c.face || c.normal || c.reference);
    EXPECT_EQ(c.lineOrigin, (P3{0, 0, 0}));
    EXPECT_EQ(c.lineDirection, (V3{0, 0, 0}));
    EXPECT_TRUE(c.label.empty());
    EXPECT_EQ(c.snapShape, 0u);
    EXPECT_EQ(c.unbounded, 0u);
  };
  const std::optional<P3> onEdge = IntersectCandidateLines(line0, edgeLine);
  ASSERT_TRUE(onEdge.has_value());
  EXPECT_EQ(*onEdge, (P3{1, 0, 4}));
  // The edge comes from the line itself or from the other argument.
  for (const Candidate& c :
       {MakeIntersectionCandidate(*onEdge, edgeLine, nullptr), MakeIntersectionCandidate(*onEdge, line0, &edge)}) {
    expectBare(c, *onEdge);
    EXPECT_EQ(c.kind, InferenceKind::Intersection);
    EXPECT_EQ(c.edge, edge.edge);
    ASSERT_TRUE(c.path.has_value());
    // Steps and leaf together show that the path leads through the instance to the edge, and not
    // merely to its definition.
    EXPECT_EQ(c.path->Steps(), edge.path.Steps());
    EXPECT_EQ(c.path->Leaf(), edge.path.Leaf());
    EXPECT_EQ(c.transform, lift);
  }

  const std::optional<P3> ofGuides = IntersectCandidateLines(line0, line1);
  ASSERT_TRUE(ofGuides.has_value());
  EXPECT_EQ(*ofGuides, (P3{1, 1, 4}));
  // No edge on either side, so the result is a guide point that takes its path from the line
  // passed in, here the second guide.
  const Candidate guidePoint = MakeIntersectionCandidate(*ofGuides, line1, nullptr);
  expectBare(guidePoint, *ofGuides);
  EXPECT_EQ(guidePoint.kind, InferenceKind::GuidePoint);
  EXPECT_FALSE(guidePoint.edge.has_value());
  ASSERT_TRUE(guidePoint.path.has_value());
  EXPECT_EQ(guidePoint.path->Leaf(), g1.path.Leaf());
  // The two guides have different leaves, so this rules out a path taken from the other line.
  EXPECT_NE(guidePoint.path->Leaf(), g0.path.Leaf());
  EXPECT_EQ(guidePoint.transform, cgmath::Affine3<double>::Identity());
}

}  // namespace
}  // namespace viewport::detail
