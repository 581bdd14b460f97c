// Dividing edges into equal pieces (all or nothing) and welding chains into one curve in
// chain order, with the curves they leave kept over their unbroken runs.
#include <gtest/gtest.h>

#include "model/Entities.h"
#include "model/src/edits/EdgeEdits.h"
#include "model/support/EdgeEditSupport.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

std::vector<EntityId> IdsOf(const std::vector<Edge>& edges) {
  std::vector<EntityId> ids;
  for (const Edge& e : edges) ids.push_back(e.Id());
  return ids;
}

// Returns a reference into the model. Callers in these tests read it at once and do not keep it
// across a later step.
const detail::EdgeData& EdgeRecord(TopologyModel& m, EntityId id) {
  return m.State().RecordAt(id).As<detail::EdgeData>();
}

const std::vector<EntityId>& CurveEdges(TopologyModel& m, EntityId curve) {
  return m.State().RecordAt(curve).As<detail::CurveData>().edges;
}

// Divides an edge of length 5, then welds the pieces in mixed order. The curve's order must come
// from how the edges connect, not from how they were passed.
TEST(DivideWeldTest, DivideIntoFiveThenWeldGivesOneCurveInChainOrder) {
  TopologyModel m;
  EntityId edge;
  m.Setup([&] { edge = m.EdgeBetween({0, 0, 0}, {5, 0, 0}); });
  const auto pieces = Step(m, [&](ModelOperation& op) {
    return m.Root().DivideEdge(op, Edge(m.GetModel().State(), edge), 5);
  });
  ASSERT_TRUE(pieces.has_value()) << pieces.error().message;
  ASSERT_EQ(pieces->size(), 5u);
  // The pieces come back from start to end and keep the direction of the divided edge: piece i
  // runs from x = i to x = i + 1.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(pieces->at(i).Length(cgmath::Affine3<double>::Identity()), 1.0, 1e-12);
    EXPECT_NEAR(pieces->at(i).Start().Position().x, static_cast<double>(i), 1e-12);
  }
  std::vector<Edge> shuffled = {pieces->at(3), pieces->at(0), pieces->at(4), pieces->at(1), pieces->at(2)};
  const auto curve = Step(m, [&](ModelOperation& op) { return m.Root().WeldEdges(op, shuffled); });
  ASSERT_TRUE(curve.has_value()) << curve.error().message;
  const std::vector<EntityId> order = IdsOf(curve->Edges());
  ASSERT_EQ(order.size(), 5u);
  // The open end with the greater vertex id is x = 5 (the original end): walk from there.
  EXPECT_NEAR(PositionOf(m.State(), EdgeRecord(m, order.front()).start).x, 5.0, 1e-12);
  // The walk starts at x = 5 while the pieces ran towards it, so welding has turned them: each
  // edge now ends at the vertex where the next one starts.
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_EQ(EdgeRecord(m, order[i - 1]).end, EdgeRecord(m, order[i]).start);
  }
  // Dividing a plain edge made no curve, so the welded one is the only one.
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Curves).size(), 1u);
}

