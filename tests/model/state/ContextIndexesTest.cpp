// Per-context topology indexes and the spatial grid: targeted cases, and random edit
// sequences whose every lookup must equal a brute-force scan of the context lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <set>

#include "model/support/IndexesSupport.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/ParallelFor.h"

namespace model::testing {
namespace {

using detail::CellRange;
using detail::SpatialGrid;

constexpr double kInf = std::numeric_limits<double>::infinity();

class IndexesTest : public ::testing::Test {
 protected:
  Model model = Model::CreateEmpty();
  ModelState& state = *model.State();
};

TEST_F(IndexesTest, SelfLoopAndReversedPairs) {
  EntityId a, b, loop, ab, ba;
  Edit(model, [&](MutationWriter& w) {
    a = AddVertex(w, 0, {0, 0, 0});
    b = AddVertex(w, 0, {1, 0, 0});
    loop = AddEdge(w, 0, a, a);
    ab = AddEdge(w, 0, a, b);
    ba = AddEdge(w, 0, b, a);
  });
  EXPECT_EQ(ToVector(state.EdgesAtVertex(0, a)), (std::vector<EntityId>{loop, ab, ba}));
  EXPECT_EQ(ToVector(state.EdgesAtVertex(0, b)), (std::vector<EntityId>{ab, ba}));
  EXPECT_EQ(ToVector(state.EdgesBetween(0, a, a)), (std::vector<EntityId>{loop}));
  EXPECT_EQ(ToVector(state.EdgesBetween(0, a, b)), (std::vector<EntityId>{ab, ba}));
  EXPECT_EQ(ToVector(state.EdgesBetween(0, b, a)), (std::vector<EntityId>{ab, ba}));
}

TEST_F(IndexesTest, IdsOfAnotherContextGiveNothing) {
  EntityId a, b, edge;
  std::uint64_t other = 0;
  Edit(model, [&](MutationWriter& w) {
    other = AddDefinition(w, "d").context;
    a = AddVertex(w, other, {0, 0, 0});
    b = AddVertex(w, other, {1, 1, 1});
    edge = AddEdge(w, other, a, b);
    AddFace(w, other, {edge});
  });
  EXPECT_EQ(state.EdgesAtVertex(other, a).size(), 1u);
  EXPECT_EQ(state.EdgeUsesOfEdge(other, edge).size(), 1u);
  EXPECT_TRUE(state.EdgesAtVertex(0, a).empty());
  EXPECT_TRUE(state.EdgesBetween(0, a, b).empty());
  EXPECT_TRUE(state.EdgeUsesOfEdge(0, edge).empty());
  EXPECT_TRUE(state.VerticesInBox(0, {{-5, -5, -5}, {5, 5, 5}}).empty());
  EXPECT_TRUE(state.EdgesInBox(0, {{-5, -5, -5}, {5, 5, 5}}).empty());
  // A context the model does not have answers nothing.
  EXPECT_TRUE(state.EdgesAtVertex(1000, a).empty());
  EXPECT_TRUE(state.ContextBoxOf(1000).IsEmpty());
}

TEST_F(IndexesTest, PendingChangesOverflowIntoARebuild) {
  constexpr std::size_t kEdges = 10;
  std::vector<EntityId> edges;
  Edit(model, [&](MutationWriter& w) {
    const EntityId a = AddVertex(w, 0, {0, 0, 0});
    const EntityId b = AddVertex(w, 0, {1, 0, 0});
    for (std::size_t i = 0; i < kEdges; ++i) edges.push_back(AddEdge(w, 0, a, b));
  });
  (void)state.EdgesAtVertex(0, edges[0]);
  const detail::ContextIndex& index = state.context_indexes.indexes[0];
  ASSERT_TRUE(index.edges_valid);
  ASSERT_EQ(index.edge_ends.size(), kEdges);
  const std::uint64_t generation = index.generation;
  for (std::size_t i = 0; i < kEdges + 65; ++i) state.OnEdgeListChanged(0, edges[i % kEdges]);
  EXPECT_TRUE(index.edges_valid);
  EXPECT_EQ(index.edges_pending.size(), kEdges + 65);
  state.OnEdgeListChanged(0, edges[0]);
  EXPECT_FALSE(index.edges_valid);
  EXPECT_TRUE(index.edges_pending.empty());
  EXPECT_EQ(index.generation, generation + kEdges + 66);
  const std::uint64_t rebuilds = state.index_rebuild_count;
  EXPECT_EQ(state.EdgesBetween(0, EntityId(0), EntityId(1)).size(), kEdges);
  EXPECT_EQ(state.index_rebuild_count, rebuilds + 1);
  EXPECT_TRUE(index.edges_valid);
  // Lookups never raise the generation.
  EXPECT_EQ(index.generation, generation + kEdges + 66);
}

// A model with a small grid of faces and every index and bound of context 0 built.
Model IndexedGrid() {
  Model model = Model::CreateEmpty();
  Edit(model, [&](MutationWriter& w) {
    std::vector<EntityId> corners;
    for (int y = 0; y <= 3; ++y) {
      for (int x = 0; x <= 3; ++x) corners.push_back(AddVertex(w, 0, {double(x), double(y), 0}));
    }
    const auto at = [&](int x, int y) { return corners[static_cast<std::size_t>(y * 4 + x)]; };
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) {
        AddFace(w, 0, {AddEdge(w, 0, at(x, y), at(x + 1, y)), AddEdge(w, 0, at(x + 1, y), at(x + 1, y + 1)),
                       AddEdge(w, 0, at(x + 1, y + 1), at(x, y + 1)), AddEdge(w, 0, at(x, y + 1), at(x, y))});
      }
    }
    const Definition d = AddDefinition(w, "d");
    for (int i = 0; i < 3; ++i) AddContainer(w, 0, d.id, {}, i == 1);
  });
  ModelState& state = *model.State();
  (void)state.EdgesAtVertex(0, state.contexts[0].vertices.front());
  (void)state.EdgeUsesOfEdge(0, state.contexts[0].edges.front());
  (void)state.VerticesInBox(0, Box::FromPoint({0, 0, 0}));
  (void)state.VerticesInsideEdges(0);
  model.UpdateDerived();
  return model;
}

