// The picked set: ids and kinds with their models held once, ordered by id from ascending
// runs, handing out handles equal to the ones put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/PickedElements.h"

namespace viewport {
namespace {

using Elements = std::vector<model::DrawingElement>;

// A model with `count` separate edges, their handles in id order.
struct EdgeModel {
  model::Model model;
  Elements edges;

  static EdgeModel Make(int count) {
    model::ModelBuilder builder = model::testing::MakeBuilder();
    const model::Entities root = builder.RootContext();
    Elements edges;
    for (int i = 0; i < count; ++i) {
      const double x = double(i);
      edges.push_back(builder.AddEdge(root, builder.AddVertex(root, {x, 0, 0}), builder.AddVertex(root, {x, 1, 0}), std::nullopt, {}));
    }
    auto finished = builder.Finish();
    EXPECT_TRUE(finished.has_value());
    std::ranges::sort(edges, {}, [](const model::DrawingElement& e) { return e.Id().GetValue(); });
    return EdgeModel{std::move(*finished), std::move(edges)};
  }
};

PickedElements FromList(const Elements& elements) {
  PickedElements picked;
  for (const model::DrawingElement& element : elements) picked.Append(element);
  return picked;
}

TEST(PickedElementsTest, SortingByIdMergesTheAscendingRunsItIsGiven) {
  const EdgeModel m = EdgeModel::Make(200);
  // `runs` ascending runs: the elements dealt out round robin, one run after the other.
  for (const std::size_t runs : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64},
                                 std::size_t{65}, std::size_t{200}}) {
    SCOPED_TRACE(runs);
    Elements dealt;
    for (std::size_t run = 0; run < runs; ++run) {
      for (std::size_t i = run; i < m.edges.size(); i += runs) dealt.push_back(m.edges[i]);
    }
    PickedElements picked = FromList(dealt);
    ASSERT_EQ(picked.size(), m.edges.size());
    picked.SortById();
    EXPECT_EQ(picked.Elements(), m.edges);
    EXPECT_TRUE(picked == m.edges);
  }
}

TEST(PickedElementsTest, HandlesKeepTheirModelAndKind) {
  const EdgeModel a = EdgeModel::Make(3);
  const EdgeModel b = EdgeModel::Make(3);
  // Same ids in both models: only the model tells them apart.
  ASSERT_EQ(a.edges[1].Id(), b.edges[1].Id());
  const Elements mixed{a.edges[0], b.edges[1], a.edges[1], b.edges[2], a.edges[2]};
  const PickedElements picked = FromList(mixed);
  ASSERT_EQ(picked.size(), mixed.size());
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(picked[i] == mixed[i]);
    EXPECT_EQ(picked[i].Kind(), model::EntityKind::Edge);
    EXPECT_EQ(picked.IdAt(i), mixed[i].Id());
  }
  EXPECT_FALSE(picked[1] == a.edges[1]);
  Elements visited;
  for (const model::DrawingElement& element : picked) visited.push_back(element);
  EXPECT_EQ(visited, mixed);

  PickedElements sorted = FromList(mixed);
  sorted.SortById();
  // Equal ids keep the order they came in.
  EXPECT_EQ(sorted.Elements(), (Elements{a.edges[0], b.edges[1], a.edges[1], b.edges[2], a.edges[2]}));
}

TEST(PickedElementsTest, EqualityComparesModelsIdsAndOrder) {
  const EdgeModel a = EdgeModel::Make(3);
  const EdgeModel b = EdgeModel::Make(3);
  EXPECT_TRUE(FromList(a.edges) == FromList(a.edges));
  EXPECT_TRUE(FromList({}) == FromList({}));
  EXPECT_TRUE(FromList({}) == Elements{});
  EXPECT_FALSE(FromList(a.edges) == FromList(b.edges));
  EXPECT_FALSE(FromList(a.edges) == b.edges);
  EXPECT_FALSE(FromList(a.edges) == FromList({a.edges[0], a.edges[2], a.edges[1]}));
  EXPECT_FALSE(FromList(a.edges) == FromList({a.edges[0], a.edges[1]}));
  EXPECT_FALSE(FromList(a.edges) == (Elements{a.edges[0], a.edges[1]}));
}

}  // namespace
}  // namespace viewport
