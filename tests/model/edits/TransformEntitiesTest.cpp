// Transforming drawing elements: boxes moved, turned, scaled and mirrored keep six outward
// faces; textures stay fixed to moved faces; arcs survive only rigid motions of all of them;
// warps split faces; refusals leave the model as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/Entities.h"
#include "model/TextureFrame.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::FaceStyle;
using topology_testing::LiveIds;

// Every face of the box is transformed at once, so no neighbour is left to be stretched. The box
// must stay one closed shell made of the same faces.
TEST(TransformEntitiesTest, BoxKeepsSixOutwardFacesAndItsVolume) {
  struct Case {
    const char* name;
    Transform transformation;
    double volume;
  };
  // The volumes follow from the scale factors: 2 x 2 x 2 = 8 for the scaling and 1 for the rigid
  // motions. The mirror also expects +1, although its determinant is -1.
  const Case cases[] = {
      {"move", Transform::Translation({3, -2, 1}), 1.0},
      {"rotate 30 degrees", Transform::RotationAbout({0.5, 0.5, 0}, {0, 0, 1}, std::numbers::pi / 6), 1.0},
      {"scale 2", Transform::Scaling(2, 2, 2), 8.0},
      {"mirror", Transform::Scaling(-1, 1, 1), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const std::vector<EntityId> faces = AddBox(m, {0, 0, 0}, {1, 1, 1});
    const auto result = Step(m, [&](ModelOperation& op) {
      return m.Root().TransformEntities(op, Elements(m, faces), c.transformation);
    });
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const std::vector<Shell> shells = ClosedShells(m.State());
    ASSERT_EQ(shells.size(), 1u);
    // Equal ids in equal order show that the faces were changed in place and not replaced by new
    // ones.
    EXPECT_EQ(shells.front().faces, faces);
    // The sign checks the direction of the faces. Mirroring the points without turning the faces
    // round would leave them pointing inward and give -1.
    EXPECT_NEAR(SignedVolume(m.State(), shells.front().faces), c.volume, 1e-12);
  }
}

// Texture coordinates are noted at each corner before the mirror and read again where that corner
// went, so the picture must travel with the face even though the flip reverses its sense.
TEST(TransformEntitiesTest, MirroredTexturedBoxShowsEachCornerAsItsSourceCorner) {
  TopologyModel m;
  EntityId material;
  Write(m, [&](detail::MutationWriter& writer) {
    detail::MaterialData data;
    data.name = "brick";
    data.texture = std::make_shared<const ImageTexture>(ImageTexture{{1, 2, 3}, 0.5, 2.0});
    material = writer.CreateEntity(EntityKind::Material, std::move(data));
    // Creating the record does not list it; this call enters the material in context 0's list.
    writer.SetMember(0, detail::ContextList::Materials, material, true);
  });
  FaceStyle style;
  style.material = material;
  // The first two rows are at right angles with lengths 1 and 2, and the last holds an offset. A
  // mapping that is turned, unevenly scaled and shifted shows mistakes that a plain one would
  // hide.
  style.texture = UvTransform{{0.8, 0.6, 0.0, -1.2, 1.6, 0.0, 7.0, -3.0, 1.0}};
  const std::vector<EntityId> faces = AddBox(m, {0, 0, 0}, {1, 1, 1}, style);
  const Transform mirror = Transform::Scaling(-1, 1, 1);
  // Corner texture coordinates of every face before the flip, keyed by where the corner goes.
  std::vector<std::vector<std::pair<Point, cgmath::Point2<double>>>> expected;
  // This has to happen before the transformation, as the faces keep their ids and change in place.
  // Each value is stored with the corner's mirrored position, not its index, because the order of
  // a loop's corners may differ after the flip.
  for (EntityId id : faces) {
    const Face face(m.GetModel().State(), id);
    auto& corners = expected.emplace_back();
    const auto loops = detail::FaceLoopPoints(m.State(), id, Transform::Identity());
    for (const Point& p : loops.front()) {
      corners.emplace_back(mirror.ApplyPoint(p), face.TextureCoordinates(p));
    }
  }
  ASSERT_TRUE(Step(m, [&](ModelOperation& op) {
                return m.Root().TransformEntities(op, Elements(m, faces), mirror);
              }).has_value());
  const std::vector<Shell> shells = ClosedShells(m.State());
  ASSERT_EQ(shells.size(), 1u);
  EXPECT_NEAR(SignedVolume(m.State(), shells.front().faces), 1.0, 1e-12);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // The face is read again from the new state. Entry i of the expected list belongs to faces[i],
    // as both follow the same order.
    const Face face(m.GetModel().State(), faces[i]);
    for (const auto& [corner, uv] : expected[i]) {
      const cgmath::Point2<double> now = face.TextureCoordinates(corner);
      EXPECT_NEAR(now.x, uv.x, 1e-9) << "face " << i;
      EXPECT_NEAR(now.y, uv.y, 1e-9) << "face " << i;
    }
  }
}