// The hooks of a run of list changes at once leave the indexes and the change record as the
// hooks of its ids one by one do: the same pending ids, and the same invalidations at the
// bounds of what fits, for every list with hooks.
TEST(IndexHooks, ARunOfChangesAtOnceEqualsOneByOne) {
  const Model probe = IndexedGrid();
  const ModelState& built = *probe.State();
  const detail::ContextIndex& index = built.context_indexes.indexes[0];
  const detail::DrawingContextData& lists = built.contexts[0];
  const std::size_t geometry = lists.vertices.size() + lists.edges.size() + lists.edge_uses.size() +
                               lists.loops.size() + lists.faces.size() + lists.curves.size();
  ASSERT_TRUE(index.edges_valid && index.uses_valid && index.spatial_valid && index.inside_valid);
  ASSERT_FALSE(built.derived_changes[0].whole || built.derived_changes[0].containers_whole);
  // Where one-by-one notes stop fitting: each part's indexed size plus 65, twice the listed
  // sizes plus 65.
  std::vector<std::size_t> counts{1, 2};
  for (std::size_t bound : {index.edge_ends.size() + 65, index.use_edge.size() + 65,
                            index.grid.ItemCount() + 65, std::size_t(index.inside_built_size) + 65,
                            2 * geometry + 65, 2 * (lists.instances.size() + lists.groups.size()) + 65}) {
    for (std::size_t count : {bound - 1, bound, bound + 1}) counts.push_back(count);
  }
  for (ContextList list : {ContextList::Vertices, ContextList::Edges, ContextList::EdgeUses,
                           ContextList::Loops, ContextList::Faces, ContextList::Instances,
                           ContextList::Groups, ContextList::Elements}) {
    for (std::size_t count : counts) {
      for (std::size_t already : {std::size_t{0}, std::size_t{7}}) {
        SCOPED_TRACE(::testing::Message() << "list " << static_cast<int>(list) << ", " << count
                                          << " ids after " << already);
        Model one = IndexedGrid();
        Model run = IndexedGrid();
        ModelState& a = *one.State();
        ModelState& b = *run.State();
        const std::vector<EntityId> pool = a.GetList(0, list).ToVector();
        ASSERT_FALSE(pool.empty());
        std::vector<EntityId> ids;
        for (std::size_t i = 0; i < count; ++i) ids.push_back(pool[(i * 5) % pool.size()]);
        for (std::size_t i = 0; i < already; ++i) {
          a.OnMembershipChanged(0, list, pool[i % pool.size()]);
          b.OnMembershipChanged(0, list, pool[i % pool.size()]);
        }
        const std::uint64_t stampOne = a.context_indexes.indexes[0].edge_stamp;
        const std::uint64_t stampRun = b.context_indexes.indexes[0].edge_stamp;
        for (EntityId id : ids) a.OnMembershipChanged(0, list, id);
        b.OnMembershipsChanged(0, list, ids);
        const detail::ContextIndex& x = a.context_indexes.indexes[0];
        const detail::ContextIndex& y = b.context_indexes.indexes[0];
        EXPECT_EQ(x.generation, y.generation);
        EXPECT_EQ(x.edge_stamp != stampOne, y.edge_stamp != stampRun) << "a new stamp or none";
        EXPECT_EQ(x.edges_valid, y.edges_valid);
        EXPECT_EQ(x.edges_pending, y.edges_pending);
        EXPECT_EQ(x.uses_valid, y.uses_valid);
        EXPECT_EQ(x.uses_pending, y.uses_pending);
        EXPECT_EQ(x.spatial_valid, y.spatial_valid);
        EXPECT_EQ(x.spatial_pending, y.spatial_pending);
        EXPECT_EQ(x.inside_valid, y.inside_valid);
        EXPECT_EQ(x.inside_pending, y.inside_pending);
        const detail::DerivedContextChanges& p = a.derived_changes[0];
        const detail::DerivedContextChanges& q = b.derived_changes[0];
        EXPECT_EQ(p.whole, q.whole);
        EXPECT_EQ(p.ids, q.ids);
        EXPECT_EQ(p.containers_whole, q.containers_whole);
        EXPECT_EQ(p.container_ids, q.container_ids);
      }
    }
  }
}

TEST_F(IndexesTest, HooksBeyondTheEndGrowTheStore) {
  state.OnFaceListChanged(5);
  ASSERT_EQ(state.context_indexes.indexes.size(), 6u);
  for (std::uint64_t c = 0; c < 5; ++c) {
    const detail::ContextIndex& index = state.context_indexes.indexes[c];
    EXPECT_EQ(index.generation, 1u);
    EXPECT_FALSE(index.edges_valid || index.uses_valid || index.spatial_valid);
    EXPECT_EQ(index.grid.cell_size, 1.0);
    EXPECT_TRUE(index.grid.bounds.IsEmpty());
  }
  EXPECT_EQ(state.context_indexes.indexes[5].generation, 2u);
}

TEST_F(IndexesTest, MovingAVertexReboxesItAndItsEdges) {
  EntityId a, b, c, ab, bc;
  Edit(model, [&](MutationWriter& w) {
    a = AddVertex(w, 0, {0, 0, 0});
    b = AddVertex(w, 0, {1, 0, 0});
    c = AddVertex(w, 0, {2, 0, 0});
    ab = AddEdge(w, 0, a, b);
    bc = AddEdge(w, 0, b, c);
  });
  const Box far{{9, 9, 9}, {11, 11, 11}};
  EXPECT_TRUE(state.VerticesInBox(0, far).empty());
  Edit(model, [&](MutationWriter& w) { MoveVertex(w, b, {10, 10, 10}); });
  EXPECT_EQ(state.VerticesInBox(0, far), (std::vector<EntityId>{b}));
  EXPECT_EQ(state.EdgesInBox(0, far), (std::vector<EntityId>{ab, bc}));
  EXPECT_TRUE(state.VerticesInBox(0, {{0.5, -1, -1}, {1.5, 1, 1}}).empty());
}

TEST_F(IndexesTest, BoxesIncludeTheirBounds) {
  EntityId a, b, edge;
  Edit(model, [&](MutationWriter& w) {
    a = AddVertex(w, 0, {1, 1, 1});
    b = AddVertex(w, 0, {3, 1, 1});
    edge = AddEdge(w, 0, a, b);
  });
  EXPECT_EQ(state.VerticesInBox(0, {{1, 0, 0}, {2, 1, 1}}), (std::vector<EntityId>{a}));
  EXPECT_EQ(state.EdgesInBox(0, {{3, 1, 1}, {4, 2, 2}}), (std::vector<EntityId>{edge}));
  EXPECT_TRUE(state.EdgesInBox(0, {{std::nextafter(3.0, 4.0), 1, 1}, {4, 2, 2}}).empty());
  // Far more cells than items: answered by scanning, with the same exact result.
  const std::uint64_t scans = state.box_scan_count;
  EXPECT_EQ(state.VerticesInBox(0, {{-1e6, -1e6, -1e6}, {1e6, 1e6, 1e6}}), (std::vector<EntityId>{a, b}));
  EXPECT_EQ(state.box_scan_count, scans + 1);
}

TEST_F(IndexesTest, ContextBoxKeepsItsExtentUntilRebuilt) {
  EXPECT_TRUE(state.ContextBoxOf(0).IsEmpty());
  EXPECT_EQ(state.ContextBoxOf(0).min.x, kInf);
  EntityId far, edge;
  Edit(model, [&](MutationWriter& w) {
    const EntityId a = AddVertex(w, 0, {0, 0, 0});
    far = AddVertex(w, 0, {5, 6, 7});
    edge = AddEdge(w, 0, a, far);
  });
  EXPECT_EQ(state.ContextBoxOf(0), (Box{{0, 0, 0}, {5, 6, 7}}));
  Edit(model, [&](MutationWriter& w) {
    w.DeleteEntity(edge);
    w.DeleteEntity(far);
  });
  EXPECT_EQ(state.ContextBoxOf(0), (Box{{0, 0, 0}, {5, 6, 7}}));
  state.InvalidateContextIndex(0);
  EXPECT_EQ(state.ContextBoxOf(0), (Box{{0, 0, 0}, {0, 0, 0}}));
}

/// 3,000 edges 0.01 long on a 0.05 grid; returns the sum of their lengths.
double AddShortEdges(Model& model) {
  double sum = 0.0;
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < 3'000; ++i) {
      const Point p{0.05 * (i % 60), 0.05 * (i / 60), 0};
      const Point q{p.x + 0.01, p.y, 0};
      sum += cgmath::Distance(p, q);
      AddEdge(w, 0, AddVertex(w, 0, p), AddVertex(w, 0, q));
    }
  });
  return sum;
}

