// The clean-up passes on hand-made debris, and seams that must stay.
#include <gtest/gtest.h>

#include "model/src/solids/BooleanCleanup.h"
#include "model/support/SolidSupport.h"

namespace model::detail {
namespace {

using namespace solid_testing;
using topology_testing::P;

// `turned` lists the corners of `square` in reverse order, so its face covers the same area with
// the opposite normal. The cases depend on that difference in direction.
TEST(BooleanCleanupTest, DuplicateFaces) {
  const std::vector<Point> square{P(0, 0), P(1, 0), P(1, 1), P(0, 1)};
  const std::vector<Point> turned{P(0, 1), P(1, 1), P(1, 0), P(0, 0)};
  struct Case {
    const char* name;
    std::vector<std::vector<Point>> faces;
    std::size_t left;
  };
  // Copies facing one way collapse to a single face. As soon as one copy faces the other way the
  // whole stack must go: two faces up and one down leave 0, not the one that a majority would
  // suggest.
  const Case cases[] = {{"three alike", {square, square, square}, 1},
                        {"one of three turned", {square, turned, square}, 0},
                        {"one alone", {square}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    m.Setup([&] {
      for (const auto& loop : c.faces) m.Face({loop});
    });
    auto removed = edit_testing::Step(m, [&](ModelOperation& op) { return RemoveDuplicateFaces(m.Root(), op); });
    ASSERT_TRUE(removed.has_value()) << removed.error().message;
    EXPECT_EQ(m.Root().Faces().size(), c.left);
  }
}

TEST(BooleanCleanupTest, LooseEdgesAndOrphanVertices) {
  TopologyModel m;
  m.Setup([&] {
    m.Face({{P(0, 0), P(1, 0), P(1, 1), P(0, 1)}});
    m.EdgeBetween(P(3, 0), P(4, 0));
  });
  auto erased = edit_testing::Step(m, [&](ModelOperation& op) { return EraseLooseEdges(m.State(), op, m.Root()); });
  ASSERT_TRUE(erased.has_value()) << erased.error().message;
  // What remains is the square: four edges and four corners. The edge from (3, 0) to (4, 0) must
  // take its two end vertices with it, otherwise six vertices would be counted here.
  EXPECT_EQ(m.Root().Edges().size(), 4u);
  EXPECT_EQ(m.Root().Vertices().size(), 4u);
  // Nothing loose left: success, nothing written.
  auto again = edit_testing::Step(m, [&](ModelOperation& op) { return EraseLooseEdges(m.State(), op, m.Root()); });
  EXPECT_TRUE(again.has_value());

  // A context of edges only: no vertex is an orphan, yet the change is recorded.
  TopologyModel edges;
  edges.Setup([&] { edges.EdgeBetween(P(0, 0), P(1, 0)); });
  // Taken before the operation opens, so the dump after Abort can be compared with an untouched
  // state.
  const std::string before = ExactDump(edges.State());
  auto operation = edges.GetModel().BeginOperation("orphans");
  ASSERT_TRUE(operation.has_value());
  {
    // The writer gets a block of its own, so it is committed and destroyed before the operation is
    // queried and aborted.
    MutationWriter writer(edges.State());
    DeleteOrphanVertices(edges.State(), operation->Serial(), 0, writer, edges.Root());
    writer.Commit();
  }
  EXPECT_TRUE(operation->HasChanges());
  EXPECT_EQ(edges.Root().Vertices().size(), 2u);
  operation->Abort();
  EXPECT_EQ(ExactDump(edges.State()), before);
}

}  // namespace
}  // namespace model::detail