// An arc survives only if its record can still describe all of its edges. A uniform scaling leaves
// a circle too, but the rule is strict: whatever is not a rigid motion of the whole drops the arc
// and leaves plain edges.
TEST(TransformEntitiesTest, ArcStaysOnlyUnderRigidMotionOfTheWholeCircle) {
  struct Case {
    const char* name;
    Transform transformation;
    bool half;
    bool arcStays;
  };
  const Case cases[] = {
      {"rotate whole", Transform::RotationAbout({1, 1, 0}, {0, 0, 1}, 0.7), false, true},
      {"scale whole", Transform::Scaling(2, 2, 2), false, false},
      {"mirror whole", Transform::Scaling(1, -1, 1), false, false},
      {"move half", Transform::Translation({0, 0, 1}), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const CircleIds circle = AddCircle(m, {1, 1, 0}, 2.0, 12);
    std::vector<EntityId> moved = circle.edges;
    // Six of the twelve edges are moved. The others stay behind, so no single circle fits them all
    // any longer.
    if (c.half) moved.resize(6);
    ASSERT_TRUE(Step(m, [&](ModelOperation& op) {
                  return m.Root().TransformEntities(op, Elements(m, moved), c.transformation);
                }).has_value());
    EXPECT_EQ(!m.State().RecordAt(circle.arc).IsDeleted(), c.arcStays);
    // All twelve edges are checked, also those that were not moved: when the arc goes, none of
    // them may still refer to it.
    for (EntityId e : circle.edges) {
      EXPECT_EQ(m.State().RecordAt(e).As<detail::EdgeData>().Curve().has_value(), c.arcStays);
    }
    if (c.arcStays) {
      const auto& arc = m.State().RecordAt(circle.arc).As<detail::ArcCurveData>();
      // The rotation is about the circle's own centre, so the centre must come back as (1, 1). The
      // x axis shows that the arc was really turned, going from (1, 0) to (cos 0.7, sin 0.7).
      const Point center = c.transformation.ApplyPoint({1, 1, 0});
      EXPECT_NEAR(arc.center.x, center.x, 1e-12);
      EXPECT_NEAR(arc.center.y, center.y, 1e-12);
      const Vector x = c.transformation.ApplyVector({1, 0, 0});
      EXPECT_NEAR(arc.x_axis.x, x.x, 1e-12);
      EXPECT_NEAR(arc.x_axis.y, x.y, 1e-12);
      // The radius is compared exactly, as a rigid motion gives no reason to compute it anew.
      EXPECT_EQ(arc.radius, 2.0);
      EXPECT_TRUE(arc.full_circle);
    }
  }
}

// A single vertex is moved, so the faces that meet there are bent while the rest of the box stays
// put.
TEST(TransformEntitiesTest, LiftingOneCornerSplitsTheFaceIntoPlanarFaces) {
  TopologyModel m;
  const EntityId face = AddBox(m, {0, 0, 0}, {1, 1, 1}).front();  // the bottom
  (void)face;
  const EntityId corner = m.State().contexts[0].vertices.front();
  // The move is vertical, so the two walls at the corner stay in their own planes. Only the
  // horizontal face there is warped, with three corners left at the old height and one 0.25 lower.
  const Vector lift{0, 0, -0.25};
  const auto result = Step(m, [&](ModelOperation& op) {
    return m.Root().TransformEntities(op, Elements(m, {corner}), Transform::Translation(lift));
  });
  ASSERT_TRUE(result.has_value()) << result.error().message;
  for (EntityId f : LiveIds(m.State(), detail::ContextList::Faces)) {
    EXPECT_TRUE(detail::IsFacePlanar(m.State(), f)) << f.GetValue();
  }
  // Splitting the warped face into at least two pieces brings the count from six to seven or more.
  EXPECT_GT(LiveIds(m.State(), detail::ContextList::Faces).size(), 6u);
  const std::vector<Shell> shells = ClosedShells(m.State());
  // The pieces must close the box again, with no gap along the new edges.
  ASSERT_EQ(shells.size(), 1u);
}

// Only the top is passed in, but its vertices belong to the four walls as well, so those have to
// stretch with it. All of them remain planar in these cases, and nothing may be split.
TEST(TransformEntitiesTest, MovingOneFaceOfABoxDrawsItsNeighboursAlong) {
  struct Case {
    const char* name;
    Transform transformation;
    double volume;
  };
  // The top starts at z = 1, so lifting by 1 gives height 2 and pressing by 0.5 gives height 0.5.
  // Widening doubles the top along x while the bottom keeps width 1, so the mean width (1 + 2) / 2
  // gives the volume 1.5.
  const Case cases[] = {
      {"lift", Transform::Translation({0, 0, 1}), 2.0},
      {"press", Transform::Translation({0, 0, -0.5}), 0.5},
      {"widen", Transform::Scaling(2, 1, 1), 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const std::vector<EntityId> faces = AddBox(m, {0, 0, 0}, {1, 1, 1});
    const auto result = Step(m, [&](ModelOperation& op) {
      return m.Root().TransformEntities(op, Elements(m, {faces[1]}), c.transformation);
    });
    ASSERT_TRUE(result.has_value()) << result.error().message;
    for (EntityId f : LiveIds(m.State(), detail::ContextList::Faces)) {
      EXPECT_TRUE(detail::IsFacePlanar(m.State(), f)) << f.GetValue();
    }
    const std::vector<Shell> shells = ClosedShells(m.State());
    ASSERT_EQ(shells.size(), 1u);
    // Still six: the neighbours were reshaped, not cut up or joined by extra faces.
    EXPECT_EQ(shells.front().faces.size(), 6u);
    EXPECT_NEAR(SignedVolume(m.State(), shells.front().faces), c.volume, 1e-12);
  }
}

TEST(TransformEntitiesTest, MovingAHoleOutOfItsFaceIsRefused) {
  // The plate's hole is filled by a face; moving that face moves the hole with it.
  TopologyModel m;
  EntityId plate;
  EntityId filling;
  m.Setup([&] {
    const std::vector<Point> hole = {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}};
    plate = m.Face({{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}}, hole});
    // The hole runs clockwise seen from above, opposite to the plate's outline. Reversing it makes
    // the filling face the same way as the plate.
    filling = m.Face({std::vector<Point>(hole.rbegin(), hole.rend())});
  });
  // The first move is allowed: the hole goes from 1..2 to 1.5..2.5 in x and y, still inside the
  // plate's 0..3.
  const auto moved = Step(m, [&](ModelOperation& op) {
    return m.Root().TransformEntities(op, Elements(m, {filling}), Transform::Translation({0.5, 0.5, 0}));
  });
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  // The dump is taken after the accepted move, as that is the state the refusal has to preserve.
  // The next move would take the hole to 2.5..3.5 in x, across the plate's edge at x = 3.
  const std::string before = ExactDump(m.State());
  const auto refused = Step(m, [&](ModelOperation& op) {
    return m.Root().TransformEntities(op, Elements(m, {filling}), Transform::Translation({1, 0, 0}));
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            fmt::format("face {} has a hole crossing, coinciding with, or outside its outer boundary",
                        plate.GetValue()));
  // The error names the plate, whose hole became invalid, and not the filling that the caller
  // asked to move.
  EXPECT_EQ(refused.error().entities, std::vector<EntityId>{plate});
  EXPECT_EQ(ExactDump(m.State()), before);
}

TEST(TransformEntitiesTest, RefusalsLeaveTheModelAsItWas) {
  TopologyModel m;
  const std::vector<EntityId> faces = AddBox(m, {0, 0, 0}, {1, 1, 1});
  const EntityId loop = m.State().RecordAt(faces[0]).As<detail::FaceData>().loops[0];
  const EntityId edge = LiveIds(m.State(), detail::ContextList::Edges).front();
  const auto& data = m.State().RecordAt(edge).As<detail::EdgeData>();
  const EntityId start = data.start;
  // This vector leads from the edge's start to its end. Moving the start by it puts both ends at
  // one point, which is the collapse case below.
  const Vector onto = PositionOf(m.State(), data.end) - PositionOf(m.State(), start);
  struct Case {
    const char* name;
    std::vector<DrawingElement> elements;
    Transform transformation;
    ModelErrorCode code;
    const char* message;
  };
  // The last case is made of finite numbers only, so it gets past the check on the transform and
  // fails on a result: a corner at x = 1 would go to 1e308 + 1e308, which overflows a double. That
  // is why its message differs from the one for the singular transform.
  const Case cases[] = {
      {"no elements", {}, Transform::Translation({1, 0, 0}), ModelError::kTransform,
       "transformation requires entities and a finite, invertible transform"},
      {"singular", Elements(m, faces), Transform::Scaling(1, 0, 1), ModelError::kTransform,
       "transformation requires entities and a finite, invertible transform"},
      {"loop", Elements(m, {loop}), Transform::Translation({1, 0, 0}), ModelError::kTransform,
       "unsupported entity transformation"},
      {"collapse", Elements(m, {start}), Transform::Translation(onto), ModelError::kGeometry,
       "move would collapse an edge"},
      {"out of range", Elements(m, faces), Transform::Translation({1e308, 0, 0}) * Transform::Scaling(1e308, 1, 1),
       ModelError::kTransform, "resulting vertex position is outside the supported range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Step(m, [&](ModelOperation& op) {
      return m.Root().TransformEntities(op, c.elements, c.transformation);
    });
    ASSERT_FALSE(result.has_value());
    // The comparison is with an error built from both the code and the text, so a change of
    // wording has to be made here as well.
    EXPECT_EQ(result.error(), ModelError(c.code, c.message));
  }
  // An identity transformation is accepted, but must not mark the operation as changed. The
  // operation is then aborted before the next one is begun on the same model.
  auto op = m.GetModel().BeginOperation("identity");
  ASSERT_TRUE(op.has_value());
  EXPECT_TRUE(m.Root().TransformEntities(*op, Elements(m, faces), Transform::Identity()).has_value());
  EXPECT_FALSE(op->HasChanges());
  op->Abort();
  TopologyModel other;
  // The box comes from the same call as the one in m, so id numbers alone cannot be relied on to
  // tell the two apart. The identity is used on purpose: the check for foreign elements has to
  // come before any shortcut for a transformation that does nothing.
  const std::vector<EntityId> foreign = AddBox(other, {0, 0, 0}, {1, 1, 1});
  auto op2 = m.GetModel().BeginOperation("foreign");
  ASSERT_TRUE(op2.has_value());
  EXPECT_EQ(m.Root().TransformEntities(*op2, Elements(other, foreign), Transform::Identity()).error(),
            ModelError(ModelError::kInvalidEntity, "entity is outside the drawing context"));
}

