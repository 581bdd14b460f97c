// Merging vertices: edges rewired and joined, faces kept or dropped, and every refusal leaving
// the exact model it found.
#include <gtest/gtest.h>

#include "model/Entities.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

// The bound is on the squared distance, so 1e-18 accepts a vertex within 1e-9 of the point. The
// first match in list order wins. When there is none the test is marked failed but runs on with an
// empty handle, as ADD_FAILURE doesn't return.
Vertex VertexAt(TopologyModel& m, const Point& p) {
  for (EntityId id : LiveIds(m.State(), detail::ContextList::Vertices)) {
    if (cgmath::DistanceSquared(PositionOf(m.State(), id), p) <= 1e-18) return Vertex(m.GetModel().State(), id);
  }
  ADD_FAILURE() << "no vertex there";
  return {};
}

TEST(MergeVerticesTest, RefusalsLeaveTheModelAsItWas) {
  struct Case {
    const char* name;
    // Each entry is the single loop of one face; no face here has a hole.
    std::vector<std::vector<Point>> faces;
    Point kept;
    Point merged;
    const char* message;
    bool namesFaces;  // entities [F, G] rather than [kept, F]
  };
  // In the quad, (1,1,0) becoming (0,0,0) would make the loop pass the kept corner twice. The two
  // triangles share the side from (0,0,0) to (1,0,0), so joining their tips leaves both with the
  // same three corners. In the last case one corner would rise to z = 1 while the other three stay
  // at z = 0.
  const Case cases[] = {
      {"opposite corners of a quad", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, {0, 0, 0}, {1, 1, 0},
       "merging would pinch a face", false},
      {"S into R", {{{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}}, {{1, 0, 0}, {0, 0, 0}, {0.5, -1, 0}}},
       {0.5, 1, 0}, {0.5, -1, 0}, "merging would make two faces coincide", true},
      {"off the plane", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{5, 5, 1}, {6, 5, 1}, {6, 6, 1}}},
       {5, 5, 1}, {1, 1, 0}, "merging would bend a face out of its plane", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    std::vector<EntityId> faces;
    m.Setup([&] {
      for (const auto& loop : c.faces) faces.push_back(m.Face({loop}));
    });
    const Vertex kept = VertexAt(m, c.kept);
    const Vertex merged = VertexAt(m, c.merged);
    const auto result = Step(m, [&](ModelOperation& op) { return m.Root().MergeVertices(op, kept, merged); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().code, ModelError::kGeometry);
    // Two coinciding faces are reported as a pair. The other refusals put the kept vertex first in
    // the list, and only that entry is checked.
    if (c.namesFaces) {
      EXPECT_EQ(result.error().entities.size(), 2u);
    } else {
      EXPECT_EQ(result.error().entities.front(), kept.Id());
    }
  }
}

// With (1,0,0) merged into (0,0,0), the side between them vanishes and the slanted side comes to
// run from (0,0,0) to (0,1,0), where another side already lies.
TEST(MergeVerticesTest, ATriangleLeftWithTwoSidesGoesAndItsEdgesStay) {
  TopologyModel m;
  m.Setup([&] { m.Face({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}); });
  const Vertex kept = VertexAt(m, {0, 0, 0});
  const Vertex merged = VertexAt(m, {1, 0, 0});
  const auto result = Step(m, [&](ModelOperation& op) { return m.Root().MergeVertices(op, kept, merged); });
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(LiveIds(m.State(), detail::ContextList::Faces).empty());
  // Three sides become one: one collapsed, and the two now joining the same vertices were united.
  // The edge outlives the face it bounded.
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), 1u);
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Vertices).size(), 2u);
}

TEST(MergeVerticesTest, ACornerMovesOntoAFreeVertexKeepingTheFace) {
  TopologyModel m;
  EntityId face;
  m.Setup([&] {
    face = m.Face({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
    // A vertex with no edges, so the merge can't fold or collapse any side; it only carries the
    // corner from (1,1,0) to (2,2,0).
    m.Vertex({2, 2, 0});
  });
  const Vertex kept = VertexAt(m, {2, 2, 0});
  const Vertex merged = VertexAt(m, {1, 1, 0});
  const auto result = Step(m, [&](ModelOperation& op) { return m.Root().MergeVertices(op, kept, merged); });
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // The same id has to survive: a new face of the right shape in place of the old one would fail
  // here.
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Faces), std::vector<EntityId>{face});
  // The corners are now (0,0), (1,0), (2,2) and (0,1). The shoelace sum is 0 + 2 + 2 + 0 = 4, half
  // of which is the area 2.
  EXPECT_NEAR(topology_testing::FaceArea(m.State(), face), 2.0, 1e-12);
}

TEST(MergeVerticesTest, ArgumentRefusals) {
  TopologyModel m;
  m.Setup([&] { m.EdgeBetween({0, 0, 0}, {1, 0, 0}); });
  const Vertex a = VertexAt(m, {0, 0, 0});
  TopologyModel other;
  other.Setup([&] { other.Vertex({0, 0, 0}); });
  // The handle is bound to the other model's state, which puts it outside the context being
  // edited.
  const Vertex foreign(other.GetModel().State(), EntityId(0));
  // Not const, because the second refusal is assigned to the same variable.
  auto result = Step(m, [&](ModelOperation& op) { return m.Root().MergeVertices(op, a, a); });
  ASSERT_FALSE(result.has_value());
  // Merging a vertex with itself names that vertex in the error, while the foreign one below is
  // refused without naming any entity.
  EXPECT_EQ(result.error(), ModelError(ModelError::kGeometry, "a vertex can't merge with itself", {a.Id()}));
  result = Step(m, [&](ModelOperation& op) { return m.Root().MergeVertices(op, a, foreign); });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ModelError(ModelError::kInvalidEntity, "vertex is outside the drawing context"));
}

}  // namespace
}  // namespace model::edit_testing
