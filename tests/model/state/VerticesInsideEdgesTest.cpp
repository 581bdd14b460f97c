// The vertices-inside-edges index: targeted cases, and random edit sequences (with vertices
// put on edges on purpose) whose every answer must equal a brute-force scan.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "model/support/IndexesSupport.h"

namespace model::testing {
namespace {

using InsideMap = std::map<EntityId, std::vector<EntityId>>;

InsideMap Indexed(ModelState& s, std::uint64_t c) {
  const auto& inside = s.VerticesInsideEdges(c);
  return {inside.begin(), inside.end()};
}

InsideMap BruteInside(const ModelState& s, std::uint64_t c) {
  InsideMap out;
  for (EntityId e : s.contexts[c].edges) {
    if (!Live(s, e)) continue;
    const auto& edge = s.RecordAt(e).As<detail::EdgeData>();
    for (EntityId v : s.contexts[c].vertices) {
      if (Live(s, v) && detail::LiesInsideSegment(PositionOf(s, v), PositionOf(s, edge.start),
                                                  PositionOf(s, edge.end))) {
        out[e].push_back(v);
      }
    }
  }
  return out;
}

class InsideTest : public ::testing::Test {
 protected:
  Model model = Model::CreateEmpty();
  ModelState& state = *model.State();
};

TEST_F(InsideTest, FollowsMovesDeletionsAndUndo) {
  EntityId a, b, c, middle, off, ab, bc;
  Edit(model, [&](MutationWriter& w) {
    a = AddVertex(w, 0, {0, 0, 0});
    b = AddVertex(w, 0, {2, 0, 0});
    c = AddVertex(w, 0, {2, 2, 0});
    middle = AddVertex(w, 0, {1, 5e-10, 0});
    off = AddVertex(w, 0, {1.5, 3e-9, 0});
    ab = AddEdge(w, 0, a, b);
    bc = AddEdge(w, 0, b, c);
  });
  // Ends never count; a vertex 3e-9 off the edge is not on it.
  EXPECT_EQ(Indexed(state, 0), (InsideMap{{ab, {middle}}}));

  Edit(model, [&](MutationWriter& w) { MoveVertex(w, off, {2, 1, 0}); });
  EXPECT_EQ(Indexed(state, 0), (InsideMap{{ab, {middle}}, {bc, {off}}}));

  // Moving an end carries the edge away from the vertex inside it.
  Edit(model, [&](MutationWriter& w) { MoveVertex(w, a, {0, 1, 0}); });
  EXPECT_EQ(Indexed(state, 0), (InsideMap{{bc, {off}}}));

  Edit(model, [&](MutationWriter& w) { w.DeleteEntity(bc); });
  EXPECT_TRUE(Indexed(state, 0).empty());

  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(Indexed(state, 0), (InsideMap{{bc, {off}}}));
  ASSERT_TRUE(model.Undo().has_value());
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(Indexed(state, 0), (InsideMap{{ab, {middle}}}));
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_EQ(Indexed(state, 0), BruteInside(state, 0));
}

TEST_F(InsideTest, LargeCoordinatesMatchTheExactTest) {
  EntityId a, b;
  Edit(model, [&](MutationWriter& w) {
    a = AddVertex(w, 0, {1e7, 1e7, 0});
    b = AddVertex(w, 0, {1e7 + 3, 1e7, 0});
    AddEdge(w, 0, a, b);
    // Points one representable value apart around the edge's line and its ends.
    for (double dx : {0.0, 1.0, 3.0}) {
      for (int ulps = -3; ulps <= 3; ++ulps) {
        double y = 1e7;
        for (int i = 0; i < std::abs(ulps); ++i) y = std::nextafter(y, ulps < 0 ? 0.0 : 2e7);
        AddVertex(w, 0, {1e7 + dx + (dx == 3.0 ? 1e-9 : 0.0), y, 0});
      }
    }
  });
  EXPECT_FALSE(Indexed(state, 0).empty());
  EXPECT_EQ(Indexed(state, 0), BruteInside(state, 0));
}

// Random edits, plus vertices put on edges (exactly, or within and beyond the tolerance) and
// moved onto them, checked now after every step and now only after many.
TEST(InsideRandom, EqualsBruteForce) {
  for (std::uint64_t seed : {4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    RandomEdits edits(seed);
    std::mt19937_64 rng(seed * 31);
    const int checkEvery = seed == 6 ? 11 : 1;
    for (int step = 0; step < 150; ++step) {
      SCOPED_TRACE(step);
      edits.Step();
      ModelState& s = edits.State();
      Edit(edits.GetModel(), [&](MutationWriter& w) {
        for (std::uint64_t c = 0; c < s.contexts.size(); ++c) {
          const auto& edges = s.contexts[c].edges;
          const auto& vertices = s.contexts[c].vertices;
          if (edges.empty() || vertices.empty()) continue;
          const EntityId e = *std::next(edges.begin(), std::uniform_int_distribution<std::ptrdiff_t>(0, edges.size() - 1)(rng));
          if (!Live(s, e)) continue;
          const auto& edge = s.RecordAt(e).As<detail::EdgeData>();
          const Point p = PositionOf(s, edge.start);
          const Point q = PositionOf(s, edge.end);
          const double t = std::uniform_real_distribution<double>(0, 1)(rng);
          const double lift = std::array<double, 4>{0, 4e-10, 9e-10, 3e-9}[rng() % 4];
          const Point on{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t + lift};
          if (rng() % 2 == 0) {
            AddVertex(w, c, on);
          } else {
            const EntityId v =
                *std::next(vertices.begin(), std::uniform_int_distribution<std::ptrdiff_t>(0, vertices.size() - 1)(rng));
            if (Live(s, v)) MoveVertex(w, v, on);
          }
        }
      });
      if (step % checkEvery != 0) continue;
      for (std::uint64_t c = 0; c < s.contexts.size(); ++c) {
        SCOPED_TRACE(::testing::Message() << "context " << c);
        EXPECT_EQ(Indexed(s, c), BruteInside(s, c));
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace model::testing