/// Round `round` of 100 edges each over some 6 × 6 cells of the short ones, far from them;
/// then a box over some of them and one over short ones answer as a scan does.
void AddLongEdgeRound(Model& model, int round) {
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < 100; ++i) {
      const Point p{10.0 + 0.1 * i, 10.0 + 0.1 * round, 0};
      AddEdge(w, 0, AddVertex(w, 0, p), AddVertex(w, 0, {p.x + 0.055, p.y + 0.055, 0}));
    }
  });
  const ModelState& state = *model.State();
  for (const Box& box : {Box{{10.2, 10.2, -1}, {10.5, 10.25, 1}}, Box{{-1, -1, -1}, {0.5, 0.5, 1}}}) {
    EXPECT_EQ(model.State()->EdgesInBox(0, box), BruteEdgesIn(state, 0, box));
    EXPECT_EQ(model.State()->VerticesInBox(0, box), BruteVerticesIn(state, 0, box));
  }
}

TEST_F(IndexesTest, EdgesGrownLongAgainstTheCellsSizeTheCellsAgain) {
  // Short edges size the cells; then, a few at a time (patched, not rebuilt for their number),
  // edges each over some 6 × 6 cells of them, far from the short ones.
  (void)AddShortEdges(model);
  const Box everywhere{{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}};
  (void)state.EdgesInBox(0, everywhere);
  const detail::ContextIndex& index = state.context_indexes.indexes[0];
  ASSERT_NEAR(index.grid.cell_size, 0.01, 1e-12);
  const std::uint64_t rebuilds = state.index_rebuild_count;
  for (int round = 0; round < 10; ++round) AddLongEdgeRound(model, round);
  EXPECT_GT(state.index_rebuild_count, rebuilds);
  EXPECT_GT(index.grid.cell_size, 0.011);
  EXPECT_EQ(state.EdgesInBox(0, everywhere), BruteEdgesIn(state, 0, everywhere));
}

TEST(IndexesFineLevels, LongEdgesSizeTheCellsAgainOnlyWhenEveryQueryWouldGatherThem) {
  // Many short edges beside a few long ones: the long ones size the cells, and the short ones
  // give the grid fine levels. Then, a round at a time (patched, not rebuilt for their
  // number), edges of hundreds of cells: the fine index's coarse levels hold them, so the
  // grid stays as built. Edges too long for every coarse level are in every answer, and size
  // the cells again. Either way each answer is a scan's.
  struct Case {
    double length;
    bool rebuilt;
  };
  for (const Case& c : {Case{200.0, false}, Case{1e17, true}}) {
    SCOPED_TRACE(::testing::Message() << "long edges " << c.length);
    Model model = Model::CreateEmpty();
    ModelState& state = *model.State();
    Edit(model, [&](MutationWriter& w) {
      for (int i = 0; i < 600; ++i) {
        const Point p{0.05 * (i % 30), 0.05 * (i / 30), 0};
        AddEdge(w, 0, AddVertex(w, 0, p), AddVertex(w, 0, {p.x + 0.001, p.y, 0}));
      }
      for (int i = 0; i < 60; ++i) {
        const Point p{5.0 * i, 50.0, 0};
        AddEdge(w, 0, AddVertex(w, 0, p), AddVertex(w, 0, {p.x + 10.0, p.y, 0}));
      }
    });
    const Box everywhere{{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}};
    (void)state.EdgesInBox(0, everywhere);
    const detail::ContextIndex& index = state.context_indexes.indexes[0];
    ASSERT_GT(index.grid.FineLevels(), 0);
    const double cell = index.grid.cell_size;
    const std::uint64_t rebuilds = state.index_rebuild_count;
    for (int round = 0; round < 4; ++round) {
      Edit(model, [&](MutationWriter& w) {
        for (int i = 0; i < 40; ++i) {
          const Point p{-30.0 + 0.5 * i, -20.0 - 3.0 * round, 0.25 * i};
          AddEdge(w, 0, AddVertex(w, 0, p), AddVertex(w, 0, {p.x + c.length, p.y, p.z}));
        }
      });
      const Box boxes[] = {everywhere,
                           {{0.1, 0.1, -1}, {0.2, 0.12, 1}},        // a few short edges
                           {{0.1004, 0.1, 0}, {0.1006, 0.1, 0}},     // inside one short edge
                           {{50, -30, -1}, {60, -19, 20}},           // across the long ones
                           {{100, -20.01, 0}, {100.01, -19.99, 0}},  // on one long edge
                           {{40, 49, -1}, {46, 51, 1}}};             // the first long ones
      for (const Box& box : boxes) {
        EXPECT_EQ(state.EdgesInBox(0, box), BruteEdgesIn(state, 0, box));
        EXPECT_EQ(state.VerticesInBox(0, box), BruteVerticesIn(state, 0, box));
      }
    }
    EXPECT_EQ(state.index_rebuild_count > rebuilds, c.rebuilt);
    if (!c.rebuilt) EXPECT_EQ(index.grid.cell_size, cell);
  }
}

