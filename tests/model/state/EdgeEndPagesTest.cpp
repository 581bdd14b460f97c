// Edge lookups on a model just built, before the topology part of its index exists: the end
// pages answer them, through edits and an undo, as the built part and the lists do.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "model/ModelBuilder.h"
#include "model/support/IndexesSupport.h"
#include "model/src/state/ContextIndexes.h"

namespace model::testing {
namespace {

constexpr std::uint64_t kVertices = 3000;

// Root: vertices 0..2999 first, then edge i from vertex i to i + 1 (ids 3000 on, over several
// pages) and four edges from low vertices to high ones. A definition's context holds a
// triangle over vertices of its own.
struct Built {
  Model model;
  std::vector<EntityId> vertices;
  std::uint64_t definitionContext = 0;
};

Built BuildModel() {
  ModelBuilder builder(LengthUnit::Metres, 0, 0, 0, {});
  std::vector<Point> positions;
  for (std::uint64_t i = 0; i < kVertices; ++i) positions.push_back({double(i % 60), double(i / 60), 0});
  const EntityId first = builder.AddVertices(builder.RootContext(), positions);
  std::vector<EntityId> vertices;
  for (std::uint64_t i = 0; i < kVertices; ++i) vertices.push_back(EntityId(first.GetValue() + i));
  std::vector<EdgeInput> edges;
  for (std::uint64_t i = 0; i + 1 < kVertices; ++i) {
    edges.push_back({vertices[i], vertices[i + 1], std::nullopt, EdgeFlags{}});
  }
  for (std::uint64_t i : {3u, 700u, 1500u, 2100u}) {
    edges.push_back({vertices[kVertices - 1 - i], vertices[i], std::nullopt, EdgeFlags{}});
  }
  (void)builder.AddEdges(builder.RootContext(), edges);
  const ComponentDefinition definition = builder.AddDefinition("d", {});
  const EntityId corner = builder.AddVertices(definition.Entities(), std::vector<Point>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const EntityId a = corner, b(corner.GetValue() + 1), c(corner.GetValue() + 2);
  (void)builder.AddEdges(definition.Entities(), std::vector<EdgeInput>{{a, b, std::nullopt, EdgeFlags{}},
                                                                       {b, c, std::nullopt, EdgeFlags{}},
                                                                       {c, a, std::nullopt, EdgeFlags{}}});
  auto model = builder.Finish();
  EXPECT_TRUE(model.has_value());
  return {std::move(*model), std::move(vertices), 1};
}

// Edges at each vertex and between it and each neighbour, as the lookups give them.
struct Answers {
  std::vector<std::vector<EntityId>> at, between;
  friend bool operator==(const Answers&, const Answers&) = default;
};

Answers Ask(ModelState& s, std::uint64_t context, const std::vector<EntityId>& vertices) {
  Answers answers;
  for (EntityId v : vertices) {
    const std::vector<EntityId> at = ToVector(s.EdgesAtVertex(context, v));
    EXPECT_EQ(at, BruteEdgesAt(s, context, v)) << "vertex " << v.GetValue();
    answers.at.push_back(at);
    for (EntityId edge : at) {
      const auto& data = s.RecordAt(edge).As<detail::EdgeData>();
      const EntityId other = data.start == v ? data.end : data.start;
      const std::vector<EntityId> between = ToVector(s.EdgesBetween(context, other, v));
      EXPECT_EQ(between, BruteEdgesBetween(s, context, v, other)) << "edge " << edge.GetValue();
      answers.between.push_back(between);
    }
  }
  return answers;
}

TEST(EdgeEndPages, LookupsBeforeTheTopologyIsBuiltAnswerAsItDoesThroughEditsAndUndo) {
  Built built = BuildModel();
  ModelState& s = *built.model.State();
  const std::vector<EntityId>& v = built.vertices;
  detail::ContextIndex& index = s.context_indexes.At(0);
  ASSERT_TRUE(index.end_pages.valid);
  ASSERT_FALSE(index.edges_valid);
  // The long edges give the last page a range over nearly every vertex, so that each lookup
  // reads it: with the budget lifted the pages answer every lookup below.
  index.end_pages.budget = std::numeric_limits<std::uint64_t>::max();
  s.context_indexes.At(built.definitionContext).end_pages.budget = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t rebuilds = s.index_rebuild_count;

  // Vertices where a page of edge ids ends (edge i has id 3000 + i; ids 3072, 4096 and 5120
  // start pages), at the low and high ends of the long edges, first and last.
  const std::vector<EntityId> asked{v[0],    v[1],    v[3],    v[71],   v[72],   v[73],   v[1096],
                                    v[1097], v[2120], v[2121], v[699],  v[700],  v[2299], v[2996],
                                    v[2500], v[2501], v[5],    v[2990], v[2998], v[2999]};
  {
    SCOPED_TRACE("built");
    (void)Ask(s, 0, asked);
    const auto& definitionVertices = s.contexts[built.definitionContext].vertices;
    (void)Ask(s, built.definitionContext, definitionVertices.ToVector());
    // Vertices of the other context have no edges here, and the other way round.
    EXPECT_TRUE(s.EdgesAtVertex(0, definitionVertices.front()).empty());
    EXPECT_TRUE(s.EdgesAtVertex(built.definitionContext, v[1]).empty());
  }
  EXPECT_FALSE(index.edges_valid);
  EXPECT_EQ(s.index_rebuild_count, rebuilds);

  // A new edge far from its ends' pages, a second edge over one pair, an edge deleted, one
  // given an end its page never held, and a vertex moved.
  EntityId repointed = EntityId::Invalid();
  Edit(built.model, [&](MutationWriter& w) {
    (void)AddEdge(w, 0, v[5], v[2990]);
    (void)AddEdge(w, 0, v[73], v[72]);
    const std::vector<EntityId> atSeven = BruteEdgesAt(s, 0, v[7]);
    w.DeleteEntity(atSeven.front());
    repointed = BruteEdgesAt(s, 0, v[1]).front();
    w.Modify(repointed).As<detail::EdgeData>().end = v[2500];
    MoveVertex(w, v[9], {-4, -4, 1});
  });
  ASSERT_TRUE(s.contexts[0].edges.Contains(repointed));
  std::vector<EntityId> afterEdit = asked;
  afterEdit.insert(afterEdit.end(), {v[6], v[7], v[8], v[9], v[2]});
  Answers edited;
  {
    SCOPED_TRACE("edited");
    edited = Ask(s, 0, afterEdit);
  }
  ASSERT_TRUE(index.end_pages.valid) << "the edit built the topology part";
  EXPECT_FALSE(index.edges_valid);

  ASSERT_TRUE(built.model.Undo().has_value());
  Answers undone;
  {
    SCOPED_TRACE("undone");
    undone = Ask(s, 0, afterEdit);
  }
  EXPECT_FALSE(index.edges_valid);

  // The same lookups once the topology part is built give the same answers.
  (void)s.GetContextIndex(0);
  EXPECT_TRUE(index.edges_valid);
  EXPECT_FALSE(index.end_pages.valid);
  EXPECT_EQ(Ask(s, 0, afterEdit), undone);
  ASSERT_TRUE(built.model.Redo().has_value());
  EXPECT_EQ(Ask(s, 0, afterEdit), edited);
}

TEST(EdgeEndPages, ManyLookupsBuildTheTopologyOnceAndAnswerAlike) {
  Built built = BuildModel();
  ModelState& s = *built.model.State();
  const detail::ContextIndex& index = s.context_indexes.At(0);
  const std::uint64_t rebuilds = s.index_rebuild_count;
  // Every vertex asked twice over: more than the pages' budget.
  std::vector<EntityId> all = built.vertices;
  all.insert(all.end(), built.vertices.begin(), built.vertices.end());
  (void)Ask(s, 0, all);
  EXPECT_TRUE(index.edges_valid);
  EXPECT_FALSE(index.end_pages.valid);
  EXPECT_EQ(s.index_rebuild_count, rebuilds + 1);
}

TEST(EdgeEndPages, TooManyChangedEdgesDropThePages) {
  Built built = BuildModel();
  ModelState& s = *built.model.State();
  const detail::ContextIndex& index = s.context_indexes.At(0);
  const std::vector<EntityId> edges = s.contexts[0].edges.ToVector();
  for (std::size_t i = 0; i < detail::EdgeEndPages::kMostChanged; ++i) s.OnEdgeListChanged(0, edges[i % edges.size()]);
  ASSERT_TRUE(index.end_pages.valid);
  EXPECT_EQ(index.end_pages.changed.size(), detail::EdgeEndPages::kMostChanged);
  (void)Ask(s, 0, {built.vertices[1]});
  EXPECT_FALSE(index.edges_valid);
  s.OnEdgeListChanged(0, edges[0]);
  EXPECT_FALSE(index.end_pages.valid);
  const std::uint64_t rebuilds = s.index_rebuild_count;
  (void)Ask(s, 0, {built.vertices[1], built.vertices[2000]});
  EXPECT_TRUE(index.edges_valid);
  EXPECT_EQ(s.index_rebuild_count, rebuilds + 1);
}

}  // namespace
}  // namespace model::testing