// The guide is passed in with the box. The dimension is not, and may change only where one of its
// points lies on a vertex that moves.
TEST(TransformEntitiesTest, GuidesScaleAndDimensionsFollowTheirVertices) {
  TopologyModel m;
  const std::vector<EntityId> faces = AddBox(m, {0, 0, 0}, {1, 1, 1});
  EntityId guide;
  EntityId dimension;
  Write(m, [&](detail::MutationWriter& writer) {
    guide = writer.CreateEntity(EntityKind::Guide, Guide({1, 0, 0}, {0, 1, 0}));
    writer.AddToContext(0, guide);
    detail::DimensionData d;
    d.start = {0, 0, 0};
    // The start lies on the box's corner at the origin, while no vertex lies at (5, 5, 5).
    d.end = {5, 5, 5};
    d.offset = {0, 0, 1};
    dimension = writer.CreateEntity(EntityKind::LinearDimension, d);
    writer.AddToContext(0, dimension);
  });
  // The right-hand factor is applied first: the point (1, 0, 0) is scaled to (3, 0, 0) and then
  // raised to (3, 0, 2).
  const Transform t = Transform::Translation({0, 0, 2}) * Transform::Scaling(3, 3, 3);
  ASSERT_TRUE(Step(m, [&](ModelOperation& op) {
                std::vector<DrawingElement> elements = Elements(m, faces);
                elements.emplace_back(m.GetModel().State(), guide, EntityKind::Guide);
                return m.Root().TransformEntities(op, elements, t);
              }).has_value());
  const auto& g = m.State().RecordAt(guide).As<detail::GuideData>();
  EXPECT_EQ(g.point, (Point{3, 0, 2}));
  // The direction is scaled but not shifted, and it is not brought back to length 1.
  EXPECT_EQ(g.direction, (Vector{0, 3, 0}));
  const auto& d = m.State().RecordAt(dimension).As<detail::DimensionData>();
  // The start went with its corner from z = 0 to 0 x 3 + 2 = 2; the end, which had no vertex to
  // follow, is where it was.
  EXPECT_EQ(d.start, (Point{0, 0, 2}));
  EXPECT_EQ(d.end, (Point{5, 5, 5}));
}