TEST(IndexesExpected, EdgesToComeSizeTheCellsOfAGridAboutToBeRebuilt) {
  // Short edges, then edges some 8 times as long, a hundred at a time. Readied for the long
  // ones, a grid that was to be rebuilt takes cells of the mean length of all of them and
  // keeps them as they come; a grid up to date, or a length that cannot be summed, leaves
  // the cells to the live edges, which the long ones outgrow.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double longLength = std::hypot(0.055, 0.055);
  struct Case {
    const char* name;
    bool invalidate;
    double expectedLength;
    bool sized;
  };
  const Case cases[] = {
      {"sized for the edges to come", true, 1'000 * longLength, true},
      {"a length that is not a number", true, kNaN, false},
      {"an infinite length", true, kInf, false},
      {"a grid up to date", false, 1'000 * longLength, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model = Model::CreateEmpty();
    ModelState& state = *model.State();
    const double shortSum = AddShortEdges(model);
    const Box everywhere{{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}};
    (void)state.EdgesInBox(0, everywhere);
    if (c.invalidate) state.InvalidateContextIndex(0);
    state.PrepareIndexesFor(0, {1'000, 2'000, c.expectedLength});
    const detail::ContextIndex& index = state.context_indexes.indexes[0];
    ASSERT_TRUE(index.spatial_valid);
    ASSERT_TRUE(index.edges_valid);
    const double cell = c.sized ? (shortSum + c.expectedLength) / 4'000.0 : shortSum / 3'000.0;
    EXPECT_NEAR(index.grid.cell_size, cell, 1e-12);
    EXPECT_EQ(index.grid.items_at_build, 9'000u);
    for (int round = 0; round < 10; ++round) {
      AddLongEdgeRound(model, round);
      ASSERT_EQ(ToVector(state.EdgesAtVertex(0, state.contexts[0].vertices.ToVector().back())).size(), 1u);
    }
    EXPECT_EQ(state.EdgesInBox(0, everywhere), BruteEdgesIn(state, 0, everywhere));
    // Outgrown cells are sized again: a build over every item since.
    EXPECT_EQ(index.grid.items_at_build == 9'000u, c.sized);
  }
}

TEST_F(IndexesTest, InstancesOfDefinitionSpanEveryContext) {
  Definition d, e;
  EntityId i1, g1, i2, i3;
  Edit(model, [&](MutationWriter& w) {
    d = AddDefinition(w, "d");
    e = AddDefinition(w, "e");
    i1 = AddContainer(w, 0, d.id, {});
    g1 = AddContainer(w, 0, d.id, {}, true);
    i2 = AddContainer(w, e.context, d.id, {});
    i3 = AddContainer(w, 0, e.id, {});
  });
  EXPECT_EQ(ToVector(state.InstancesOfDefinition(d.id)), (std::vector<EntityId>{i1, g1, i2}));
  EXPECT_EQ(ToVector(state.InstancesOfDefinition(e.id)), (std::vector<EntityId>{i3}));
  EXPECT_TRUE(state.InstancesOfDefinition(i1).empty());
  const std::uint64_t rebuilds = state.instance_map_rebuild_count;
  (void)state.InstancesOfDefinition(d.id);
  EXPECT_EQ(state.instance_map_rebuild_count, rebuilds);
  EntityId i4;
  Edit(model, [&](MutationWriter& w) {
    w.DeleteEntity(g1);
    i4 = AddContainer(w, e.context, d.id, {});
  });
  EXPECT_EQ(ToVector(state.InstancesOfDefinition(d.id)), (std::vector<EntityId>{i1, i2, i4}));
  EXPECT_EQ(state.instance_map_rebuild_count, rebuilds + 1);
}

// --- The grid on its own ---------------------------------------------------------------------

TEST(SpatialGrid, CellRangesAreClampedForHugeAndNonFiniteCoordinates) {
  constexpr std::int64_t kLimit = SpatialGrid::kCellLimit;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Box box;
    double cellSize;
    CellRange expected;
  };
  const Case cases[] = {
      {"plain", {{-1.5, 0, 2}, {0.5, 0.99, 2}}, 1.0, {{-2, 0, 2}, {0, 0, 2}}},
      {"huge finite", {{-1e308, 0, 0}, {1e308, 0, 0}}, 1e-3, {{-kLimit, 0, 0}, {kLimit, 0, 0}}},
      {"infinite", {{-kInf, 0, 0}, {kInf, 0, 0}}, 1.0, {{-kLimit, 0, 0}, {kLimit, 0, 0}}},
      {"just inside the limit", {{-0x1p60, 0, 0}, {0x1p60, 0, 0}}, 1.0, {{-(kLimit / 2), 0, 0}, {kLimit / 2, 0, 0}}},
      {"NaN covers everything", {{nan, 0, 0}, {nan, 0, 0}}, 1.0, {{-kLimit, 0, 0}, {kLimit, 0, 0}}},
      {"empty box", Box{}, 1.0, {{kLimit, kLimit, kLimit}, {-kLimit, -kLimit, -kLimit}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SpatialGrid::RangeOf(c.box, c.cellSize), c.expected);
  }
  EXPECT_TRUE(SpatialGrid::IsOversized(SpatialGrid::RangeOf(cases[1].box, 1e-3)));
  EXPECT_FALSE(SpatialGrid::IsOversized(SpatialGrid::RangeOf(cases[5].box, 1.0)));
  // 64 cells are not oversized; 65 are, whichever axis holds them.
  EXPECT_FALSE(SpatialGrid::IsOversized({{0, 0, 0}, {3, 3, 3}}));
  EXPECT_TRUE(SpatialGrid::IsOversized({{0, 0, 0}, {64, 0, 0}}));
  EXPECT_TRUE(SpatialGrid::IsOversized({{0, 0, 0}, {0, 0, 64}}));
  EXPECT_TRUE(SpatialGrid::IsOversized({{0, 0, 0}, {1, kLimit, 0}}));
}

TEST(SpatialGrid, InsertRemoveAndQuery) {
  SpatialGrid grid;
  grid.Insert(EntityId(1), {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}});
  grid.Insert(EntityId(2), {{0.5, 0.5, 0.5}, {1.5, 0.5, 0.5}});   // two cells
  grid.Insert(EntityId(3), {{-100, 0, 0}, {100, 0, 0}});           // oversized
  grid.Insert(EntityId(4), {{1e308, 1e308, 1e308}, {1e308, 1e308, 1e308}});
  EXPECT_EQ(grid.oversized, (std::vector<EntityId>{EntityId(3)}));
  EXPECT_EQ(grid.CellCount(), 3u);
  auto query = grid.Query({{1.2, 0, 0}, {1.3, 1, 1}});
  ASSERT_TRUE(query.handled);
  EXPECT_EQ(query.candidates, (std::vector<EntityId>{EntityId(2), EntityId(3)}));
  query = grid.Query({{1e308, 1e308, 1e308}, {1e308, 1e308, 1e308}});
  ASSERT_TRUE(query.handled);
  EXPECT_EQ(query.candidates, (std::vector<EntityId>{EntityId(3), EntityId(4)}));
  EXPECT_FALSE(grid.Query({{-1e300, 0, 0}, {1e300, 0, 0}}).handled);

  grid.Remove(EntityId(2));
  grid.Remove(EntityId(3));
  grid.Remove(EntityId(42));
  EXPECT_TRUE(grid.oversized.empty());
  EXPECT_EQ(grid.CellCount(), 2u);
  EXPECT_EQ(grid.Query({{0, 0, 0}, {2, 1, 1}}).candidates, (std::vector<EntityId>{EntityId(1)}));
  // Removal leaves the bounds as they were.
  EXPECT_EQ(grid.bounds.min.x, -100);
}

// A grid built from many items at once (on threads) against the same items inserted one by
// one: boxes over up to four cells on each axis, points, oversized and empty boxes, then the
// same removals and insertions on both.
TEST(SpatialGrid, BuildEqualsInsertingOneByOne) {
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> at(-40.0, 40.0);
  std::uniform_real_distribution<double> extent(0.0, 2.5);
  std::vector<SpatialGrid::Item> items;
  for (std::uint64_t i = 0; i < 2 * detail::kParallelMinItems; ++i) {
    const cgmath::Point3<double> low{at(rng), at(rng), at(rng) / 8.0};
    Box box{low, low + cgmath::Vector3<double>{extent(rng), extent(rng), extent(rng)}};
    if (i % 97 == 0) box = Box{low, low + cgmath::Vector3<double>{60.0, 0.1, 0.1}};  // oversized
    if (i % 89 == 0) box = Box::FromPoint(low);
    if (i % 501 == 0) box = Box{};
    items.push_back({EntityId(3 * i + 7), box});
  }
  SpatialGrid built;
  SpatialGrid inserted;
  built.cell_size = inserted.cell_size = 0.75;
  built.Build(items);
  inserted.InsertMany(items);
  const auto checkEqual = [&](const char* stage) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(built.ItemCount(), inserted.ItemCount());
    EXPECT_EQ(built.CellCount(), inserted.CellCount());
    EXPECT_EQ(built.oversized, inserted.oversized);
    EXPECT_EQ(built.bounds.min, inserted.bounds.min);
    EXPECT_EQ(built.bounds.max, inserted.bounds.max);
    std::mt19937_64 boxes(5);
    // Small boxes probe cells; a few large ones (up to about as many cells as items) make the
    // query read whole tables, or give up.
    for (int q = 0; q < 1'000; ++q) {
      const cgmath::Point3<double> low{at(boxes), at(boxes), -6.0};
      const Box box = q % 50 == 0 ? Box{low, low + cgmath::Vector3<double>{40.0 + q % 41, 40.0 + q % 41, 12.0}}
                                  : Box{low, low + cgmath::Vector3<double>{extent(boxes), extent(boxes), 12.0}};
      const SpatialGrid::QueryResult got = built.Query(box);
      const SpatialGrid::QueryResult want = inserted.Query(box);
      ASSERT_EQ(got.handled, want.handled) << "query " << q;
      ASSERT_EQ(got.candidates, want.candidates) << "query " << q;
    }
  };
  checkEqual("built");
  std::vector<EntityId> removed;
  std::vector<SpatialGrid::Item> moved;
  for (std::size_t i = 0; i < items.size(); i += 7) removed.push_back(items[i].id);
  for (std::size_t i = 3; i < items.size(); i += 11) moved.push_back({items[i].id, Box::FromPoint({at(rng), 0, 0})});
  EXPECT_EQ(built.RemoveMany(removed), inserted.RemoveMany(removed));
  built.InsertMany(moved);
  inserted.InsertMany(moved);
  checkEqual("edited");
}

TEST_F(IndexesTest, HugeCoordinatesAreIndexedAndFound) {
  EntityId tiny, huge, negative, edge;
  Edit(model, [&](MutationWriter& w) {
    tiny = AddVertex(w, 0, {0, 0, 0});
    const EntityId near = AddVertex(w, 0, {1e-300, 0, 0});
    huge = AddVertex(w, 0, {1e308, 1e308, -1e308});
    negative = AddVertex(w, 0, {-1e308, 0, 0});
    AddEdge(w, 0, tiny, near);
    edge = AddEdge(w, 0, huge, negative);
  });
  EXPECT_EQ(state.VerticesInBox(0, {{1e307, 1e307, -kInf}, {kInf, kInf, 0}}), (std::vector<EntityId>{huge}));
  EXPECT_EQ(state.EdgesInBox(0, {{-1, -1, -1}, {1, 1, 1}}).back(), edge);
  EXPECT_EQ(state.VerticesInBox(0, {{-1e-301, -1, -1}, {1e-301, 1, 1}}), (std::vector<EntityId>{tiny}));
}

// --- Random edits against brute force --------------------------------------------------------

void CheckIndexesAgainstBruteForce(ModelState& s, std::mt19937_64& rng) {
  std::vector<EntityId> allVertices, allEdges;
  for (const auto& context : s.contexts) {
    allVertices.insert(allVertices.end(), context.vertices.begin(), context.vertices.end());
    allEdges.insert(allEdges.end(), context.edges.begin(), context.edges.end());
  }
  auto pick = [&](const std::vector<EntityId>& ids) {
    return ids.empty() ? EntityId(0) : ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)];
  };
  std::uniform_real_distribution<double> coordinate(-12, 12);
  for (std::uint64_t c = 0; c < s.contexts.size(); ++c) {
    SCOPED_TRACE(::testing::Message() << "context " << c);
    for (EntityId v : allVertices) EXPECT_EQ(ToVector(s.EdgesAtVertex(c, v)), BruteEdgesAt(s, c, v));
    for (int i = 0; i < 10; ++i) {
      const EntityId a = pick(allVertices), b = pick(allVertices);
      EXPECT_EQ(ToVector(s.EdgesBetween(c, a, b)), BruteEdgesBetween(s, c, a, b));
    }
    for (EntityId e : allEdges) EXPECT_EQ(ToVector(s.EdgeUsesOfEdge(c, e)), BruteUsesOf(s, c, e));
    std::vector<Box> boxes{{{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}}, Box{}};
    for (int i = 0; i < 4; ++i) {
      Box box;
      box.Extend(Point{coordinate(rng), coordinate(rng), coordinate(rng)});
      box.Extend(Point{coordinate(rng), coordinate(rng), coordinate(rng)});
      boxes.push_back(box);
    }
    if (!s.contexts[c].vertices.empty()) boxes.push_back(Box::FromPoint(PositionOf(s, pick(s.contexts[c].vertices.ToVector()))));
    for (const Box& box : boxes) {
      EXPECT_EQ(s.VerticesInBox(c, box), BruteVerticesIn(s, c, box));
      EXPECT_EQ(s.EdgesInBox(c, box), BruteEdgesIn(s, c, box));
    }
    const Box contextBox = s.ContextBoxOf(c);
    for (EntityId v : s.contexts[c].vertices) EXPECT_TRUE(contextBox.Contains(PositionOf(s, v)));
  }
}

