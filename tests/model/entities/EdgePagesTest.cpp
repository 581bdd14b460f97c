// A context's edges read a page at a time against its whole edge list: every page size and
// start, after erasures that leave removed slots behind, after the undo and the redo, and
// nothing for a context out of range or a model gone.
#include "model/EdgePages.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/support/BuilderSupport.h"

namespace model::testing {
namespace {

std::vector<EntityId> IdsOf(const std::vector<Edge>& edges) {
  std::vector<EntityId> ids;
  for (const Edge& edge : edges) ids.push_back(edge.Id());
  return ids;
}

// A row of `count` separate edges, two vertices each.
Model EdgeRow(int count) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  for (int i = 0; i < count; ++i) {
    builder.AddEdge(root, builder.AddVertex(root, {double(i), 0, 0}), builder.AddVertex(root, {double(i), 1, 0}),
                    std::nullopt, {});
  }
  auto built = builder.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

// Pages of every size from every start id, read on from one past the last edge of each
// page, give the whole list; a page from a given id holds the listed edges from it on.
void ExpectPagesGiveTheWholeList(const Entities& context) {
  const std::vector<EntityId> whole = IdsOf(context.Edges());
  for (const std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{64}, whole.size() + 1}) {
    SCOPED_TRACE(size);
    std::vector<EntityId> read;
    for (EntityId from(0);;) {
      const std::vector<Edge> page = EdgesFrom(context, from, size);
      ASSERT_LE(page.size(), size);
      for (const Edge& edge : page) read.push_back(edge.Id());
      if (page.size() < size) break;
      from = EntityId(page.back().Id().GetValue() + 1);
    }
    EXPECT_EQ(read, whole);
  }
  for (std::size_t at = 0; at < whole.size(); at += 7) {
    const std::vector<EntityId> page = IdsOf(EdgesFrom(context, whole[at], 5));
    const std::vector<EntityId> expected(whole.begin() + static_cast<std::ptrdiff_t>(at),
                                         whole.begin() + static_cast<std::ptrdiff_t>(std::min(at + 5, whole.size())));
    EXPECT_EQ(page, expected);
  }
  EXPECT_TRUE(EdgesFrom(context, EntityId(0), 0).empty());
}

TEST(EdgePages, PagesEqualTheWholeListAcrossErasureUndoAndRedo) {
  Model model = EdgeRow(300);
  Entities root = model.RootContext();
  ExpectPagesGiveTheWholeList(root);
  const std::vector<Edge> edges = root.Edges();
  {
    auto op = model.BeginOperation("erase");
    ASSERT_TRUE(op.has_value());
    std::vector<Edge> erased;
    for (std::size_t i = 0; i < edges.size(); i += 3) erased.push_back(edges[i]);
    erased.push_back(edges.back());
    ASSERT_TRUE(root.EraseEdges(*op, erased).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  ASSERT_LT(root.Edges().size(), edges.size());
  {
    SCOPED_TRACE("erased");
    ExpectPagesGiveTheWholeList(root);
    // A page from an erased edge's id starts at the next edge still listed.
    EXPECT_EQ(EdgesFrom(root, edges[3].Id(), 1).front().Id(), edges[4].Id());
  }
  ASSERT_TRUE(model.Undo().has_value());
  {
    SCOPED_TRACE("undone");
    EXPECT_EQ(IdsOf(root.Edges()), IdsOf(edges));
    ExpectPagesGiveTheWholeList(root);
  }
  ASSERT_TRUE(model.Redo().has_value());
  {
    SCOPED_TRACE("redone");
    ExpectPagesGiveTheWholeList(root);
  }
}

TEST(EdgePages, NothingForAContextOutOfRangeOrAModelGone) {
  const Model model = EdgeRow(3);
  EXPECT_EQ(EdgesFrom(model.RootContext(), EntityId(0), 10).size(), 3u);
  EXPECT_TRUE(EdgesFrom(Entities(model.RootContext().State(), 2), EntityId(0), 10).empty());
  EXPECT_TRUE(EdgesFrom(Entities(), EntityId(0), 10).empty());
  std::optional<Entities> orphan;
  {
    const Model gone = EdgeRow(3);
    orphan = gone.RootContext();
  }
  EXPECT_TRUE(EdgesFrom(*orphan, EntityId(0), 10).empty());
}

}  // namespace
}  // namespace model::testing
