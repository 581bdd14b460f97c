// The edges and faces touched by moved vertices: looked up through the indexes for a few
// vertices and found by a pass over the lists for many, both equal to a brute-force answer.
#include <gtest/gtest.h>

#include <algorithm>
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
  const auto moved = [&](EntityId id) { return std::ranges::binary_search(vertices, id); };
  for (EntityId id : state.contexts[context].edges) {
    if (state.RecordAt(id).IsDeleted()) continue;
    const auto& edge = std::get<detail::EdgeData>(state.RecordAt(id).payload);
    if (moved(edge.start) || moved(edge.end)) touched.edges.push_back(id);
  }
  std::ranges::sort(touched.edges);
  for (EntityId id : state.contexts[context].edge_uses) {
    if (state.RecordAt(id).IsDeleted()) continue;
    const auto& use = std::get<detail::EdgeUseData>(state.RecordAt(id).payload);
    if (std::ranges::binary_search(touched.edges, use.edge)) touched.faces.push_back(use.face);
  }
  detail::SortIds(touched.faces);
  return touched;
}

TEST(MovedVerticesTest, TouchedGeometryEqualsABruteForceAnswerForFewAndManyVertices) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    Model model = Model::CreateEmpty();
    ModelState& state = *model.State();
    constexpr int kSide = 12;
    std::vector<EntityId> grid;
    Edit(model, [&](MutationWriter& w) {
      for (int y = 0; y <= kSide; ++y) {
        for (int x = 0; x <= kSide; ++x) grid.push_back(AddVertex(w, 0, {double(x), double(y), 0}));
      }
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
          if (random() % 3 == 0) continue;
          detail::FaceLoopSpec loop;
          loop.edges = {across[y * kSide + x], up[y * (kSide + 1) + x + 1], across[(y + 1) * kSide + x],
                        up[y * (kSide + 1) + x]};
          loop.reversed = {false, false, true, true};
          w.CreateFace(0, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
        }
      }
    });
    // Some faces go again.
    Edit(model, [&](MutationWriter& w) {
      const std::vector<EntityId> faces = state.contexts[0].faces.ToVector();
      for (EntityId face : faces) {
        if (random() % 5 == 0) w.DeleteFace(face);
      }
    });
    (void)state.EdgesAtVertex(0, grid.front());
    (void)state.EdgeUsesOfEdge(0, state.contexts[0].edges.front());

    for (std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{10}, grid.size() / 3, grid.size() / 2,
                              grid.size()}) {
      SCOPED_TRACE(::testing::Message() << count << " vertices");
      std::vector<EntityId> chosen = grid;
      std::shuffle(chosen.begin(), chosen.end(), random);
      chosen.resize(count);
      detail::SortIds(chosen);
      const detail::TouchedGeometry expected = BruteForceTouched(state, 0, chosen);
      const detail::TouchedGeometry touched = detail::GatherTouched(state, 0, chosen);
      EXPECT_EQ(touched.edges, expected.edges);
      EXPECT_EQ(touched.faces, expected.faces);
      EXPECT_FALSE(expected.edges.empty());
    }
  }
}

}  // namespace
}  // namespace model::testing