TEST(IndexesRandom, LookupsEqualBruteForceAfterEveryStep) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    RandomEdits edits(seed);
    std::mt19937_64 rng(seed * 77);
    for (int step = 0; step < 250; ++step) {
      SCOPED_TRACE(step);
      edits.Step();
      CheckIndexesAgainstBruteForce(edits.State(), rng);
      for (const Definition& d : edits.Definitions()) {
        EXPECT_EQ(ToVector(edits.State().InstancesOfDefinition(d.id)), BruteInstancesOf(edits.State(), d.id));
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Lookups only now and then, so that many changes pile up between them (patches and
// overflow rebuilds), and lookups of one part while others have pending ids.
TEST(IndexesRandom, SparseLookupsEqualBruteForce) {
  RandomEdits edits(9);
  std::mt19937_64 rng(10);
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    edits.Step();
    if (step % 13 == 0) CheckIndexesAgainstBruteForce(edits.State(), rng);
    if (step % 7 == 0) {
      ModelState& s = edits.State();
      const Box box{{-5, -5, -5}, {5, 5, 5}};
      EXPECT_EQ(s.EdgesInBox(0, box), BruteEdgesIn(s, 0, box));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// --- Whole builds of a large context ----------------------------------------------------------

// Rebuilds every part of context 0 and compares it with answers taken from the lists: the
// ends and uses of each live edge, the items and the cell size of the grid (the mean edge
// length summed in list order, as a build one record at a time sums it).
void CheckFreshBuildAgainstLists(ModelState& s) {
  detail::ContextIndex& index = s.context_indexes.At(0);
  index.Invalidate();
  const auto& data = s.contexts[0];
  std::map<EntityId, std::vector<EntityId>> at, uses;
  std::map<std::pair<EntityId, EntityId>, std::vector<EntityId>> between;
  std::size_t liveEdges = 0, liveVertices = 0, liveUses = 0;
  double lengthSum = 0.0;
  for (EntityId e : data.edges) {
    if (!Live(s, e)) continue;
    ++liveEdges;
    const auto& d = s.RecordAt(e).As<detail::EdgeData>();
    at[d.start].push_back(e);
    if (d.end != d.start) at[d.end].push_back(e);
    between[{std::min(d.start, d.end), std::max(d.start, d.end)}].push_back(e);
    lengthSum += cgmath::Distance(PositionOf(s, d.start), PositionOf(s, d.end));
  }
  for (EntityId u : data.edge_uses) {
    if (!Live(s, u)) continue;
    ++liveUses;
    uses[s.RecordAt(u).As<detail::EdgeUseData>().edge].push_back(u);
  }
  for (EntityId v : data.vertices) liveVertices += Live(s, v) != nullptr;

  const std::uint64_t rebuilds = s.index_rebuild_count;
  for (EntityId v : data.vertices) {
    if (!Live(s, v)) continue;
    ASSERT_EQ(ToVector(s.EdgesAtVertex(0, v)), at[v]) << "vertex " << v.GetValue();
  }
  for (const auto& [pair, edges] : between) {
    ASSERT_EQ(ToVector(s.EdgesBetween(0, pair.second, pair.first)), edges) << "edge " << edges.front().GetValue();
  }
  for (EntityId e : data.edges) {
    if (!Live(s, e)) continue;
    ASSERT_EQ(ToVector(s.EdgeUsesOfEdge(0, e)), uses[e]) << "edge " << e.GetValue();
  }
  EXPECT_EQ(index.edge_ends.size(), liveEdges);
  EXPECT_EQ(index.use_edge.size(), liveUses);

  const Box everything{{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}};
  for (const Box& box : {everything, Box{{10, 10, -1}, {60, 40, 1}}, Box{{-1, -1, -1}, {3, 3, 3}}}) {
    EXPECT_EQ(s.VerticesInBox(0, box), BruteVerticesIn(s, 0, box));
    EXPECT_EQ(s.EdgesInBox(0, box), BruteEdgesIn(s, 0, box));
  }
  EXPECT_EQ(index.grid.ItemCount(), liveVertices + liveEdges);
  EXPECT_EQ(index.grid.cell_size, lengthSum / static_cast<double>(liveEdges));
  EXPECT_EQ(s.index_rebuild_count, rebuilds + 3);
}

// Above the size from which the bulk passes split their work over threads.
TEST(IndexesLarge, FreshBuildsEqualTheListsThroughEditsUndoAndRedo) {
  constexpr int kTriangles = 22'000;
  Model model = Model::CreateEmpty();
  ModelState& s = *model.State();
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> jitter(0.05, 0.95);
  std::vector<EntityId> faces, faceEdges, faceVertices;
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < kTriangles; ++i) {
      const double x = 2.0 * (i % 150), y = 2.0 * (i / 150);
      const EntityId a = AddVertex(w, 0, {x, y, 0});
      const EntityId b = AddVertex(w, 0, {x + 1.0 + jitter(rng), y, 0});
      const EntityId c = AddVertex(w, 0, {x + jitter(rng), y + 1.0 + jitter(rng), 0});
      const std::vector<EntityId> edges{AddEdge(w, 0, a, b), AddEdge(w, 0, b, c), AddEdge(w, 0, c, a)};
      faces.push_back(AddFace(w, 0, edges));
      faceEdges.insert(faceEdges.end(), edges.begin(), edges.end());
      faceVertices.insert(faceVertices.end(), {a, b, c});
    }
  });
  ASSERT_GE(s.contexts[0].edge_uses.size(), detail::kParallelMinItems);
  {
    SCOPED_TRACE("built");
    CheckFreshBuildAgainstLists(s);
  }
  // Every fifth triangle leaves with its edges and vertices; others get an edge more or move.
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < kTriangles; i += 5) {
      w.DeleteFace(faces[i]);
      for (int k = 0; k < 3; ++k) w.DeleteEntity(faceEdges[3 * i + k]);
      for (int k = 0; k < 3; ++k) w.DeleteEntity(faceVertices[3 * i + k]);
    }
    for (int i = 1; i < kTriangles; i += 7) {
      if (i % 5 != 0) AddEdge(w, 0, faceVertices[3 * i], faceVertices[3 * i + 1]);
    }
    for (int i = 2; i < kTriangles; i += 11) {
      if (i % 5 != 0) MoveVertex(w, faceVertices[3 * i + 2], {-3.0 * i, 1.5, 2.0});
    }
  });
  {
    SCOPED_TRACE("edited");
    CheckFreshBuildAgainstLists(s);
  }
  ASSERT_TRUE(model.Undo().has_value());
  {
    SCOPED_TRACE("undone");
    CheckFreshBuildAgainstLists(s);
  }
  ASSERT_TRUE(model.Redo().has_value());
  {
    SCOPED_TRACE("redone");
    CheckFreshBuildAgainstLists(s);
  }
}

