// Exploding containers: mirrored textured boxes, the container's paint, visibility and layer
// handed on, shared definitions, section planes and the refusals.
#include <gtest/gtest.h>

#include "model/TextureFrame.h"
#include "model/support/ClipboardSupport.h"

namespace model::edit_testing {
namespace {

using detail::ContextList;
using topology_testing::LiveIds;

// The mean of the corners of the first loop, in the frame of the context that holds the face. The
// tests use it to pair a source face with its exploded copy. The face needs at least one loop with
// a point in it.
Point Centroid(const ModelState& state, EntityId face) {
  const auto loops = detail::FaceLoopPoints(state, face, Transform::Identity());
  // Points are summed as vectors and turned back into a point after the division.
  Vector sum{0, 0, 0};
  for (const Point& p : loops.front()) sum += p.AsVector();
  return Point{} + sum / static_cast<double>(loops.front().size());
}

// A mirror reverses the winding of each face, so exploding has to turn the faces round again and
// carry the texture placement through the same transform.
TEST(ExplodeTest, AMirroredTexturedBoxComesOutFacingOutWithItsTextureInPlace) {
  TopologyModel m;
  DefinitionRef box;
  std::vector<EntityId> sources;
  EntityId instance;
  // With the x axis negated, x becomes 4 - x, so the unit box lands between x = 3 and x = 4.
  Transform mirror = Transform::Translation({4, 0, 0});
  mirror.x_axis = {-1, 0, 0};
  Write(m, [&](detail::MutationWriter& w) {
    auto texture = std::make_shared<const ImageTexture>(ImageTexture{{1, 2, 3}, 0.5, 0.25});
    const EntityId checker = NewMaterial(w, "checker", texture);
    box = NewDefinition(w, "Box");
    UvTransform placement;
    // The two directions have different scales and offsets, so a swapped axis or a dropped offset
    // would show in the coordinates.
    placement.m = {2, 0, 0.1, 0, 3, 0.2, 0, 0, 1};
    sources = Mesher(w, box.context).Box({0, 0, 0}, {1, 1, 1}, {.material = checker, .texture = placement});
    instance = NewContainer(w, 0, box.id, EntityKind::ComponentInstance, mirror);
  });
  const auto exploded = Step(m, [&](ModelOperation& op) {
    return m.Root().Explode(op, Elements(m, {instance}));
  });
  ASSERT_TRUE(exploded.has_value()) << exploded.error().message;
  const ModelState& state = m.State();
  const std::vector<Shell> shells = ClosedShells(state);
  ASSERT_EQ(shells.size(), 1u);
  EXPECT_EQ(shells[0].faces.size(), 6u);
  // The sign matters: faces left with the mirrored winding would point inwards and give -1.
  EXPECT_NEAR(SignedVolume(state, shells[0].faces), 1.0, 1e-12);
  EXPECT_TRUE(LiveIds(state, ContextList::Instances).empty());
  // Exploding the only instance keeps the definition, which is why the source faces can still be
  // read below.
  EXPECT_EQ(state.definitions, std::vector<EntityId>{box.id});
  for (EntityId source : sources) {
    // A source face is matched to its copy by position, because the copies have new ids. Its
    // centre is carried through the mirror first.
    const Point centre = mirror.ApplyPoint(Centroid(state, source));
    const auto copy = std::find_if(shells[0].faces.begin(), shells[0].faces.end(), [&](EntityId f) {
      // The limit is a squared distance, so it allows 1e-9. Face centres of a unit box are at
      // least 0.7 apart, which leaves one possible match.
      return cgmath::DistanceSquared(Centroid(state, f), centre) < 1e-18;
    });
    ASSERT_NE(copy, shells[0].faces.end());
    const Face from(m.GetModel().State(), source);
    const Face to(m.GetModel().State(), *copy);
    const auto loops = detail::FaceLoopPoints(state, source, Transform::Identity());
    // The same spot on the surface must show the same texture position. Source corner (0,0,0), for
    // example, is compared with (4,0,0) on the copy.
    for (const Point& corner : loops.front()) {
      const cgmath::Point2<double> expected = from.TextureCoordinates(corner);
      const cgmath::Point2<double> actual = to.TextureCoordinates(mirror.ApplyPoint(corner));
      EXPECT_NEAR(actual.x, expected.x, 1e-9);
      EXPECT_NEAR(actual.y, expected.y, 1e-9);
    }
  }
}

// Unpainted faces show the container's texture in the definition's frame; once they take
// the container's material in the context, each point of them must still show the same
// texture position. Without a re-derived placement the texture is projected afresh in the
// context's frame and shifts with every move, turn or scale of the container.
TEST(ExplodeTest, UnpaintedFacesKeepTheContainersTextureWhereItShowed) {
  // A quarter turn about z, a scale of 2 and a move. The corner (1,0,0), for example, goes to
  // (5,-2,3) + (0,2,0) = (5,0,3).
  Transform turned = Transform::Translation({5, -2, 3});
  turned.x_axis = {0, 2, 0};
  turned.y_axis = {-2, 0, 0};
  turned.z_axis = {0, 0, 2};
  // Reverses x and tilts y and z by a rotation with sides 0.6 and 0.8. Lengths are kept, but the
  // handedness flips.
  Transform mirror = Transform::Translation({4, 1, 0});
  mirror.x_axis = {-1, 0, 0};
  mirror.y_axis = {0, 0.6, 0.8};
  mirror.z_axis = {0, -0.8, 0.6};
  const struct {
    const char* name;
    Transform placement;
  } cases[] = {{"moved, turned and scaled", turned}, {"mirrored and tilted", mirror}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    std::vector<EntityId> sources;
    EntityId instance;
    Write(m, [&](detail::MutationWriter& w) {
      auto texture = std::make_shared<const ImageTexture>(ImageTexture{{1, 2, 3}, 0.5, 0.25});
      const EntityId checker = NewMaterial(w, "checker", texture);
      const DefinitionRef box = NewDefinition(w, "Box");
      sources = Mesher(w, box.context).Box({0, 0, 0}, {1, 1, 1});
      instance = NewContainer(w, 0, box.id, EntityKind::ComponentInstance, c.placement);
      // Only the container is painted. The faces have no material or placement of their own, so
      // they show this one by inheritance.
      w.Modify(instance).As<detail::ContainerData>().material = checker;
    });
    const ModelState& state = m.State();
    // Worked out before the explode, with one list for each source face and one entry for each
    // corner of its first loop.
    std::vector<std::vector<cgmath::Point2<double>>> expected;
    for (EntityId source : sources) {
      const auto loops = detail::FaceLoopPoints(state, source, Transform::Identity());
      const Vector normal = *Face(m.GetModel().State(), source).Normal();
      expected.emplace_back();
      for (const Point& corner : loops.front()) {
        // With no placement the texture is projected from the point and the normal alone, here
        // both in the definition's frame. That is how the unpainted face shows it.
        expected.back().push_back(TextureCoordinatesRaw(corner, normal, std::nullopt));
      }
    }
    const auto exploded = Step(m, [&](ModelOperation& op) {
      return m.Root().Explode(op, Elements(m, {instance}));
    });
    ASSERT_TRUE(exploded.has_value()) << exploded.error().message;
    const std::vector<Shell> shells = ClosedShells(state);
    ASSERT_EQ(shells.size(), 1u);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const Point centre = c.placement.ApplyPoint(Centroid(state, sources[i]));
      const auto copy = std::find_if(shells[0].faces.begin(), shells[0].faces.end(), [&](EntityId f) {
        return cgmath::DistanceSquared(Centroid(state, f), centre) < 1e-18;
      });
      ASSERT_NE(copy, shells[0].faces.end());
      const Face to(m.GetModel().State(), *copy);
      // The copy has to hold the material itself now, since the container that supplied it is
      // gone.
      ASSERT_TRUE(to.Material().has_value());
      const Vector normal = *to.Normal();
      const auto loops = detail::FaceLoopPoints(state, sources[i], Transform::Identity());
      // Runs over the corners of the source and not those of the copy, so index k still fits
      // expected[i][k] even if the copy's loop is reversed or starts elsewhere.
      for (std::size_t k = 0; k < loops.front().size(); ++k) {
        // The point, the normal and the placement now all belong to the context's frame, and
        // together they must give the coordinates recorded before.
        const cgmath::Point2<double> actual = TextureCoordinatesRaw(
            c.placement.ApplyPoint(loops.front()[k]), normal, to.TexturePlacement());
        EXPECT_NEAR(actual.x, expected[i][k].x, 1e-9);
        EXPECT_NEAR(actual.y, expected[i][k].y, 1e-9);
      }
    }
  }
}

// The contents mix what has its own paint and layer with what has none, so both handing on and
// keeping are checked in one explode.
TEST(ExplodeTest, AHiddenPaintedGroupOnALayerHandsThoseOnToWhatLacksThem) {
  TopologyModel m;
  EntityId group;
  EntityId red;
  EntityId blue;
  EntityId layer;
  EntityId own;
  Write(m, [&](detail::MutationWriter& w) {
    red = NewMaterial(w, "red");
    blue = NewMaterial(w, "blue");
    layer = NewLayer(w, "L");
    own = NewLayer(w, "Own");
    const DefinitionRef d = NewDefinition(w, "");
    Mesher mesh(w, d.context);
    // Bare, so it should take red and layer L from the group.
    mesh.Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Has its own paint and layer, which must win over the group's.
    mesh.Face({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {.material = blue, .layer = own});
    w.AddToContext(d.context, w.CreateEntity(EntityKind::Guide, Guide({0, 0, 0}, {1, 0, 0})));
    const DefinitionRef leaf = NewDefinition(w, "Leaf");
    // A nested instance must come out as an instance. It takes the paint and layer itself and is
    // not exploded further.
    NewContainer(w, d.context, leaf.id, EntityKind::ComponentInstance);
    group = NewContainer(w, 0, d.id, EntityKind::Group);
    auto& data = w.Modify(group).As<detail::ContainerData>();
    data.material = red;
    data.hidden = true;
    data.layer = layer;
  });
  const auto exploded = Step(m, [&](ModelOperation& op) {
    // The group is listed twice and must still be exploded once; a second pass would double the
    // count below.
    return m.Root().Explode(op, Elements(m, {group, group}));
  });
  ASSERT_TRUE(exploded.has_value()) << exploded.error().message;
  const ModelState& state = m.State();
  // The two triangles lie at z = 0 and z = 1 and share no edge, so they give 3 + 3 edges. With the
  // guide, two faces and the instance that makes 10.
  ASSERT_EQ(exploded->size(), 1u + 2u + 6u + 1u);  // guide, faces, edges, instance
  EXPECT_TRUE(LiveIds(state, ContextList::Groups).empty());
  for (const DrawingElement& copy : *exploded) {
    SCOPED_TRACE(copy.Id().GetValue());
    // Being hidden is handed to all the copies, even the face that keeps its own paint and layer.
    EXPECT_TRUE(copy.IsHidden());
    const detail::EntityPayload& payload = state.RecordAt(copy.Id()).Payload();
    if (const auto* face = std::get_if<detail::FaceData>(&payload)) {
      // The blue face is recognised by its material, as copies have new ids. It should be on its
      // own layer and the other face on the group's.
      const bool painted = face->Material() == blue;
      EXPECT_EQ(face->Layer(), painted ? own : layer);
      if (!painted) EXPECT_EQ(face->Material(), red);
    } else if (const auto* edge = std::get_if<detail::EdgeData>(&payload)) {
      // This holds for the edges of the blue triangle as well, because the paint and layer given
      // to that face were not given to its edges.
      EXPECT_EQ(edge->Material(), red);
      EXPECT_EQ(edge->Layer(), layer);
    } else if (const auto* container = detail::PayloadIf<detail::ContainerData>(&payload)) {
      EXPECT_EQ(container->material, red);
      EXPECT_EQ(container->layer, layer);
    } else {
      // What remains is the guide, and only its layer is checked.
      EXPECT_EQ(detail::PayloadAs<detail::GuideData>(payload).layer, layer);
    }
  }
}

// Both instances read the same definition in one call, so exploding the first must not move or use
// up what the second needs.
TEST(ExplodeTest, TwoInstancesOfOneDefinitionGiveTwoCopiesAndTheDefinitionStays) {
  TopologyModel m;
  DefinitionRef d;
  std::vector<EntityId> instances;
  Write(m, [&](detail::MutationWriter& w) {
    d = NewDefinition(w, "Box");
    Mesher(w, d.context).Box({0, 0, 0}, {1, 1, 1});
    instances.push_back(NewContainer(w, 0, d.id, EntityKind::ComponentInstance));
    // Moved by 3 so that the unit boxes do not touch; the copies then stay two separate closed
    // shells.
    instances.push_back(NewContainer(w, 0, d.id, EntityKind::ComponentInstance, Transform::Translation({3, 0, 0})));
  });
  // Taken before the explode, to show afterwards that the definition's entities are the same ones
  // and were not moved out into the root.
  const std::vector<EntityId> contents = LiveContents(m.State(), d.context);
  const auto exploded = Step(m, [&](ModelOperation& op) {
    return m.Root().Explode(op, Elements(m, instances));
  });
  ASSERT_TRUE(exploded.has_value()) << exploded.error().message;
  const ModelState& state = m.State();
  const std::vector<Shell> shells = ClosedShells(state);
  ASSERT_EQ(shells.size(), 2u);
  for (const Shell& shell : shells) EXPECT_NEAR(SignedVolume(state, shell.faces), 1.0, 1e-12);
  EXPECT_EQ(state.definitions, std::vector<EntityId>{d.id});
  EXPECT_EQ(LiveContents(state, d.context), contents);
  EXPECT_TRUE(LiveIds(state, ContextList::Instances).empty());
}

// A context has at most one active section plane. A plane that comes out of a container may stay
// active only if the context has none, and must not displace the one already there.
TEST(ExplodeTest, AnActiveSectionPlaneStaysActiveOnlyWhereNoneIs) {
  for (const bool rootHasOne : {false, true}) {
    SCOPED_TRACE(rootHasOne);
    TopologyModel m;
    EntityId group;
    Write(m, [&](detail::MutationWriter& w) {
      detail::SectionPlaneData plane;
      plane.active = true;
      // Put into the root only in the second round, and active, so that it competes with the
      // group's plane.
      if (rootHasOne) w.AddToContext(0, w.CreateEntity(EntityKind::SectionPlane, plane));
      const DefinitionRef d = NewDefinition(w, "");
      // Active inside the group in both rounds; only the state of the root decides what becomes of
      // it.
      w.AddToContext(d.context, w.CreateEntity(EntityKind::SectionPlane, plane));
      group = NewContainer(w, 0, d.id, EntityKind::Group, Transform::Translation({0, 0, 1}));
    });
    const auto exploded = Step(m, [&](ModelOperation& op) {
      return m.Root().Explode(op, Elements(m, {group}));
    });
    ASSERT_TRUE(exploded.has_value()) << exploded.error().message;
    ASSERT_EQ(exploded->size(), 1u);
    const auto& copy = m.State().RecordAt(exploded->front().Id()).As<detail::SectionPlaneData>();
    EXPECT_EQ(copy.active, !rootHasOne);
    // The plane is moved along with its container, which lifts it by 1 in z.
    EXPECT_EQ(copy.plane.origin, (Point{0, 0, 1}));
  }
}

TEST(ExplodeTest, Refusals) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  struct Case {
    const char* name;
    std::vector<DrawingElement> elements;
    ModelError error;
  };
  // An empty list is refused and not treated as a successful explode of nothing. The face does lie
  // in the root, but it is not a container there, so it gets the error for a container outside the
  // context.
  const Case cases[] = {
      {"none", {}, {ModelError::kInvalidEntity, "explode requires containers"}},
      {"a face", Elements(m, {box[0]}), {ModelError::kInvalidEntity, "container is outside the drawing context"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Step(m, [&](ModelOperation& op) { return m.Root().Explode(op, c.elements); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

}  // namespace
}  // namespace model::edit_testing
