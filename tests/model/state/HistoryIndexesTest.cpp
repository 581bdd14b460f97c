// Undo and redo of a large operation patch the lookup indexes with what the operation touched:
// afterwards every lookup answers as indexes built from scratch over the same model.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "model/support/IndexesSupport.h"

namespace model::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Square {
  EntityId corners[4];
  EntityId edges[4];
};

Square AddSquare(MutationWriter& w, double x, double y, double z) {
  Square s;
  const Point points[] = {{x, y, z}, {x + 1, y, z}, {x + 1, y + 1, z}, {x, y + 1, z}};
  for (int c = 0; c < 4; ++c) s.corners[c] = AddVertex(w, 0, points[c]);
  for (int c = 0; c < 4; ++c) s.edges[c] = AddEdge(w, 0, s.corners[c], s.corners[(c + 1) % 4]);
  AddFace(w, 0, {s.edges[0], s.edges[1], s.edges[2], s.edges[3]});
  return s;
}

// Every lookup the root's indexes answer, over every vertex and edge id the model has held.
struct Answers {
  std::vector<std::vector<EntityId>> edges_at;
  std::vector<std::vector<EntityId>> between;
  std::vector<std::vector<EntityId>> uses_of;
  std::vector<std::vector<EntityId>> vertices_in;
  std::vector<std::vector<EntityId>> edges_in;
};

Answers Ask(ModelState& s) {
  const std::vector<Box> boxes{{{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}},
                               {{-3, -3, -1}, {3, 3, 1}},
                               {{40, 40, 4}, {60, 60, 6}},
                               {{-100, 20, -1}, {-20, 100, 7}},
                               {{10.5, 0, 0}, {10.5, 100, 0}}};
  Answers a;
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
  for (const Box& box : boxes) {
    a.vertices_in.push_back(s.VerticesInBox(0, box));
    a.edges_in.push_back(s.EdgesInBox(0, box));
  }
  return a;
}

// The indexes as they stand, against the same indexes rebuilt from the context lists, and a
// sample of both against brute force.
// With `patches`, the lookups bring the indexes up to date without a rebuild.
void ExpectIndexesAsBuiltFromScratch(ModelState& s, bool patches = false) {
  const std::uint64_t rebuilds = s.index_rebuild_count;
  const Answers patched = Ask(s);
  if (patches) EXPECT_EQ(s.index_rebuild_count, rebuilds);
  s.InvalidateContextIndex(0);
  const Answers rebuilt = Ask(s);
  EXPECT_EQ(patched.edges_at, rebuilt.edges_at);
  EXPECT_EQ(patched.between, rebuilt.between);
  EXPECT_EQ(patched.uses_of, rebuilt.uses_of);
  EXPECT_EQ(patched.vertices_in, rebuilt.vertices_in);
  EXPECT_EQ(patched.edges_in, rebuilt.edges_in);
  const Box box{{-3, -3, -1}, {3, 3, 1}};
  EXPECT_EQ(s.VerticesInBox(0, box), BruteVerticesIn(s, 0, box));
  EXPECT_EQ(s.EdgesInBox(0, box), BruteEdgesIn(s, 0, box));
}

TEST(UndoOfLargeOperation, IndexesAnswerAsBuiltFromScratch) {
  // Fewer added squares than the model holds are patched in; more overflow into rebuilds.
  struct Case {
    int added;
    bool patches;
  };
  for (const Case c : {Case{300, true}, Case{3'000, false}}) {
    SCOPED_TRACE(c.added);
    Model model = Model::CreateEmpty();
    ModelState& s = *model.State();
    std::vector<Square> base;
    std::vector<EntityId> loose;
    Edit(model, [&](MutationWriter& w) {
      for (int i = 0; i < 1'500; ++i) base.push_back(AddSquare(w, 2.0 * (i % 40), 2.0 * (i / 40), 0));
      for (int i = 0; i < 100; ++i) {
        const EntityId a = AddVertex(w, 0, {-10.0 - i, 50, 1});
        const EntityId b = AddVertex(w, 0, {-10.0 - i, 51, 1});
        loose.push_back(AddEdge(w, 0, a, b));
      }
    });
    ExpectIndexesAsBuiltFromScratch(s);  // builds every index once

    Edit(model, [&](MutationWriter& w) {
      for (int i = 0; i < c.added; ++i) AddSquare(w, -40.0 - 2.0 * (i % 30), 30.0 + 2.0 * (i / 30), 5);
      // Moved corners move their edges; erased edges leave every index.
      for (int i = 0; i < 60; ++i) {
        const Point& p = PositionOf(s, base[i].corners[2]);
        MoveVertex(w, base[i].corners[2], {p.x + 0.25, p.y, 5.0});
      }
      for (int i = 0; i < 50; ++i) w.DeleteEntity(loose[i]);
    });
    ExpectIndexesAsBuiltFromScratch(s, c.patches);

    for (const bool undo : {true, false, true}) {
      SCOPED_TRACE(undo ? "undo" : "redo");
      ASSERT_TRUE(undo ? model.Undo().has_value() : model.Redo().has_value());
      ExpectIndexesAsBuiltFromScratch(s, c.patches);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace model::testing