// Every answer of context 0's indexes over every vertex and edge id the model has held.
struct LargeAnswers {
  std::vector<std::vector<EntityId>> edges_at, between, uses_of, in_box;
  /// The entries of each table: a removal that missed an entry shows here, if not in a lookup.
  std::vector<std::size_t> sizes;
};

LargeAnswers AskEverything(ModelState& s) {
  LargeAnswers a;
  for (std::uint64_t value = 0; value < s.EntityCount(); ++value) {
    const EntityId id(value);
    const EntityKind kind = s.RecordAt(id).Kind();
    if (kind == EntityKind::Vertex) a.edges_at.push_back(ToVector(s.EdgesAtVertex(0, id)));
    if (kind != EntityKind::Edge) continue;
    a.uses_of.push_back(ToVector(s.EdgeUsesOfEdge(0, id)));
    if (Live(s, id) == nullptr) continue;
    const auto& edge = s.RecordAt(id).As<detail::EdgeData>();
    a.between.push_back(ToVector(s.EdgesBetween(0, edge.start, edge.end)));
  }
  for (const Box& box : {Box{{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}}, Box{{10, 10, -1}, {60, 40, 1}},
                         Box{{-90, -90, -1}, {-10, 40, 9}}}) {
    a.in_box.push_back(s.VerticesInBox(0, box));
    a.in_box.push_back(s.EdgesInBox(0, box));
  }
  const detail::ContextIndex& index = s.context_indexes.At(0);
  a.sizes = {index.edge_ends.size(), index.edges_at_vertex.size(), index.edges_between.size(),
             index.use_edge.size(),  index.uses_of_edge.size(),    index.grid.ItemCount()};
  return a;
}

// Tables filled on threads, then patched with what an undone operation touched (ids noted more
// than once, new ones in a run): the answers equal those of tables built again.
TEST(IndexesLarge, PatchesAfterAnUndoEqualFreshBuilds) {
  constexpr int kTriangles = 22'000;
  Model model = Model::CreateEmpty();
  ModelState& s = *model.State();
  std::vector<EntityId> corners;
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < kTriangles; ++i) {
      const double x = 2.0 * (i % 150), y = 2.0 * (i / 150);
      const EntityId a = AddVertex(w, 0, {x, y, 0});
      const EntityId b = AddVertex(w, 0, {x + 1.0, y, 0});
      const EntityId c = AddVertex(w, 0, {x, y + 1.0, 0});
      AddFace(w, 0, {AddEdge(w, 0, a, b), AddEdge(w, 0, b, c), AddEdge(w, 0, c, a)});
      corners.push_back(c);
    }
  });
  ASSERT_GE(s.contexts[0].edge_uses.size(), detail::kParallelMinItems);
  (void)AskEverything(s);  // builds every part on threads
  // Far fewer ids change than the context holds, so that each part is patched.
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < 1'000; ++i) {
      const double x = -10.0 - 2.0 * (i % 40), y = -10.0 - 2.0 * (i / 40);
      const EntityId a = AddVertex(w, 0, {x, y, 0});
      const EntityId b = AddVertex(w, 0, {x + 1.0, y, 0});
      const EntityId c = AddVertex(w, 0, {x, y + 1.0, 0});
      const EntityId shared = AddEdge(w, 0, a, b);
      AddFace(w, 0, {shared, AddEdge(w, 0, b, c), AddEdge(w, 0, c, a)});
      AddEdge(w, 0, a, b);  // a second edge between the same two vertices
      if (i % 30 == 0) AddEdge(w, 0, c, corners[static_cast<std::size_t>(i) * 7]);  // long: oversized in the grid
    }
    for (int i = 1; i < kTriangles; i += 13) {
      MoveVertex(w, corners[static_cast<std::size_t>(i)], {2.0 * (i % 150), 2.0 * (i / 150) + 1.5, 1.0});
    }
  });
  for (const bool undo : {true, false, true}) {
    SCOPED_TRACE(undo ? "undo" : "redo");
    ASSERT_TRUE(undo ? model.Undo().has_value() : model.Redo().has_value());
    const std::uint64_t rebuilds = s.index_rebuild_count;
    const LargeAnswers patched = AskEverything(s);
    EXPECT_EQ(s.index_rebuild_count, rebuilds);
    s.InvalidateContextIndex(0);
    const LargeAnswers rebuilt = AskEverything(s);
    EXPECT_EQ(patched.edges_at, rebuilt.edges_at);
    EXPECT_EQ(patched.between, rebuilt.between);
    EXPECT_EQ(patched.uses_of, rebuilt.uses_of);
    EXPECT_EQ(patched.in_box, rebuilt.in_box);
    EXPECT_EQ(patched.sizes, rebuilt.sizes);
    if (::testing::Test::HasFailure()) return;
  }
}

