// Copying drawing elements: independent closed copies under several transformations (a
// mirror among them), shared boundaries copied once, curves copied whole or not at all,
// guides and annotations as transformed records, and refusals that copy nothing.
#include <gtest/gtest.h>

#include <set>

#include "model/Entities.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

/// Every id the faces reach: loops, uses, edges, vertices.
std::set<EntityId> Reached(const ModelState& state, const std::vector<EntityId>& faces) {
  // Seeded with the faces themselves. The set keeps an edge or vertex reached from several faces
  // once, so a box with one loop per face gives 6 faces, 6 loops, 24 uses, 12 edges and 8
  // vertices, 56 ids in all.
  std::set<EntityId> ids(faces.begin(), faces.end());
  for (EntityId face : faces) {
    for (EntityId loop : state.RecordAt(face).As<detail::FaceData>().loops) {
      ids.insert(loop);
      for (EntityId use : state.RecordAt(loop).As<detail::LoopData>().edge_uses) {
        ids.insert(use);
        const EntityId edge = state.RecordAt(use).As<detail::EdgeUseData>().edge;
        ids.insert(edge);
        // Both ends go in, so the result does not depend on which way an edge runs.
        const auto& data = state.RecordAt(edge).As<detail::EdgeData>();
        ids.insert(data.start);
        ids.insert(data.end);
      }
    }
  }
  return ids;
}

// Copies one box three times in a single call and checks each result on its own: closed, of volume
// 1 and sharing no id with the source.
TEST(CopyEntitiesTest, BoxUnderThreeTransformsGivesThreeIndependentClosedCopies) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  // The three placements must keep the boxes apart, or the id sets compared below could overlap.
  // The last one scales x by -1, so its determinant is negative and it reverses the winding of
  // every loop unless the copy turns the faces back.
  const Transform transforms[] = {Transform::Translation({3, 0, 0}),
                                  Transform::RotationAbout({0, 0, 0}, {0, 0, 1}, 0.5) *
                                      Transform::Translation({0, 4, 0}),
                                  Transform::Translation({-2, 0, 0}) * Transform::Scaling(-1, 1, 1)};
  const auto copies = Step(m, [&](ModelOperation& op) {
    return m.Root().CopyWithTransform(op, Elements(m, box), transforms);
  });
  ASSERT_TRUE(copies.has_value()) << copies.error().message;
  // Six faces per set first, then the edges that came with them.
  ASSERT_EQ(copies->size(), 3u * (6 + 12));
  const std::vector<Shell> shells = ClosedShells(m.State());
  // The source box and its three copies. A copy left open would be missing from this count.
  ASSERT_EQ(shells.size(), 4u);
  const std::set<EntityId> source = Reached(m.State(), box);
  for (const Shell& shell : shells) {
    // The sign matters here: a mirrored copy whose faces were not turned back would be inside out
    // and give -1.
    EXPECT_NEAR(SignedVolume(m.State(), shell.faces), 1.0, 1e-12);
    // The source is recognised by its face list, compared in order, so ClosedShells must list its
    // faces as AddBox returned them. Without the skip the source would be checked against its own
    // ids and fail.
    if (shell.faces == box) continue;
    for (EntityId id : Reached(m.State(), shell.faces)) EXPECT_FALSE(source.contains(id));
  }
  // Each set takes 18 places, 6 faces and then 12 edges. The third set therefore starts at 36 and
  // its faces stand at 36 to 41.
  for (std::size_t set = 0; set < 3; ++set) {
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ((*copies)[set * 18 + i].Kind(), EntityKind::Face);
  }
}

