// Extruding edges: side faces only on the swept parallelograms, refusals before any write,
// and a failing late insertion leaving nothing of the call.
#include <gtest/gtest.h>

#include <limits>

#include "model/Entities.h"
#include "model/src/edits/EdgeEdits.h"
#include "model/support/EdgeEditSupport.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

// Draws a 2 by 1 rectangle as four edges, each ending where the next one starts. They are plain
// edges with no face between them, which the face counts below depend on.
std::vector<EntityId> Rectangle(TopologyModel& m) {
  std::vector<EntityId> edges;
  m.Setup([&] {
    const Point c[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) edges.push_back(m.EdgeBetween(c[i], c[(i + 1) % 4]));
  });
  return edges;
}

// The closed outline must give its sides and nothing more. Swept by 3, the edges of length 2 and 1
// give areas of 6 and 3, twice each; a cap would show up as an extra face of area 2.
TEST(EdgeExtrusionTest, ClosedRectangleGivesFourSidesAndNoCaps) {
  TopologyModel m;
  const std::vector<EntityId> edges = Rectangle(m);
  const auto faces = Step(m, [&](ModelOperation& op) {
    return m.Root().ExtrudeEdges(op, EdgeHandles(m, edges), {0, 0, 3});
  });
  ASSERT_TRUE(faces.has_value()) << faces.error().message;
  EXPECT_EQ(faces->size(), 4u);
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Faces).size(), 4u);
  topology_testing::ExpectAreas(m.State(), {3, 3, 6, 6});
}

// Seven edges are the two drawn, their two raised copies and three uprights. An upright made
// separately for each face at (1, 0, 0) would make it eight.
TEST(EdgeExtrusionTest, TwoEdgesAtAVertexShareOneSideEdge) {
  TopologyModel m;
  std::vector<EntityId> edges;
  m.Setup([&] {
    edges.push_back(m.EdgeBetween({0, 0, 0}, {1, 0, 0}));
    edges.push_back(m.EdgeBetween({1, 0, 0}, {1, 1, 0}));
  });
  const auto faces = Step(m, [&](ModelOperation& op) {
    return m.Root().ExtrudeEdges(op, EdgeHandles(m, edges), {0, 0, 1});
  });
  ASSERT_TRUE(faces.has_value()) << faces.error().message;
  EXPECT_EQ(faces->size(), 2u);
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), 7u);
}

TEST(EdgeExtrusionTest, RefusalsWriteNothing) {
  TopologyModel m;
  const std::vector<EntityId> edges = Rectangle(m);
  // NaN compares false with everything, so a check that merely asks whether the length is below a
  // limit would let it through. It has to be refused as if it were zero.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<EntityId> edges;
    Vector vector;
    ModelError expected;
  };
  // A length of exactly 1e-9 still counts as zero. The vector (1, 0, 0) is parallel to both long
  // edges, and the error names the first of them, edges[0], where the swept parallelogram would
  // have no area.
  const Case cases[] = {
      {"no edges", {}, {0, 0, 1}, {ModelError::kGeometry, "extruding requires at least one edge"}},
      {"zero", edges, {0, 0, 0}, {ModelError::kGeometry, "the extrusion distance must not be zero"}},
      {"1e-9", edges, {0, 0, 1e-9}, {ModelError::kGeometry, "the extrusion distance must not be zero"}},
      {"nan", edges, {0, nan, 1}, {ModelError::kGeometry, "the extrusion distance must not be zero"}},
      {"along", edges, {1, 0, 0}, {ModelError::kGeometry, "the extrusion runs along an edge", {edges[0]}, {0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Step(m, [&](ModelOperation& op) {
      return m.Root().ExtrudeEdges(op, EdgeHandles(m, c.edges), c.vector);
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
  }
}

// Lets five insertions through and fails the sixth, so there is real work to take back.
TEST(EdgeExtrusionTest, ALaterInsertionFailingLeavesNothing) {
  TopologyModel m;
  const std::vector<EntityId> edges = Rectangle(m);
  const std::string before = ExactDump(m.State());
  const std::uint64_t tableBefore = m.State().EntityCount();
  auto op = m.GetModel().BeginOperation("extrude");
  ASSERT_TRUE(op.has_value());
  const Entities root = m.Root();
  int calls = 0;
  const detail::InsertEdgeStep failSixth = FailingInsertion(root, *op, 6, calls);
  const auto result = detail::ExtrudeEdgesWith(root, *op, EdgeHandles(m, edges), {0, 0, 1}, failSixth);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "injected");
  // Nothing is inserted after the failure, which also shows that the five earlier insertions did
  // take place.
  EXPECT_EQ(calls, 6);
  // Checked before Abort, so the extrusion itself must have restored the state. The operation must
  // also report no changes, as though the call had not been made.
  EXPECT_EQ(ExactDump(m.State(), tableBefore), before);
  EXPECT_FALSE(op->HasChanges());
  op->Abort();
}

TEST(MakeFacesTest, ALaterInsertionFailingLeavesNothing) {
  TopologyModel m;
  // Two apart rectangles: the first insertion makes the first face, the second one fails.
  std::vector<EntityId> edges = Rectangle(m);
  // Adds a second rectangle to the same list, 3 units away from the first, so the two share no
  // vertex and need separate faces.
  m.Setup([&] {
    const Point c[] = {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}};
    for (int i = 0; i < 4; ++i) edges.push_back(m.EdgeBetween(c[i], c[(i + 1) % 4]));
  });
  const std::string before = ExactDump(m.State());
  const std::uint64_t tableBefore = m.State().EntityCount();
  auto op = m.GetModel().BeginOperation("faces");
  ASSERT_TRUE(op.has_value());
  const Entities root = m.Root();
  int calls = 0;
  const detail::InsertEdgeStep failLast = FailingInsertion(root, *op, 2, calls);
  const auto result = detail::MakeFacesWith(root, *op, EdgeHandles(m, edges), failLast);
  ASSERT_FALSE(result.has_value());
  // Two calls for eight edges: one insertion is enough to close a whole rectangle. The count also
  // proves that the first face had been made before the failure, so the unchanged dump means it
  // was removed again.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ExactDump(m.State(), tableBefore), before);
  op->Abort();
}

}  // namespace
}  // namespace model::edit_testing