// A grid's own answers (before any caller's liveness check) and counts.
struct GridAnswers {
  std::vector<std::vector<EntityId>> candidates;
  std::vector<std::size_t> counts;
  friend bool operator==(const GridAnswers&, const GridAnswers&) = default;
};

GridAnswers AskGrid(const SpatialGrid& grid, std::span<const Box> boxes) {
  GridAnswers a;
  for (const Box& box : boxes) a.candidates.push_back(grid.Query(box).candidates);
  a.counts = {grid.ItemCount(), grid.CellCount(), static_cast<std::size_t>(grid.ListingCount()), grid.oversized.size()};
  return a;
}

// Context 0's patched grid, and a grid of the same cell size built from the context's lists.
std::pair<GridAnswers, GridAnswers> PatchedAndFresh(ModelState& s, std::span<const Box> boxes) {
  const SpatialGrid& patched = s.GetSpatialIndex(0).grid;
  SpatialGrid fresh;
  fresh.cell_size = patched.cell_size;
  for (EntityId id : s.contexts[0].vertices) {
    if (Live(s, id) != nullptr) fresh.Insert(id, Box::FromPoint(PositionOf(s, id)));
  }
  for (EntityId id : s.contexts[0].edges) {
    if (Live(s, id) != nullptr) fresh.Insert(id, EdgeBoxOf(s, id));
  }
  return {AskGrid(patched, boxes), AskGrid(fresh, boxes)};
}

// An undone operation leaves its items listed in the grid's cells, marked removed: the grid's
// own answers and counts equal a fresh build's after the undo and the redo, and later small
// patches take the removed items out of their cells.
TEST(IndexesLarge, RemovedGridItemsStayOutOfAnswersAndLeaveThroughLaterPatches) {
  constexpr int kTriangles = 6'000;
  Model model = Model::CreateEmpty();
  ModelState& s = *model.State();
  std::vector<EntityId> corners;
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < kTriangles; ++i) {
      const double x = 2.0 * (i % 100), y = 2.0 * (i / 100);
      const EntityId a = AddVertex(w, 0, {x, y, 0});
      const EntityId b = AddVertex(w, 0, {x + 1.0, y, 0});
      const EntityId c = AddVertex(w, 0, {x, y + 1.0, 0});
      AddFace(w, 0, {AddEdge(w, 0, a, b), AddEdge(w, 0, b, c), AddEdge(w, 0, c, a)});
      corners.push_back(c);
    }
  });
  const std::vector<Box> boxes{Box{{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}}, Box{{-90, -90, -1}, {-9, -9, 1}},
                               Box{{-12.5, -12.5, -1}, {-9.5, -9.5, 1}}, Box{{3, 3, -1}, {40, 9, 1}}};
  (void)s.GetSpatialIndex(0);
  // Shapes apart from the triangles, and long edges over to them: listed at coarser levels.
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < 300; ++i) {
      const double x = -10.0 - 2.0 * (i % 30), y = -10.0 - 2.0 * (i / 30);
      const EntityId a = AddVertex(w, 0, {x, y, 0});
      const EntityId b = AddVertex(w, 0, {x + 1.0, y, 0});
      const EntityId c = AddVertex(w, 0, {x, y + 1.0, 0});
      AddFace(w, 0, {AddEdge(w, 0, a, b), AddEdge(w, 0, b, c), AddEdge(w, 0, c, a)});
      if (i % 50 == 0) AddEdge(w, 0, a, corners[static_cast<std::size_t>(i)]);
    }
  });
  (void)s.GetSpatialIndex(0);
  const std::uint64_t rebuilds = s.index_rebuild_count;
  for (const bool undo : {true, false, true}) {
    SCOPED_TRACE(undo ? "undo" : "redo");
    ASSERT_TRUE(undo ? model.Undo().has_value() : model.Redo().has_value());
    const auto [patched, fresh] = PatchedAndFresh(s, boxes);
    if (undo) ASSERT_GT(s.GetSpatialIndex(0).grid.RemovedCount(), 300u);
    if (undo) EXPECT_TRUE(patched.candidates[1].empty());
    EXPECT_EQ(patched, fresh);
    if (::testing::Test::HasFailure()) return;
  }
  // Small edits, each patching the grid, take the removed items out of their cells.
  for (int i = 0; i < 400 && s.GetSpatialIndex(0).grid.RemovedCount() != 0; ++i) {
    Edit(model, [&](MutationWriter& w) {
      MoveVertex(w, corners[static_cast<std::size_t>(i)], {2.0 * (i % 100), 2.0 * (i / 100) + 1.5, 0.5});
    });
    (void)s.GetSpatialIndex(0);
  }
  EXPECT_EQ(s.index_rebuild_count, rebuilds);
  EXPECT_EQ(s.GetSpatialIndex(0).grid.RemovedCount(), 0u);
  const auto [patched, fresh] = PatchedAndFresh(s, boxes);
  EXPECT_EQ(patched, fresh);
}

// Every edge's uses as the index's raw read gives them (parked uses passed over), then as
// the lookup gives them; each equals a scan of the context's uses.
void CheckUseReads(ModelState& s, std::span<const EntityId> edges) {
  (void)s.EdgeUsesOfEdge(0, EntityId::Invalid());  // patches, reads no list
  const detail::ContextIndex& index = s.context_indexes.At(0);
  for (EntityId e : edges) {
    std::vector<EntityId> listed;
    index.ForEachListedUse(e, [&](EntityId use) {
      listed.push_back(use);
      return true;
    });
    ASSERT_EQ(listed, BruteUsesOf(s, 0, e)) << "listed under edge " << e.GetValue();
  }
  for (EntityId e : edges) ASSERT_EQ(ToVector(s.EdgeUsesOfEdge(0, e)), BruteUsesOf(s, 0, e)) << "edge " << e.GetValue();
}