// Copies part of a circle and then all of it. A partial pick must give plain edges, while a full
// pick must bring its arc along.
TEST(CopyEntitiesTest, SharedEdgesAreCopiedOnceAndCurvesOnlyWhole) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  const CircleIds circle = AddCircle(m, {5, 5, 0}, 1.0, 8);
  // Two neighbouring faces of the box and five of the circle's eight edges.
  std::vector<EntityId> picked{box[0], box[2]};
  // Five of eight edges leave the arc incomplete, so no curve may be made for them.
  picked.insert(picked.end(), circle.edges.begin(), circle.edges.begin() + 5);
  const auto copies = Step(m, [&](ModelOperation& op) {
    return m.Root().CopyEntities(op, Elements(m, picked), Transform::Translation({0, 0, 10}));
  });
  ASSERT_TRUE(copies.has_value()) << copies.error().message;
  const ModelState& state = m.State();
  std::vector<EntityId> copiedFaces;
  // The result mixes faces and edges, so the faces are picked out by kind before their boundaries
  // are walked.
  for (const DrawingElement& e : *copies) {
    if (e.Kind() == EntityKind::Face) copiedFaces.push_back(e.Id());
  }
  ASSERT_EQ(copiedFaces.size(), 2u);
  // The merge re-inserts loose copied edges; what the copy returns is what stands now.
  for (const DrawingElement& e : *copies) EXPECT_TRUE(e.IsValid()) << e.Id().GetValue();
  std::set<EntityId> edgesOfCopies;
  // Collects the boundary edges of both copied faces in a set. Had the shared edge been copied
  // once per face, the set would hold 8 ids instead of 7.
  for (EntityId face : copiedFaces) {
    for (EntityId loop : state.RecordAt(face).As<detail::FaceData>().loops) {
      for (EntityId use : state.RecordAt(loop).As<detail::LoopData>().edge_uses) {
        edgesOfCopies.insert(state.RecordAt(use).As<detail::EdgeUseData>().edge);
      }
    }
  }
  EXPECT_EQ(edgesOfCopies.size(), 7u);  // 4 + 4 less the one they share
  // What remains after skipping the face boundaries are the loose circle segments, which must not
  // refer to any curve, neither the source arc nor a new one.
  for (const DrawingElement& e : *copies) {
    if (e.Kind() != EntityKind::Edge || edgesOfCopies.contains(e.Id())) continue;
    EXPECT_FALSE(state.RecordAt(e.Id()).As<detail::EdgeData>().Curve().has_value());
  }
  // The partial copy added no curve, and the source arc is still the live one.
  EXPECT_EQ(LiveIds(state, detail::ContextList::Curves), std::vector<EntityId>{circle.arc});

  // Now all eight edges are picked. The circle has radius 1 around y = 5, so a shift of 3 puts the
  // copy around y = 8, clear of the source.
  const auto whole = Step(m, [&](ModelOperation& op) {
    return m.Root().CopyEntities(op, Elements(m, circle.edges), Transform::Translation({0, 3, 0}));
  });
  ASSERT_TRUE(whole.has_value());
  const std::vector<EntityId> curves = LiveIds(m.State(), detail::ContextList::Curves);
  ASSERT_EQ(curves.size(), 2u);
  // The copy is read from the back of the list, which relies on LiveIds giving the newer curve
  // last. If the source came back instead, its centre (5, 5, 0) would fail the check below.
  ASSERT_EQ(m.State().RecordAt(curves.back()).Kind(), EntityKind::ArcCurve);
  const auto& arc = m.State().RecordAt(curves.back()).As<detail::ArcCurveData>();
  EXPECT_EQ(arc.center, (Point{5, 8, 0}));
}

