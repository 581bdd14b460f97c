// The edges and faces touched by moved vertices: looked up through the indexes for a few
// vertices and found by a pass over the lists for many, both equal to a brute-force answer;
// the arcs and collapsed edges among them; id sorting over dense and sparse ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <numbers>
#include <random>
#include <vector>

#include "model/src/edits/MovedVertices.h"
#include "model/support/IndexesSupport.h"

namespace model::testing {
namespace {

// Live listed edges with an end among `vertices`, and the faces of their live uses.
detail::TouchedGeometry BruteForceTouched(const ModelState& state, std::uint64_t context,
                                          const detail::SortedIds& vertices) {
  detail::TouchedGeometry touched;
  // The binary search needs the vertices in ascending order, so callers pass them through
  // SortUniqueIds first.
  const auto moved = [&](EntityId id) { return std::ranges::binary_search(vertices, id); };
  for (EntityId id : state.contexts[context].edges) {
    if (state.RecordAt(id).IsDeleted()) continue;
    const auto& edge = state.RecordAt(id).As<detail::EdgeData>();
    // An edge with both ends moved is still added once, so the edges need sorting but no removal
    // of repeats.
    if (moved(edge.start) || moved(edge.end)) touched.edges.push_back(id);
  }
  // Must come before the pass over the uses, which searches this list by halving.
  std::ranges::sort(touched.edges);
  for (EntityId id : state.contexts[context].edge_uses) {
    if (state.RecordAt(id).IsDeleted()) continue;
    const auto& use = state.RecordAt(id).As<detail::EdgeUseData>();
    if (std::ranges::binary_search(touched.edges, use.edge)) touched.faces.push_back(use.face);
  }
  std::ranges::sort(touched.faces);
  // A face turns up once for each of its touched edges: moving one corner of a square touches two
  // of its sides and would list it twice. Unique drops only neighbouring repeats, hence the sort
  // before it.
  touched.faces.erase(std::unique(touched.faces.begin(), touched.faces.end()), touched.faces.end());
  return touched;
}

TEST(MovedVerticesTest, TouchedGeometryEqualsABruteForceAnswerForFewAndManyVertices) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    Model model = Model::CreateEmpty();
    ModelState& state = *model.State();
    // Twelve cells a side make 13 * 13 = 169 vertices and 2 * 12 * 13 = 312 edges.
    constexpr int kSide = 12;
    std::vector<EntityId> grid;
    Edit(model, [&](MutationWriter& w) {
      for (int y = 0; y <= kSide; ++y) {
        for (int x = 0; x <= kSide; ++x) grid.push_back(AddVertex(w, 0, {double(x), double(y), 0}));
      }
      // Vertices lie row by row with kSide + 1 to a row, so at(2, 1) is grid[15].
      const auto at = [&](int x, int y) { return grid[y * (kSide + 1) + x]; };
      std::vector<EntityId> across;  // (x, y) to (x + 1, y)
      std::vector<EntityId> up;      // (x, y) to (x, y + 1)
      for (int y = 0; y <= kSide; ++y) {
        for (int x = 0; x < kSide; ++x) across.push_back(AddEdge(w, 0, at(x, y), at(x + 1, y)));
      }
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x <= kSide; ++x) up.push_back(AddEdge(w, 0, at(x, y), at(x, y + 1)));
      }
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          // Leaves out about a third of the cells, so edges occur with two faces, one or none.
          if (random() % 3 == 0) continue;
          detail::FaceLoopSpec loop;
          // Goes round the cell as bottom, right, top, left. A row holds kSide entries of across
          // but kSide + 1 of up: cell (0, 0) takes across[0], up[1], across[12] and up[0]. The top
          // and left edges point against the way round, so these two are marked reversed.
          loop.edges = {across[y * kSide + x], up[y * (kSide + 1) + x + 1], across[(y + 1) * kSide + x],
                        up[y * (kSide + 1) + x]};
          loop.reversed = {false, false, true, true};
          w.CreateFace(0, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
        }
      }
    });
    // Some faces go again.
    Edit(model, [&](MutationWriter& w) {
      // A copy of the list, since deleting faces would change the one being walked.
      const std::vector<EntityId> faces = state.contexts[0].faces.ToVector();
      for (EntityId face : faces) {
        if (random() % 5 == 0) w.DeleteFace(face);
      }
    });
    (void)state.EdgesAtVertex(0, grid.front());
    (void)state.EdgeUsesOfEdge(0, state.contexts[0].edges.front());

    // With 169 vertices the last three counts are 56, 84 and 169, so the sizes run from a single
    // vertex to the whole grid.
    for (std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{10}, grid.size() / 3, grid.size() / 2,
                              grid.size()}) {
      SCOPED_TRACE(::testing::Message() << count << " vertices");
      std::vector<EntityId> chosen = grid;
      std::shuffle(chosen.begin(), chosen.end(), random);
      chosen.resize(count);
      // Shuffling left the ids out of order; both the brute-force search and GatherTouched are
      // given them sorted.
      detail::SortUniqueIds(chosen);
      const detail::TouchedGeometry expected = BruteForceTouched(state, 0, chosen);
      const detail::TouchedGeometry touched = detail::GatherTouched(state, 0, chosen);
      EXPECT_EQ(touched.edges, expected.edges);
      EXPECT_EQ(touched.faces, expected.faces);
      // Keeps the comparison from passing on two empty answers. Every grid vertex has at least two
      // edges, so even a single one touches something.
      EXPECT_FALSE(expected.edges.empty());
      // Ends read on the way are each edge's own.
      if (!touched.ends.empty()) {
        // Ends are optional, but when present they run parallel to the edges, entry i belonging to
        // edge i.
        ASSERT_EQ(touched.ends.size(), touched.edges.size());
        for (std::size_t i = 0; i < touched.edges.size(); ++i) {
          const auto& edge = state.RecordAt(touched.edges[i]).As<detail::EdgeData>();
          EXPECT_EQ(touched.ends[i].start, edge.start);
          EXPECT_EQ(touched.ends[i].end, edge.end);
          EXPECT_EQ(touched.ends[i].curve, edge.Curve());
        }
      }
    }
  }
}