// Deleted uses stay in the use tables, parked, after a patch: no read sees them, not even a
// read of an edge that gained new uses beside them; uses that come back (undo) are read again;
// later patches drop the parked ones, read or not, leaving tables as large as a fresh build's.
TEST(IndexesLarge, ParkedUsesStayOutOfReadsAndLeaveThroughLaterPatches) {
  constexpr int kTriangles = 2'000;
  Model model = Model::CreateEmpty();
  ModelState& s = *model.State();
  std::vector<EntityId> faces, faceEdges;
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < kTriangles; ++i) {
      const double x = 2.0 * (i % 50), y = 2.0 * (i / 50);
      const EntityId a = AddVertex(w, 0, {x, y, 0});
      const EntityId b = AddVertex(w, 0, {x + 1.0, y, 0});
      const EntityId c = AddVertex(w, 0, {x, y + 1.0, 0});
      const std::vector<EntityId> edges{AddEdge(w, 0, a, b), AddEdge(w, 0, b, c), AddEdge(w, 0, c, a)};
      faces.push_back(AddFace(w, 0, edges));
      faceEdges.insert(faceEdges.end(), edges.begin(), edges.end());
    }
  });
  (void)s.EdgeUsesOfEdge(0, faceEdges.front());
  const detail::ContextIndex& index = s.context_indexes.At(0);
  const std::uint64_t rebuilds = s.index_rebuild_count;
  // Every eighth face leaves, its edges staying; every sixteenth is drawn again on them. Fewer
  // uses leave than would drop every parked one at once.
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < kTriangles; i += 8) {
      const std::size_t k = 3 * static_cast<std::size_t>(i);
      w.DeleteFace(faces[static_cast<std::size_t>(i)]);
      if (i % 16 == 0) AddFace(w, 0, {faceEdges[k], faceEdges[k + 1], faceEdges[k + 2]});
    }
  });
  {
    SCOPED_TRACE("edited");
    CheckUseReads(s, faceEdges);
  }
  ASSERT_GT(index.uses_parked.size(), 500u);
  for (const bool undo : {true, false}) {
    SCOPED_TRACE(undo ? "undo" : "redo");
    ASSERT_TRUE(undo ? model.Undo().has_value() : model.Redo().has_value());
    CheckUseReads(s, faceEdges);
    ASSERT_FALSE(index.uses_parked.empty());
  }
  // More faces leave, their uses parked and never read under their edges.
  Edit(model, [&](MutationWriter& w) {
    for (int i = 4; i < kTriangles; i += 8) w.DeleteFace(faces[static_cast<std::size_t>(i)]);
  });
  (void)s.EdgeUsesOfEdge(0, EntityId::Invalid());
  ASSERT_GT(index.uses_parked.size(), 500u);
  // Small edits, each patching the uses, drop the parked ones.
  const std::vector<EntityId> uses = s.contexts[0].edge_uses.ToVector();
  for (std::size_t i = 0; i < 400 && !index.uses_parked.empty(); ++i) {
    const EntityId use = uses[i];
    if (Live(s, use) == nullptr) continue;
    Edit(model, [&](MutationWriter& w) { (void)w.Modify(use); });
    (void)s.EdgeUsesOfEdge(0, EntityId::Invalid());
  }
  EXPECT_TRUE(index.uses_parked.empty());
  EXPECT_EQ(s.index_rebuild_count, rebuilds);
  std::size_t liveUses = 0;
  std::set<EntityId> usedEdges;
  for (EntityId u : s.contexts[0].edge_uses) {
    if (Live(s, u) == nullptr) continue;
    ++liveUses;
    usedEdges.insert(s.RecordAt(u).As<detail::EdgeUseData>().edge);
  }
  EXPECT_EQ(index.use_edge.size(), liveUses);
  EXPECT_EQ(index.uses_of_edge.size(), usedEdges.size());
  CheckUseReads(s, faceEdges);
}

// One edit of a large context that removes, adds and changes in place ids of every table's
// shards: uses leave an edge while new ones join it, uses are rewritten on the same edge,
// edges leave and join, vertices move. The patched answers equal those of tables built again.
TEST(IndexesLarge, MixedRemovalsAndInsertsPatchLikeFreshBuilds) {
  constexpr int kTriangles = 22'000;
  Model model = Model::CreateEmpty();
  ModelState& s = *model.State();
  std::vector<EntityId> faces, faceEdges, faceVertices;
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < kTriangles; ++i) {
      const double x = 2.0 * (i % 150), y = 2.0 * (i / 150);
      const EntityId a = AddVertex(w, 0, {x, y, 0});
      const EntityId b = AddVertex(w, 0, {x + 1.0, y, 0});
      const EntityId c = AddVertex(w, 0, {x, y + 1.0, 0});
      const std::vector<EntityId> edges{AddEdge(w, 0, a, b), AddEdge(w, 0, b, c), AddEdge(w, 0, c, a)};
      faces.push_back(AddFace(w, 0, edges));
      faceEdges.insert(faceEdges.end(), edges.begin(), edges.end());
      faceVertices.insert(faceVertices.end(), {a, b, c});
    }
  });
  ASSERT_GE(s.contexts[0].edge_uses.size(), detail::kParallelMinItems);
  (void)AskEverything(s);  // builds every part on threads
  std::vector<EntityId> rewritten;
  for (int i = 3; i < kTriangles; i += 17) {
    const std::span<const EntityId> uses = s.EdgeUsesOfEdge(0, faceEdges[3 * static_cast<std::size_t>(i)]);
    rewritten.insert(rewritten.end(), uses.begin(), uses.end());
  }
  const std::uint64_t rebuilds = s.index_rebuild_count;
  Edit(model, [&](MutationWriter& w) {
    for (int i = 0; i < kTriangles; i += 9) {
      // The face is drawn again on the same edges: their old uses leave, new ones join.
      const std::size_t k = 3 * static_cast<std::size_t>(i);
      w.DeleteFace(faces[static_cast<std::size_t>(i)]);
      AddFace(w, 0, {faceEdges[k], faceEdges[k + 1], faceEdges[k + 2]});
    }
    for (const EntityId use : rewritten) (void)w.Modify(use);  // changed, on the same edge
    for (int i = 5; i < kTriangles; i += 23) {
      if (i % 9 == 0) continue;
      const std::size_t k = 3 * static_cast<std::size_t>(i);
      w.DeleteFace(faces[static_cast<std::size_t>(i)]);
      w.DeleteEntity(faceEdges[k + 1]);
      AddEdge(w, 0, faceVertices[k + 1], faceVertices[k + 2]);  // the same two vertices again
      AddEdge(w, 0, faceVertices[k], faceVertices[k + 3]);      // over to the next triangle
    }
    for (int i = 2; i < kTriangles; i += 11) {
      MoveVertex(w, faceVertices[3 * static_cast<std::size_t>(i) + 2], {2.0 * (i % 150), 2.0 * (i / 150) + 1.5, 0.5});
    }
  });
  ASSERT_GE(s.context_indexes.At(0).uses_pending.size(), detail::kShardedApplyMinItems);
  const LargeAnswers patched = AskEverything(s);
  EXPECT_EQ(s.index_rebuild_count, rebuilds);
  s.InvalidateContextIndex(0);
  const LargeAnswers rebuilt = AskEverything(s);
  EXPECT_EQ(patched.edges_at, rebuilt.edges_at);
  EXPECT_EQ(patched.between, rebuilt.between);
  EXPECT_EQ(patched.uses_of, rebuilt.uses_of);
  EXPECT_EQ(patched.in_box, rebuilt.in_box);
  EXPECT_EQ(patched.sizes, rebuilt.sizes);
}

}  // namespace
}  // namespace model::testing

