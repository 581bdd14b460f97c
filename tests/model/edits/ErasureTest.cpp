// Erasure: edges heal the faces around them and leave no free vertices, a failing step of an
// edge erasure leaves nothing behind, and each kind follows its own rule.
#include <gtest/gtest.h>

#include "model/Entities.h"
#include "model/src/edits/EdgeErasure.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

/// Two unit squares side by side in z = 0, sharing the edge x = 1.
std::pair<EntityId, EntityId> TwoSquares(TopologyModel& m) {
  // The first is the square on the left, from x = 0 to 1, and the second the one on the right.
  // Tests rely on that order when they unpack the pair.
  std::pair<EntityId, EntityId> faces;
  m.Setup([&] {
    faces.first = m.Face({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
    faces.second = m.Face({{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}});
  });
  return faces;
}

// Erasing the edge between two faces in one plane must join them and not open a hole in the
// surface.
TEST(ErasureTest, SharedEdgeOfCoplanarFacesHealsIntoOneFace) {
  TopologyModel m;
  TwoSquares(m);
  // Looked up by its end points, since building the faces returns only face ids.
  const EntityId shared = m.EdgeAt({1, 0, 0}, {1, 1, 0});
  const Edge edge(m.GetModel().State(), shared);
  ASSERT_TRUE(Step(m, [&](ModelOperation& op) {
                return m.Root().EraseEdges(op, std::span(&edge, 1));
              }).has_value());
  const std::vector<EntityId> faces = LiveIds(m.State(), detail::ContextList::Faces);
  ASSERT_EQ(faces.size(), 1u);
  // Both unit squares survive as area, 1 + 1 = 2. Losing either one would leave 1.
  EXPECT_NEAR(topology_testing::FaceArea(m.State(), faces.front()), 2.0, 1e-12);
  // The split points at x = 1 are merged away: a rectangle of four edges and corners.
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), 4u);
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Vertices).size(), 4u);
}

// The edges of a circle belong to one curve, so erasing one of the 12 takes the rest too. The
// vertices must go with them, as no edge is left to use them.
TEST(ErasureTest, OneEdgeOfACircleTakesTheCircleAndItsVertices) {
  TopologyModel m;
  const CircleIds circle = AddCircle(m, {0, 0, 0}, 1.0, 12);
  const Edge edge(m.GetModel().State(), circle.edges[3]);
  ASSERT_TRUE(Step(m, [&](ModelOperation& op) {
                return m.Root().Erase(op, edge);
              }).has_value());
  EXPECT_TRUE(LiveIds(m.State(), detail::ContextList::Edges).empty());
  EXPECT_TRUE(LiveIds(m.State(), detail::ContextList::Vertices).empty());
  EXPECT_TRUE(LiveIds(m.State(), detail::ContextList::Curves).empty());
}

// The merge of leftover split points comes after the edge has gone and the faces are healed. An
// error there has to undo that earlier work as well.
TEST(ErasureTest, FailingMergeStepLeavesTheModelUnchanged) {
  TopologyModel m;
  TwoSquares(m);
  const Edge edge(m.GetModel().State(), m.EdgeAt({1, 0, 0}, {1, 1, 0}));
  const ModelError planted(ModelError::kGeometry, "planted merge failure");
  // Stands in for the merge step and does nothing but return the error, so what is undone is the
  // work done before the merge.
  const auto failingMerge = [&](Entities&, ModelOperation&, std::span<const Vertex>)
      -> std::expected<std::uint64_t, ModelError> { return std::unexpected(planted); };
  // Nested in an outer writer too: the outer edit sees the error and nothing of the heal.
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "inside an open writer" : "alone");
    const auto result = Step(m, [&](ModelOperation& op) -> std::expected<void, ModelError> {
      // Both rounds use the same model and edge handle, so the second can work only if the first
      // left the edge in place.
      Entities root = m.Root();
      if (!nested) return detail::EraseEdgesWith(root, op, std::span(&edge, 1), failingMerge);
      // Opened on the same state before the erasure starts, so the erasure's own writes are nested
      // inside this writer.
      detail::MutationWriter outer(m.State());
      auto erased = detail::EraseEdgesWith(root, op, std::span(&edge, 1), failingMerge);
      // Checked while the outer writer is still open: the failed erasure has to undo its changes
      // itself and not leave them for the outer writer. Two faces mean that the heal is gone.
      EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Faces).size(), 2u);
      // The outer edit commits in spite of the inner error, and must not carry any part of the
      // heal into the model.
      outer.Commit();
      return erased;
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), planted);
  }
}