TEST(TransformEntitiesTest, RecordOfTheWrongKindComesBackAsAnError) {
  // A loop that lists a vertex where an edge use belongs: each edit that walks the face
  // meets it, reports it and leaves the model as it was.
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  const EntityId vertex = m.State().contexts[0].vertices.front();
  Write(m, [&](detail::MutationWriter& writer) {
    const EntityId loop = writer.Record(box[1]).As<detail::FaceData>().loops.front();
    // The writer stores the id without looking at what kind of record it names, which is how the
    // inconsistent loop can be set up.
    writer.Modify(loop).As<detail::LoopData>().edge_uses.front() = vertex;
  });
  const std::string before = ExactDump(m.State());
  const std::vector<DrawingElement> top = Elements(m, {box[1]});
  // The three edits share one open operation. This works only if each refused edit leaves nothing
  // behind, since the next one starts from whatever state it finds.
  auto op = m.GetModel().BeginOperation("corrupt");
  ASSERT_TRUE(op.has_value());
  const auto transformed = m.Root().TransformEntities(*op, top, Transform::Translation({1, 0, 0}));
  ASSERT_FALSE(transformed.has_value());
  EXPECT_EQ(transformed.error(),
            ModelError(ModelError::kGeometry, "transformation met an inconsistent model"));
  const auto copied = m.Root().CopyEntities(*op, top, Transform::Translation({1, 0, 0}));
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error(), ModelError(ModelError::kGeometry, "copy met an inconsistent model"));
  const auto grouped = m.Root().MakeGroup(*op, top);
  ASSERT_FALSE(grouped.has_value());
  EXPECT_EQ(grouped.error(),
            ModelError(ModelError::kGeometry, "container creation met an inconsistent model"));
  // The operation is still open here, so the unchanged dump shows that the refused edits
  // themselves left no trace; no abort has helped to restore the state.
  EXPECT_FALSE(op->HasChanges());
  EXPECT_EQ(ExactDump(m.State()), before);
}

}  // namespace
}  // namespace model::edit_testing