TEST(DivideWeldTest, DivideRefusals) {
  TopologyModel m;
  EntityId edge;
  EntityId tiny;
  m.Setup([&] {
    edge = m.EdgeBetween({0, 0, 0}, {1, 0, 0});
    // Length 2e-9. Halves of 1e-9 are refused just like the shorter thirds, so that length itself
    // is already too short.
    tiny = m.EdgeBetween({0, 1, 0}, {2e-9, 1, 0});
  });
  struct Case {
    const char* name;
    EntityId edge;
    int segments;
    ModelError expected;
  };
  const Case cases[] = {
      {"one", edge, 1, {ModelError::kGeometry, "an edge divides into two or more segments"}},
      {"short 2", tiny, 2, {ModelError::kGeometry, "the segments would be too short", {tiny}}},
      {"short 3", tiny, 3, {ModelError::kGeometry, "the segments would be too short", {tiny}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Step(m, [&](ModelOperation& op) {
      return m.Root().DivideEdge(op, Edge(m.GetModel().State(), c.edge), c.segments);
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
  }
}

// Makes the last of four insertions fail and checks that the first three are taken back.
TEST(DivideWeldTest, ALaterDivisionFailingLeavesNothing) {
  TopologyModel m;
  EntityId edge;
  m.Setup([&] { edge = m.EdgeBetween({0, 0, 0}, {4, 0, 0}); });
  const std::string before = ExactDump(m.State());
  const std::uint64_t tableBefore = m.State().EntityCount();
  // Opened by hand instead of through Step, so the state can be examined while the operation is
  // still open. The dump is compared before Abort, which means the division has to undo its own
  // writes and cannot lean on the abort.
  auto op = m.GetModel().BeginOperation("divide");
  ASSERT_TRUE(op.has_value());
  const Entities root = m.Root();
  int calls = 0;
  // The injected step counts its calls in the local variable and fails on the fourth, the final
  // piece of this division.
  const detail::InsertEdgeStep failLast = FailingInsertion(root, *op, 4, calls);
  const auto result = detail::DivideEdgeWith(root, *op, Edge(m.GetModel().State(), edge), 4, failLast);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(ExactDump(m.State(), tableBefore), before);
  op->Abort();
}

// A chain of `n` edges through the points (i, 0) or, closed, around a polygon.
std::vector<EntityId> Chain(TopologyModel& m, int n, bool closed) {
  std::vector<EntityId> edges;
  m.Setup([&] {
    std::vector<Point> points;
    // An open chain of n edges needs n + 1 points, a closed one n.
    for (int i = 0; i < n + (closed ? 0 : 1); ++i) {
      const double a = 2.0 * std::numbers::pi * i / n;
      points.push_back(closed ? Point{std::cos(a), std::sin(a), 0} : Point{double(i), 0, 0});
    }
    // The modulo matters for the closed chain alone: with n = 5 the last edge runs from point 4
    // back to point 0. An open chain has a point more than edges, so it never wraps.
    for (int i = 0; i < n; ++i) edges.push_back(m.EdgeBetween(points[i], points[(i + 1) % points.size()]));
    m.Curve(edges);
  });
  return edges;
}

// Welding one edge that already belongs to a curve takes it out, and what is left of that curve is
// kept where two or more edges still follow each other.
TEST(DivideWeldTest, WeldingOutOfACurveKeepsItsRuns) {
  struct Case {
    const char* name;
    int n;
    bool closed;
    int welded;
    std::vector<std::vector<int>> runs;  // edge indexes of the curves left, in id order
  };
  // Taking edge 2 from an open five leaves the runs 0, 1 and 3, 4. Taking edge 1 from an open
  // three leaves two single edges, which do not keep a curve. In the closed five the rest is still
  // one run, and it starts behind the gap and passes the old seam: 3, 4, 0, 1.
  const Case cases[] = {{"middle of an open five", 5, false, 2, {{0, 1}, {3, 4}}},
                        {"second of an open three", 3, false, 1, {}},
                        {"middle of a closed five", 5, true, 2, {{3, 4, 0, 1}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const std::vector<EntityId> edges = Chain(m, c.n, c.closed);
    const auto curve = Step(m, [&](ModelOperation& op) {
      return m.Root().WeldEdges(op, EdgeHandles(m, {edges[c.welded]}));
    });
    ASSERT_TRUE(curve.has_value()) << curve.error().message;
    // A single edge is enough for welding and gives a curve of one edge.
    EXPECT_EQ(IdsOf(curve->Edges()), std::vector<EntityId>{edges[c.welded]});
    std::vector<std::vector<EntityId>> left;
    for (EntityId id : LiveIds(m.State(), detail::ContextList::Curves)) {
      // The new curve is left out by its id. The others are compared in the order LiveIds gives,
      // so both the runs and the edges within them must match.
      if (id != curve->Id()) left.push_back(CurveEdges(m, id));
    }
    std::vector<std::vector<EntityId>> expected;
    for (const auto& run : c.runs) {
      expected.emplace_back();
      for (int i : run) expected.back().push_back(edges[i]);
    }
    EXPECT_EQ(left, expected);
  }
}

TEST(DivideWeldTest, WeldRefusals) {
  TopologyModel m;
  EntityId a, b, c, d, far;
  // a, b and c all meet at the origin, d continues a at (1, 0, 0), and far touches none of them.
  m.Setup([&] {
    a = m.EdgeBetween({0, 0, 0}, {1, 0, 0});
    b = m.EdgeBetween({0, 0, 0}, {0, 1, 0});
    c = m.EdgeBetween({0, 0, 0}, {0, 0, 1});
    d = m.EdgeBetween({1, 0, 0}, {2, 0, 0});
    far = m.EdgeBetween({5, 5, 0}, {6, 5, 0});
  });
  // Edge a was drawn from the origin, so its start is the shared vertex that the branch error must
  // name.
  const EntityId origin = EdgeRecord(m, a).start;
  struct Case {
    const char* name;
    std::vector<EntityId> edges;
    ModelError expected;
  };
  const Case cases[] = {
      {"none", {}, {ModelError::kGeometry, "welding requires edges in a valid context"}},
      {"twice", {a, a}, {ModelError::kGeometry, "each edge can be welded once", {a}}},
      {"branch", {a, b, c}, {ModelError::kGeometry, "welded edges must not branch", {origin}}},
      {"two chains", {a, d, far}, {ModelError::kGeometry, "welded edges must form one connected chain"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto result = Step(m, [&](ModelOperation& op) { return m.Root().WeldEdges(op, EdgeHandles(m, k.edges)); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), k.expected);
  }
}

// Welds the whole boundary of a face into a closed curve. Where an edge is turned to follow the
// chain, its use in the face must be turned with it, or the loop would no longer run around the
// face as before.
TEST(DivideWeldTest, WeldingTurnsEdgesKeepingFaceOrientation) {
  TopologyModel m;
  EntityId face;
  m.Setup([&] { face = m.Face({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}); });
  const cgmath::Vector3<double> normal = topology_testing::FaceNewell(m.State(), face);
  const auto curve = Step(m, [&](ModelOperation& op) {
    return m.Root().WeldEdges(op, m.Root().Edges());
  });
  ASSERT_TRUE(curve.has_value()) << curve.error().message;
  const std::vector<EntityId> order = IdsOf(curve->Edges());
  ASSERT_EQ(order.size(), 4u);
  // The modulo closes the ring: the last edge has to end where the first one starts.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(EdgeRecord(m, order[i]).end, EdgeRecord(m, order[(i + 1) % 4]).start);
  }
  // Compared without a tolerance: no vertex moves, so the loop must give the very same normal,
  // sign included.
  EXPECT_EQ(topology_testing::FaceNewell(m.State(), face), normal);
}

}  // namespace
}  // namespace model::edit_testing