// The steps share one model and build on each other. The refusals come first and must change
// nothing, since the counts further down start from the untouched pair of squares.
TEST(ErasureTest, EachKindFollowsItsRule) {
  TopologyModel m;
  const auto [left, right] = TwoSquares(m);
  const auto weak = m.GetModel().State();
  // Any corner of the squares is used by edges, so the first vertex of the context is good enough
  // for the refusal.
  const EntityId corner = m.State().contexts[0].vertices.front();
  const EntityId loop = m.State().RecordAt(left).As<detail::FaceData>().loops.front();
  const EntityId firstEdge = m.State().contexts[0].edges.front();

  auto vertexRefused = Step(m, [&](ModelOperation& op) { return m.Root().Erase(op, Vertex(weak, corner)); });
  ASSERT_FALSE(vertexRefused.has_value());
  // The error names the vertex, then an edge that holds it, then the context, so a caller can show
  // what is in the way.
  EXPECT_EQ(vertexRefused.error(),
            ModelError(ModelError::kGeometry, "cannot erase a vertex referenced by an edge",
                       {corner, firstEdge}, {0}));
  // A loop has no life apart from its face, so it is refused by kind.
  auto loopRefused = Step(m, [&](ModelOperation& op) { return m.Root().Erase(op, Loop(weak, loop)); });
  ASSERT_FALSE(loopRefused.has_value());
  EXPECT_EQ(loopRefused.error().message, "loops and edge uses must be erased through their face");

  // The face could be erased but the vertex cannot, and the face comes first. The call must refuse
  // the whole list, and the right face is indeed still there to be erased below.
  const std::vector<DrawingElement> withVertex = {DrawingElement(weak, right, EntityKind::Face),
                                                  DrawingElement(weak, corner, EntityKind::Vertex)};
  auto kindRefused = Step(m, [&](ModelOperation& op) { return m.Root().EraseElements(op, withVertex); });
  ASSERT_FALSE(kindRefused.has_value());
  EXPECT_EQ(kindRefused.error(), ModelError(ModelError::kGeometry,
                                            "element kind cannot be erased as drawing geometry",
                                            {corner}, {0}));

  ASSERT_TRUE(Step(m, [&](ModelOperation& op) {
                return m.Root().Erase(op, Face(weak, right));
              }).has_value());
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Faces), std::vector<EntityId>{left});
  // Erasing a face leaves its boundary. Two squares have 4 + 4 edges less the shared one, which
  // makes 7, and all of them stay.
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), 7u);

  // Both kinds are erased in one call: the last face goes, and of the 7 edges only the named one,
  // which leaves 6.
  const std::vector<DrawingElement> faceAndEdge = {DrawingElement(weak, left, EntityKind::Face),
                                                   DrawingElement(weak, firstEdge, EntityKind::Edge)};
  ASSERT_TRUE(Step(m, [&](ModelOperation& op) {
                return m.Root().EraseElements(op, faceAndEdge);
              }).has_value());
  EXPECT_TRUE(LiveIds(m.State(), detail::ContextList::Faces).empty());
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), 6u);
}

// A section plane cuts everything in its context, so erasing one is a container change for
// that context, whether it was active and whichever erase call takes it.
TEST(ErasureTest, ErasingASectionPlaneIsAContainerChangeOfItsContext) {
  // Four rounds, each with a fresh model: the plane active or not, erased by Erase or by
  // EraseElements.
  for (const bool active : {true, false}) {
    for (const bool asElements : {false, true}) {
      SCOPED_TRACE(std::string(active ? "active" : "inactive") + (asElements ? ", EraseElements" : ", Erase"));
      TopologyModel m;
      EntityId plane;
      m.Setup([&] {
        detail::MutationWriter w(m.State());
        detail::SectionPlaneData data;
        data.plane = {{0, 0, 0}, {0, 0, 1}};
        data.active = active;
        plane = w.CreateEntity(EntityKind::SectionPlane, std::move(data));
        w.AddToContext(0, plane);
        w.Commit();
      });
      const DrawingElement element(m.GetModel().State(), plane, EntityKind::SectionPlane);
      // The operation is opened by hand because the test needs the change set that Commit returns.
      auto op = m.GetModel().BeginOperation("erase");
      ASSERT_TRUE(op.has_value());
      const auto erased = asElements ? m.Root().EraseElements(*op, std::span(&element, 1))
                                     : m.Root().Erase(*op, element);
      ASSERT_TRUE(erased.has_value()) << erased.error().message;
      const auto changes = op->Commit();
      ASSERT_TRUE(changes.has_value());
      // The categories are bit flags, so other flags may be set next to this one.
      EXPECT_NE(changes->CategoriesOf(m.Root()) & kContainerChange, 0);
      // In the active rounds this shows that the context does not go on naming the erased plane.
      EXPECT_FALSE(m.Root().ActiveSectionPlane().has_value());
    }
  }
}

}  // namespace
}  // namespace model::edit_testing
