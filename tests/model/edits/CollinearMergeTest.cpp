// Merging collinear edges: split points between like edges go, over as many passes as a
// line needs; any difference between the two pieces keeps the point.
#include <gtest/gtest.h>

#include "model/Entities.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

/// A straight line from (0,0,0) to (4,0,0) in four pieces; `change` edits the third piece.
std::vector<EntityId> SplitLine(TopologyModel& m,
                                const std::function<void(detail::EdgeData&)>& change = {}) {
  std::vector<EntityId> edges;
  m.Setup([&] {
    // Neighbouring pieces meet at x = 1, 2 and 3, the three points a merge can remove.
    for (int i = 0; i < 4; ++i) edges.push_back(m.EdgeBetween({double(i), 0, 0}, {i + 1.0, 0, 0}));
  });
  if (change) {
    Write(m, [&](detail::MutationWriter& writer) {
      // The third piece runs from x = 2 to x = 3, so changing it affects two of the three split
      // points.
      change(writer.Modify(edges[2]).As<detail::EdgeData>());
    });
  }
  return edges;
}

// An empty vertex list puts no limit on which points are considered; the returned number counts
// the points removed.
std::expected<std::uint64_t, ModelError> MergeAll(TopologyModel& m) {
  return Step(m, [&](ModelOperation& op) { return m.Root().MergeCollinearEdges(op, {}); });
}

TEST(CollinearMergeTest, LikePiecesBecomeOneEdgeOverSeveralPasses) {
  TopologyModel m;
  const std::vector<EntityId> edges = SplitLine(m);
  const auto removed = MergeAll(m);
  ASSERT_TRUE(removed.has_value());
  // Four pieces with three inner points leave one edge and its two end vertices.
  EXPECT_EQ(*removed, 3u);
  const std::vector<EntityId> left = LiveIds(m.State(), detail::ContextList::Edges);
  ASSERT_EQ(left.size(), 1u);
  // The survivor must be one of the original edges, so a merge keeps an existing id and does not
  // create a new edge.
  EXPECT_TRUE(std::find(edges.begin(), edges.end(), left.front()) != edges.end());
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Vertices).size(), 2u);
}

TEST(CollinearMergeTest, AnyDifferenceKeepsTheSplitPoint) {
  struct Case {
    const char* name;
    std::function<void(detail::EdgeData&)> change;
  };
  const Case cases[] = {
      {"soft", [](detail::EdgeData& e) { e.soft = true; }},
      {"hidden", [](detail::EdgeData& e) { e.hidden = true; }},
      {"plugin data", [](detail::EdgeData& e) {
         e.SetPluginData(topology_testing::Plugin({{"k", "v"}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    SplitLine(m, c.change);
    const auto removed = MergeAll(m);
    ASSERT_TRUE(removed.has_value());
    // The pieces 0-1 and 1-2 join, while 2-3 differs from both neighbours: the edges 0-2, 2-3 and
    // 3-4 remain.
    EXPECT_EQ(*removed, 1u);  // only the point between the first two like pieces
    EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), 3u);
  }
}

TEST(CollinearMergeTest, FaceBoundaryKeepsItsFaceAndLosesTheUse) {
  TopologyModel m;
  EntityId face;
  m.Setup([&] { face = m.Face({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}}); });
  const auto removed = MergeAll(m);
  ASSERT_TRUE(removed.has_value());
  // The outline has five corners, of which (1, 0, 0) lies on a straight side. Removing it leaves
  // four edge uses and the same 2 by 1 area.
  EXPECT_EQ(*removed, 1u);
  const auto& loop = m.State().RecordAt(m.State().RecordAt(face).As<detail::FaceData>().loops[0]).As<detail::LoopData>();
  EXPECT_EQ(loop.edge_uses.size(), 4u);
  EXPECT_NEAR(topology_testing::FaceArea(m.State(), face), 2.0, 1e-12);
}

TEST(CollinearMergeTest, ForeignVertexIsRefusedAndNothingQualifyingChangesNothing) {
  TopologyModel m;
  m.Setup([&] { m.EdgeBetween({0, 0, 0}, {1, 0, 0}); });
  TopologyModel other;
  other.Setup([&] { other.EdgeBetween({0, 0, 0}, {1, 0, 0}); });
  // Both models hold the same edge, so the foreign vertex matches a local one in position;
  // belonging to another state is what gets it refused.
  const Vertex foreign(other.GetModel().State(), other.State().contexts[0].vertices.front());
  const auto refused = Step(m, [&](ModelOperation& op) {
    return m.Root().MergeCollinearEdges(op, std::span(&foreign, 1));
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), ModelError(ModelError::kInvalidEntity, "vertex is outside the drawing context"));
  // A lone edge has no point between two edges. The call must succeed with 0 and leave the
  // operation without changes.
  auto op = m.GetModel().BeginOperation("nothing");
  ASSERT_TRUE(op.has_value());
  EXPECT_EQ(m.Root().MergeCollinearEdges(*op, {}).value(), 0u);
  EXPECT_FALSE(op->HasChanges());
}

}  // namespace
}  // namespace model::edit_testing