// Guides and section planes have no topology to rebuild, so their copies are new records with
// transformed values. The test also fixes where they stand in the result and that an element given
// twice is copied once.
TEST(CopyEntitiesTest, GuidesAndAnnotationsCopyAsTransformedRecords) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  EntityId guide;
  EntityId plane;
  // The records are written directly. Creating one does not list it in a context, so each is also
  // added to context 0, the one copied from.
  Write(m, [&](detail::MutationWriter& writer) {
    // The zero direction is deliberate: the copy must move the point and still keep the direction
    // exactly zero, so it cannot simply normalise it.
    guide = writer.CreateEntity(EntityKind::Guide, Guide({0, 0, 0}, {0, 0, 0}));
    writer.AddToContext(0, guide);
    detail::SectionPlaneData section;
    section.plane = {{0, 0, 0.5}, {0, 0, 1}};
    // Set on the source so that the false expected of the copy shows the flag being cleared and
    // not merely carried over.
    section.active = true;
    plane = writer.CreateEntity(EntityKind::SectionPlane, section);
    writer.AddToContext(0, plane);
  });
  // The guide appears twice and the face sits between the annotations. Counting the guide twice
  // would give 16 results instead of 14, and keeping the input order would not put the face sets
  // first.
  std::vector<DrawingElement> elements = Elements(m, {guide, box[1], plane, guide});
  const Transform shifts[] = {Transform::Translation({2, 0, 0}), Transform::Translation({4, 0, 0})};
  const auto copies = Step(m, [&](ModelOperation& op) {
    return m.Root().CopyWithTransform(op, elements, shifts);
  });
  ASSERT_TRUE(copies.has_value()) << copies.error().message;
  // Two face sets (face and four edges each), then guide, plane, guide, plane.
  ASSERT_EQ(copies->size(), 2u * 5 + 4);
  const std::vector<EntityKind> tail = {EntityKind::Guide, EntityKind::SectionPlane, EntityKind::Guide,
                                        EntityKind::SectionPlane};
  // Places 0 to 9 hold the two face sets. The annotations follow from 10, grouped by
  // transformation: guide and plane for the first shift, then guide and plane for the second.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*copies)[10 + i].Kind(), tail[i]);
  // Place 12 is the guide of the second shift, hence x = 4 and not 2.
  const auto& copiedGuide = m.State().RecordAt((*copies)[12].Id()).As<detail::GuideData>();
  EXPECT_EQ(copiedGuide.point, (Point{4, 0, 0}));
  EXPECT_EQ(copiedGuide.direction, (Vector{0, 0, 0}));
  EXPECT_FALSE(m.State().RecordAt((*copies)[11].Id()).As<detail::SectionPlaneData>().active);
}

// Each case must fail with its exact error, including the ids it names.
TEST(CopyEntitiesTest, RefusalsCopyNothing) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  // Context 0 is the root context. A vertex is refused even when a face that can be copied stands
  // beside it.
  const EntityId vertex = m.State().contexts[0].vertices.front();
  EntityId guide;
  Write(m, [&](detail::MutationWriter& writer) {
    guide = writer.CreateEntity(EntityKind::Guide, Guide({0, 0, 0}, {1, 0, 0}));
    writer.AddToContext(0, guide);
  });
  // Built by the same call in a fresh model, so its ids may equal those in m. The refusal has to
  // rest on where the elements belong, not on the id numbers.
  TopologyModel other;
  const std::vector<EntityId> foreign = AddBox(other, {0, 0, 0}, {1, 1, 1});
  struct Case {
    const char* name;
    std::vector<DrawingElement> elements;
    Transform transformation;
    ModelError error;
  };
  // Scaling x by 0 gives a determinant of 0 and fails the general check. Scaling by 1e-13 is still
  // invertible and passes it, but shrinks the guide direction (1, 0, 0) to length 1e-13, so that
  // refusal comes from the guide and names it.
  const Case cases[] = {
      {"nothing", {}, Transform::Identity(),
       {ModelError::kTransform, "copy requires entities and a finite invertible transform"}},
      {"singular", Elements(m, box), Transform::Scaling(0, 1, 1),
       {ModelError::kTransform, "copy requires entities and a finite invertible transform"}},
      {"vertex", Elements(m, {box[0], vertex}), Transform::Identity(),
       {ModelError::kTransform, "unsupported copy element"}},
      {"foreign", Elements(other, foreign), Transform::Identity(),
       {ModelError::kInvalidEntity, "copy entity is outside the drawing context"}},
      {"shrunk guide", Elements(m, {guide}), Transform::Scaling(1e-13, 1, 1),
       {ModelError::kTransform, "copy transform produces invalid guide geometry", {guide}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Step(m, [&](ModelOperation& op) {
      return m.Root().CopyEntities(op, c.elements, c.transformation);
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

}  // namespace
}  // namespace model::edit_testing