TEST(MovedVerticesTest, SortUniqueIdsEqualsASortWithoutRepeats) {
  struct Case {
    const char* name;
    std::size_t count;
    std::uint64_t low;
    std::uint64_t spread;  // ids drawn from [low, low + spread)
  };
  // The cases vary how many ids there are against how wide their range is. A spread of 1 makes
  // every draw 42 and leaves one id. In the case near the top, low + 1999 is the highest possible
  // draw, just under the largest 64-bit value, so the addition doesn't wrap.
  const Case cases[] = {
      {"few", 20, 5, 40},
      {"many, dense, with repeats", 5000, 1000, 3000},
      {"many over a range wider than their words", 300, 7, 300 * 64 * 4},
      {"many, one apart", 256, 1u << 20, 256},
      {"many, all equal", 1000, 42, 1},
      {"many up to the largest id", 600, ~std::uint64_t{0} - 2000, 2000},
      {"very many, sparse", 5000, 3, std::uint64_t{1} << 40},
  };
  std::mt19937_64 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::SortedIds ids;
    for (std::size_t i = 0; i < c.count; ++i) ids.push_back(EntityId(c.low + random() % c.spread));
    // The reference copy is taken before the ids are sorted in place.
    detail::SortedIds expected = ids;
    std::ranges::sort(expected);
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    detail::SortUniqueIds(ids);
    EXPECT_EQ(ids, expected);
  }
}

TEST(MovedVerticesTest, ArcsAndCollapsedEdgesAreFoundWithEndsReadOnTheWayOrNot) {
  Model model = Model::CreateEmpty();
  ModelState& state = *model.State();
  constexpr int kSides = 12;
  std::vector<EntityId> ring;
  EntityId arc;
  EntityId stray;
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < kSides; ++i) {
      const double a = 2.0 * std::numbers::pi * i / kSides;
      ring.push_back(AddVertex(w, 0, {std::cos(a), std::sin(a), 0}));
    }
    std::vector<EntityId> edges;
    // The modulo closes the ring: the last edge runs from vertex 11 back to vertex 0.
    for (int i = 0; i < kSides; ++i) edges.push_back(AddEdge(w, 0, ring[i], ring[(i + 1) % kSides]));
    detail::ArcCurveData data;
    data.edges = edges;
    data.radius = 1.0;
    data.normal = {0, 0, 1};
    data.x_axis = {1, 0, 0};
    data.end_angle = 2.0 * std::numbers::pi;
    data.full_circle = true;
    arc = w.CreateEntity(EntityKind::ArcCurve, data);
    w.SetMember(0, ContextList::Curves, arc, true);
    // The link goes both ways: the arc lists its edges, and each edge names the arc as its curve.
    for (EntityId e : edges) w.Modify(e).As<detail::EdgeData>().SetCurve(arc);
    // Starts on the ring at (1,0,0) but has no curve and no face, so it must add nothing to the
    // arcs found.
    stray = AddEdge(w, 0, ring[0], AddVertex(w, 0, {5, 0, 0}));
  });
  (void)state.EdgesAtVertex(0, ring.front());
  (void)state.EdgeUsesOfEdge(0, stray);
  detail::SortedIds all = state.contexts[0].vertices.ToVector();
  detail::SortUniqueIds(all);
  // Moving ring[3] alone touches two edges that name the same arc, and moving everything touches
  // all twelve; in both cases the arc has to be listed once.
  for (const detail::SortedIds& moved : {all, detail::SortedIds{ring[3]}}) {
    SCOPED_TRACE(::testing::Message() << moved.size() << " vertices");
    detail::TouchedGeometry touched = detail::GatherTouched(state, 0, moved);
    const auto arcs = detail::ArcsOfMovedEdges(state, touched);
    ASSERT_TRUE(arcs.has_value());
    EXPECT_EQ(*arcs, detail::SortedIds{arc});
    // Without the gathered ends the function has only the edge records to go by, and the answer
    // must not change.
    touched.ends.clear();
    EXPECT_EQ(detail::ArcsOfMovedEdges(state, touched), arcs);
  }
  // The stray edge made a point, with its ends as gathered.
  const detail::TouchedGeometry touched = detail::GatherTouched(state, 0, all);
  Edit(model, [&](MutationWriter& w) {
    const EntityId far = w.Record(stray).As<detail::EdgeData>().end;
    // This is exactly where ring[0] lies, as cos 0 = 1 and sin 0 = 0. The edge still has two
    // different vertices, so the collapse shows only in their positions. The touched geometry was
    // gathered before this change, so the positions must be read from the state as it now stands.
    w.Modify(far).As<detail::VertexData>().position = {1, 0, 0};
  });
  EXPECT_EQ(detail::ArcsOfMovedEdges(state, touched),
            std::unexpected(ModelError(ModelError::kGeometry, "move would collapse an edge")));
}

}  // namespace
}  // namespace model::testing
