// Entity handles and the drawing-context handle: resolution, equality, kinds, the context
// lists and containment.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/support/DeathSupport.h"

namespace model {
namespace {

using detail::ContextList;

/// Builds entities directly through writers inside one open operation.
class Handles : public ::testing::Test {
 protected:
  Handles() : op(*model.BeginOperation("build")) {}

  // Writes one entity with its own writer and commits it, all inside the fixture's open operation.
  // Groups and instances are put into their kind's list and into Elements by hand; other kinds
  // rely on AddToContext alone.
  EntityId Create(EntityKind kind, detail::EntityPayload payload, std::uint64_t context = 0) {
    detail::MutationWriter w(state());
    const EntityId id = w.CreateEntity(kind, std::move(payload));
    w.AddToContext(context, id);
    if (kind == EntityKind::Group || kind == EntityKind::ComponentInstance) {
      w.SetMember(context, kind == EntityKind::Group ? ContextList::Groups : ContextList::Instances, id, true);
      w.SetMember(context, ContextList::Elements, id, true);
    }
    w.Commit();
    return id;
  }
  // Deletes by id through a writer, without going through the erase calls of Entities.
  void Erase(EntityId id) {
    detail::MutationWriter w(state());
    w.DeleteEntity(id);
    w.Commit();
  }
  /// An edge between two new vertices, so that the derived bounds can read it.
  EntityId NewEdge() {
    detail::EdgeData data;
    data.start = Create(EntityKind::Vertex, detail::VertexData{});
    data.end = Create(EntityKind::Vertex, detail::VertexData{{1, 1, 1}});
    return Create(EntityKind::Edge, data);
  }
  // The active flag is written as data, so a test can have several active planes in one context.
  EntityId Plane(bool active) {
    detail::SectionPlaneData data;
    data.active = active;
    return Create(EntityKind::SectionPlane, data);
  }

  detail::ModelState& state() { return *model.State(); }
  // Taken from the current model on each call. Handles made earlier keep pointing at the old state
  // when a test replaces the model.
  std::weak_ptr<detail::ModelState> weak() { return model.State(); }

  // Must stay declared before op: members are initialized in this order, and the constructor opens
  // op on this model.
  Model model = Model::CreateEmpty();
  ModelOperation op;
};

TEST_F(Handles, ResolutionEdgeCases) {
  const EntityId v = Create(EntityKind::Vertex, detail::VertexData{});
  EXPECT_TRUE(Vertex(weak(), v).IsValid());
  EXPECT_FALSE(Vertex(weak(), EntityId::Invalid()).IsValid());
  // Ids count up from 0, so the entity count is the first id not yet handed out.
  EXPECT_FALSE(Vertex(weak(), EntityId(state().EntityCount())).IsValid());
  // Deleted means that a record exists and was erased; an id that was never used is neither valid
  // nor deleted.
  EXPECT_FALSE(Vertex(weak(), EntityId(state().EntityCount())).IsDeleted());

  Erase(v);
  const Vertex erased(weak(), v);
  EXPECT_FALSE(erased.IsValid());
  EXPECT_TRUE(erased.IsDeleted());
  ASSERT_TRUE(op.Commit());
  ASSERT_TRUE(model.Undo());  // the erase and the creation were one operation
  // The undo also took back the creation, so the vertex does not come back as it would if only the
  // erase were undone.
  EXPECT_FALSE(erased.IsValid());
}

TEST_F(Handles, UndoingAnEraseRevivesTheSameHandle) {
  const EntityId e = NewEdge();
  // Commits the creation on its own, so that the later undo takes back the erase and nothing else.
  ASSERT_TRUE(op.Commit());
  auto erase = model.BeginOperation("erase");
  Erase(e);
  ASSERT_TRUE(erase->Commit());
  const Edge edge(weak(), e);
  EXPECT_TRUE(edge.IsDeleted());
  // An erased edge gives no drawing element even though its kind would allow one.
  EXPECT_FALSE(edge.AsDrawingElement());
  ASSERT_TRUE(model.Undo());
  EXPECT_TRUE(edge.IsValid());
  EXPECT_EQ(edge.AsDrawingElement()->Kind(), EntityKind::Edge);
}

TEST(HandleResolution, DestroyedModelStopsResolvingEvenWhenCached) {
  Model other = Model::CreateEmpty();
  std::optional<Model> model(Model::CreateEmpty());
  EntityId id;
  {
    auto op = model->BeginOperation("v");
    detail::MutationWriter w(*model->State());
    id = w.CreateEntity(EntityKind::Vertex, detail::VertexData{});
    w.Commit();
    ASSERT_TRUE(op->Commit());
  }
  {
    auto op = other.BeginOperation("v");
    detail::MutationWriter w(*other.State());
    w.CreateEntity(EntityKind::Edge, detail::EdgeData{});
    w.Commit();
    ASSERT_TRUE(op->Commit());
  }
  const Vertex vertex(model->State(), id);
  // Reuses the id from the first model. This fits because each model's first entity gets the same
  // id, and it means that the cache cannot tell the two handles apart by id alone.
  const Edge edge(other.State(), id);
  // Alternating models on one thread re-seats the cache each time.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(vertex.IsValid());
    EXPECT_TRUE(edge.IsValid());
  }
  EXPECT_TRUE(vertex.IsValid());  // the destroyed model is the cached one
  model.reset();
  EXPECT_FALSE(vertex.IsValid());
  // With the model gone there is no record left to call deleted, so both questions answer false.
  EXPECT_FALSE(vertex.IsDeleted());
  EXPECT_FALSE(vertex.AsDrawingElement());
  EXPECT_TRUE(edge.IsValid());
  // Another thread keeps its own cache.
  bool otherThread = false;
  // Joining before the check makes the captured locals outlive the thread and its write visible
  // here.
  std::thread([&] { otherThread = edge.IsValid() && !vertex.IsValid(); }).join();
  EXPECT_TRUE(otherThread);
}

TEST_F(Handles, EqualityIsSameModelAndSameId) {
  const Model other = Model::CreateEmpty();
  struct Case {
    const char* name;
    Entity a;
    Entity b;
    bool equal;
  };
  // No entity has id 3 or 4 here, so equality cannot depend on the handles resolving. The kind is
  // ignored, and two handles without a model count as having the same one.
  const Case kCases[] = {
      {"kinds differ", Entity(weak(), EntityId(3), EntityKind::Edge),
       Entity(weak(), EntityId(3), EntityKind::Face), true},
      {"models differ", Entity(weak(), EntityId(3), EntityKind::Edge),
       Entity(other.State(), EntityId(3), EntityKind::Edge), false},
      {"ids differ", Entity(weak(), EntityId(3), EntityKind::Edge),
       Entity(weak(), EntityId(4), EntityKind::Edge), false},
      {"both empty", Entity({}, EntityId(3), EntityKind::Edge), Entity({}, EntityId(3), EntityKind::Vertex), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

TEST(EntityKindNames, DisplayNames) {
  EXPECT_EQ(KindName(EntityKind::Vertex), "Vertex");
  EXPECT_EQ(KindName(EntityKind::ComponentInstance), "ComponentInstance");
  EXPECT_EQ(KindName(EntityKind::SectionPlane), "SectionPlane");
  // Values outside the named kinds, just past them or at the far end of the range, get the general
  // name instead of failing.
  EXPECT_EQ(KindName(static_cast<EntityKind>(16)), "Entity");
  EXPECT_EQ(KindName(static_cast<EntityKind>(0xffffffffu)), "Entity");
}

TEST_F(Handles, AsDrawingElementByKind) {
  struct Case {
    EntityKind kind;
    detail::EntityPayload payload;
    bool element;
  };
  const Case kCases[] = {
      {EntityKind::Vertex, detail::VertexData{}, false},
      {EntityKind::Curve, detail::CurveData{}, false},
      {EntityKind::ArcCurve, detail::ArcCurveData{}, false},
      {EntityKind::Loop, detail::LoopData{}, false},
      {EntityKind::EdgeUse, detail::EdgeUseData{}, false},
      {EntityKind::Material, detail::MaterialData{}, false},
      {EntityKind::Layer, detail::LayerData{}, false},
      {EntityKind::Edge, detail::EdgeData{}, true},
      {EntityKind::Face, detail::FaceData{}, true},
      {EntityKind::ComponentDefinition, detail::DefinitionData{}, true},
      {EntityKind::Group, detail::ContainerData{}, true},
      {EntityKind::Guide, detail::GuideData{}, true},
      {EntityKind::Text, detail::TextData{}, true},
      {EntityKind::SectionPlane, detail::SectionPlaneData{}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(KindName(c.kind));
    // Left out of every list: only resolution matters here.
    detail::MutationWriter w(state());
    const Entity handle(weak(), w.CreateEntity(c.kind, c.payload), c.kind);
    w.Commit();
    const auto element = handle.AsDrawingElement();
    ASSERT_EQ(element.has_value(), c.element);
    if (element) {
      EXPECT_EQ(element->Kind(), c.kind);
    }
  }
}

TEST_F(Handles, ContextListsAndContainment) {
  const EntityId text = Create(EntityKind::Text, detail::TextData{});
  // Made before both active planes, so the search for the active one has to pass over it and not
  // simply take the first plane.
  const EntityId inactive = Plane(false);
  const EntityId dimension = Create(EntityKind::LinearDimension, detail::DimensionData{});
  const EntityId active = Plane(true);
  const EntityId alsoActive = Plane(true);
  const EntityId group = Create(EntityKind::Group, detail::ContainerData{});
  const EntityId instance = Create(EntityKind::ComponentInstance, detail::ContainerData{});
  const EntityId edge = NewEdge();
  const EntityId erased = NewEdge();
  Erase(erased);
  const Entities root = model.RootContext();

  // Reduces handles of different types to plain id numbers, so every list can be compared in the
  // same way, order included.
  auto ids = [](const auto& handles) {
    std::vector<std::uint64_t> result;
    for (const auto& h : handles) result.push_back(h.Id().GetValue());
    return result;
  };
  EXPECT_EQ(ids(root.Texts()), std::vector<std::uint64_t>{text.GetValue()});
  EXPECT_EQ(ids(root.Dimensions()), std::vector<std::uint64_t>{dimension.GetValue()});
  EXPECT_EQ(ids(root.SectionPlanes()),
            (std::vector<std::uint64_t>{inactive.GetValue(), active.GetValue(), alsoActive.GetValue()}));
  ASSERT_TRUE(root.ActiveSectionPlane());
  // Two planes are active; the one listed first is the answer.
  EXPECT_EQ(root.ActiveSectionPlane()->Id(), active);
  // Text, dimension and section planes have lists of their own and do not appear here, nor do the
  // vertices made for the edges.
  EXPECT_EQ(ids(root.Elements()),
            (std::vector<std::uint64_t>{group.GetValue(), instance.GetValue(), edge.GetValue()}));
  EXPECT_EQ(ids(root.Edges()), std::vector<std::uint64_t>{edge.GetValue()});
  EXPECT_EQ(root.Instances().at(0).Kind(), EntityKind::ComponentInstance);

  std::vector<std::uint64_t> containers;
  for (ElementIterator it = root.Containers(); !it.AtEnd(); ++it) containers.push_back(it.Current().Id().GetValue());
  EXPECT_EQ(containers, (std::vector<std::uint64_t>{group.GetValue(), instance.GetValue()}));

  EXPECT_TRUE(root.Contains(DrawingElement(weak(), group, EntityKind::Group)));
  // Contains reaches further than Elements: the text is absent from that list but still belongs to
  // the context.
  EXPECT_TRUE(root.Contains(DrawingElement(weak(), text, EntityKind::Text)));
  EXPECT_TRUE(root.Contains(Edge(weak(), edge)));
  EXPECT_FALSE(root.Contains(Edge(weak(), erased)));
  const Model other = Model::CreateEmpty();
  // The id is the same in these two checks, but the element and the context belong to different
  // models, once each way round.
  EXPECT_FALSE(Entities(other.State(), 0).Contains(Edge(weak(), edge)));
  EXPECT_FALSE(root.Contains(Edge(other.State(), edge)));
  const EntityId definition = Create(EntityKind::ComponentDefinition, detail::DefinitionData{});
  // Create passed the definition to context 0 like the other entities, yet a definition is not
  // counted as contained there.
  EXPECT_FALSE(root.Contains(ComponentDefinition(weak(), definition)));

  EXPECT_TRUE(root.IsValid());
  EXPECT_FALSE(Entities(weak(), 5).IsValid());
  // A context number that does not exist reads as empty, so callers need not test IsValid before
  // listing.
  EXPECT_TRUE(Entities(weak(), 5).Edges().empty());
  EXPECT_FALSE(Entities().IsValid());
}

TEST_F(Handles, HandlesOfADestroyedModelReportNothing) {
  const EntityId edge = NewEdge();
  Plane(true);
  ASSERT_TRUE(op.Commit());
  // Brings the derived bounds up to date while the model lives, so their absence below comes from
  // the lost model and not from a missing update.
  model.UpdateDerived();
  const Entities root = model.RootContext();
  const Edge handle(weak(), edge);
  // Assigning a new model drops the old state. Both handles were taken before this and still refer
  // to the old one.
  model = Model::CreateEmpty();
  EXPECT_FALSE(root.IsValid());
  EXPECT_FALSE(root.Contains(handle));
  EXPECT_TRUE(root.Elements().empty());
  EXPECT_TRUE(root.SectionPlanes().empty());
  EXPECT_FALSE(root.ActiveSectionPlane());
  EXPECT_FALSE(root.Bounds());
  EXPECT_FALSE(handle.Bounds());
}

TEST_F(Handles, BoundsReadTheCachesAsTheyStand) {
  const EntityId a = Create(EntityKind::Vertex, detail::VertexData{{0, 0, 0}});
  const EntityId b = Create(EntityKind::Vertex, detail::VertexData{{1, 2, 3}});
  detail::EdgeData data;
  data.start = a;
  data.end = b;
  const EntityId edge = Create(EntityKind::Edge, data);
  EntityId curve;
  {
    // Written by hand because the curve has to go into the context's Curves list, which Create
    // does not set.
    detail::MutationWriter w(state());
    curve = w.CreateEntity(EntityKind::Curve, detail::CurveData{{edge}});
    w.SetMember(0, detail::ContextList::Curves, curve, true);
    w.Commit();
  }
  // Curve and context bounds are read from derived records, which stay empty until an update;
  // reading them does not trigger one.
  EXPECT_FALSE(DrawingElement(weak(), curve, EntityKind::Curve).Bounds());  // not updated yet
  EXPECT_FALSE(model.RootContext().Bounds());
  // An edge's bounds come from its ends, cached or not.
  const cgmath::BBox3<double> ends{{0, 0, 0}, {1, 2, 3}};
  // The ends (0, 0, 0) and (1, 2, 3) are the corners of the box, available before the commit has
  // updated anything.
  EXPECT_EQ(Edge(weak(), edge).Bounds(), ends);
  ASSERT_TRUE(op.Commit());  // the commit updates the derived bounds
  EXPECT_EQ(DrawingElement(weak(), curve, EntityKind::Curve).Bounds(), ends);
  EXPECT_EQ(Edge(weak(), edge).Bounds(), ends);
  ASSERT_TRUE(model.RootContext().Bounds());
  EXPECT_EQ(model.RootContext().Bounds()->min, (cgmath::Point3<double>{0, 0, 0}));
  EXPECT_FALSE(Entities(weak(), 9).Bounds());
  detail::DefinitionData definition;
  definition.context = 99;  // beyond the derived records
  // The definition is a live entity, but its context number has no derived record, so the answer
  // is no bounds.
  EXPECT_FALSE(ComponentDefinition(weak(), Create(EntityKind::ComponentDefinition, definition)).Bounds());
  EXPECT_FALSE(Edge(weak(), EntityId(12345)).Bounds());
}

TEST_F(Handles, TypedAccessorStopsOnAHandleOfAnotherKind) {
  // The first entity of a fresh model, hence the id 0 in the expected message.
  const EntityId v = Create(EntityKind::Vertex, detail::VertexData{});
  const SectionPlane wrong(weak(), v);
  // A typed read through a handle of the wrong kind ends the process instead of returning a value.
  // The log is sent to stderr inside the statement because a death test matches its pattern
  // against the child's stderr.
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        static_cast<void>(wrong.IsActive());
      },
      "CHECK FAILED: valid  \\[.*Check\\.cpp:[0-9]+\\] entity 0 does not resolve as its requested "
      "type");
}

}  // namespace
}  // namespace model
