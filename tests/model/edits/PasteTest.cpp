// Pasting snapshots: copies in the same and other models, definition, material and layer
// reuse, undo, cycles, section planes, refusals, and the bulk path against the one-by-one one.
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#include "model/support/ClipboardSupport.h"

namespace model::edit_testing {
namespace {

using Data = EntitySnapshot::Data;
using detail::ContextList;
using topology_testing::LiveIds;

// The capture is made from the root context, so the ids must be elements that the root can take a
// snapshot of; the cycle test, whose instance lies in a nested context, calls
// EntitySnapshot::Capture itself. The check is an EXPECT because gtest's fatal ASSERT macros
// return without a value and cannot be used in a function that returns one.
EntitySnapshot CaptureOf(TopologyModel& m, const std::vector<EntityId>& ids) {
  auto snapshot = EntitySnapshot::Capture(m.Root(), Elements(m, ids));
  EXPECT_TRUE(snapshot.has_value());
  return *snapshot;
}

// Each paste runs in a Step of its own, and the error of a refused paste comes back as the result
// for the caller to look at. The undo test counts on this pairing: it calls Undo once for each
// paste it wants gone.
std::expected<std::vector<DrawingElement>, ModelError> PasteInto(
    TopologyModel& m, const Entities& context, const EntitySnapshot& snapshot,
    const Transform& placement = Transform::Identity()) {
  return Step(m, [&](ModelOperation& op) {
    // The paste runs on a local copy, as the Entities object passed in is const.
    Entities target = context;
    return target.PasteEntities(op, snapshot, placement);
  });
}

// Order is kept, so position i here is element i of the paste result; the comparison of edge lists
// below depends on that.
std::vector<EntityId> IdsOf(const std::vector<DrawingElement>& elements) {
  std::vector<EntityId> ids;
  for (const DrawingElement& e : elements) ids.push_back(e.Id());
  return ids;
}

// Geometry and attributes are held to opposite rules here: the edges, edge uses and start vertices
// reached from the pasted face must be new records, while its material and layer must be the very
// entities the source face uses, since source and copy share a model.
TEST(PasteTest, OneFaceInItsOwnModelGetsNewGeometryAndKeepsPaintAndLayer) {
  TopologyModel m;
  EntityId material;
  EntityId layer;
  std::vector<EntityId> box;
  Write(m, [&](detail::MutationWriter& w) {
    material = NewMaterial(w, "oak");
    layer = NewLayer(w, "L");
    box = Mesher(w, 0).Box({0, 0, 0}, {1, 1, 1}, {.material = material, .layer = layer});
  });
  // box[1] is the top of the unit box, at z = 1. Moved up by 3 it lies at z = 4, the height that
  // is checked for each edge's start below.
  const EntitySnapshot snapshot = CaptureOf(m, {box[1]});
  // Ids index the entity table and new records are appended, so the count before the paste is the
  // lowest id a new record can have. An id at or above it was created by the paste; a smaller one
  // would be a source record used again.
  const std::uint64_t before = m.State().EntityCount();
  const auto pasted = PasteInto(m, m.Root(), snapshot, Transform::Translation({0, 0, 3}));
  ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
  const ModelState& state = m.State();
  // Five elements are one face and its four edges, with the face first. Loops, edge uses and
  // vertices are created too but are not listed in the result.
  ASSERT_EQ(pasted->size(), 5u);
  EXPECT_EQ((*pasted)[0].Kind(), EntityKind::Face);
  const auto& face = state.RecordAt((*pasted)[0].Id()).As<detail::FaceData>();
  EXPECT_EQ(face.Material(), material);
  EXPECT_EQ(face.Layer(), layer);
  ASSERT_EQ(face.loops.size(), 1u);
  std::vector<EntityId> edges;
  // The edges are reached through the face's own loop, which ties the returned edges to the
  // returned face instead of only counting them.
  for (EntityId use : state.RecordAt(face.loops[0]).As<detail::LoopData>().edge_uses) {
    EXPECT_GE(use.GetValue(), before);
    edges.push_back(state.RecordAt(use).As<detail::EdgeUseData>().edge);
  }
  // Only the list gathered from the loop is sorted. The returned ids are compared as they come, so
  // the result must list its edges in ascending id order.
  std::sort(edges.begin(), edges.end());
  const std::vector<EntityId> ids = IdsOf(*pasted);
  EXPECT_EQ(std::vector<EntityId>(ids.begin() + 1, ids.end()), edges);
  for (std::size_t i = 1; i < pasted->size(); ++i) {
    EXPECT_EQ((*pasted)[i].Kind(), EntityKind::Edge);
    EXPECT_GE((*pasted)[i].Id().GetValue(), before);
    const auto& edge = state.RecordAt((*pasted)[i].Id()).As<detail::EdgeData>();
    EXPECT_GE(edge.start.GetValue(), before);
    EXPECT_EQ(PositionOf(state, edge.start).z, 4.0);
  }
  // Each list still holds its single entry: a paste into the source model must not add a second
  // "oak" or "L".
  EXPECT_EQ(state.materials, std::vector<EntityId>{material});
  EXPECT_EQ(state.layers, std::vector<EntityId>{layer});
}

struct Source {
  EntityId group;
  EntityId wood;
  EntityId paint;
  // This is the index of the component's context, not an entity id. The cycle test builds an
  // Entities from it to paste into the component's own contents.
  std::uint64_t componentContext;
};

/// A group holding a component holding a group; paint and layers on every level.
Source BuildSource(TopologyModel& a) {
  Source s;
  // Definitions are made from the inside out because a container can only be created once the
  // definition it places has an id. The finished nesting is root, group, Cabinet instance, inner
  // group, box: three definitions, two materials and two layers, the counts the tests work from.
  Write(a, [&](detail::MutationWriter& w) {
    s.wood = NewMaterial(w, "wood");
    s.paint = NewMaterial(w, "paint");
    const EntityId structure = NewLayer(w, "Structure");
    const EntityId trim = NewLayer(w, "Trim");
    const DefinitionRef inner = NewDefinition(w, "");
    Mesher(w, inner.context).Box({0, 0, 0}, {1, 1, 1}, {.material = s.wood, .layer = trim});
    const DefinitionRef component = NewDefinition(w, "Cabinet");
    s.componentContext = component.context;
    const EntityId innerGroup = NewContainer(w, component.context, inner.id, EntityKind::Group);
    // This material sits on the container and not on a face, so a paste that gathered materials
    // from faces alone would miss it and the expected count of two would fail.
    w.Modify(innerGroup).As<detail::ContainerData>().material = s.paint;
    const DefinitionRef outer = NewDefinition(w, "");
    const EntityId instance = NewContainer(w, outer.context, component.id, EntityKind::ComponentInstance);
    w.Modify(instance).As<detail::ContainerData>().layer = structure;
    s.group = NewContainer(w, 0, outer.id, EntityKind::Group);
  });
  return s;
}

// Three pastes of one snapshot are followed through the target model. The first has to bring
// everything over, the second reuses what the first made, and the third comes after both were
// undone and must not lean on records that are gone.
TEST(PasteTest, AnotherModelCopiesOnceThenReusesAndUndoMakesCopiesFresh) {
  TopologyModel a;
  const Source source = BuildSource(a);
  const EntitySnapshot snapshot = CaptureOf(a, {source.group});
  TopologyModel b;
  EntityId structure;
  // The target is seeded to tell matching from copying. It starts with one material and two
  // layers; both materials are copied, giving 1 + 2 = 3, while "Structure" is found by name and
  // only "Trim" is added, giving 2 + 1 = 3.
  Write(b, [&](detail::MutationWriter& w) {
    NewMaterial(w, "wood");  // a material of the same name is not matched
    structure = NewLayer(w, "Structure");
    NewLayer(w, "trim");  // nor a layer whose name differs in letter case
  });
  const std::size_t materials = b.State().materials.size();
  const std::size_t layers = b.State().layers.size();

  const auto first = PasteInto(b, b.Root(), snapshot);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  // The reference is read again after the later pastes and undos, so the checks rely on it
  // following the live model.
  const ModelState& state = b.State();
  EXPECT_EQ(state.definitions.size(), 3u);
  EXPECT_EQ(state.materials.size(), materials + 2);
  ASSERT_EQ(state.layers.size(), layers + 1);
  EXPECT_EQ(state.RecordAt(state.layers.back()).As<detail::LayerData>().name, "Trim");
  // The pasted box's faces name this model's copy of their layer and material.
  std::size_t onTrim = 0;
  // The box lies three definitions deep, so the whole entity table is scanned instead of walking
  // down to it. The target had no faces before the paste, which means that every live face found
  // is a pasted one.
  for (std::uint64_t id = 0; id < state.EntityCount(); ++id) {
    detail::ConstRecordRef record = state.RecordAt(EntityId(id));
    const auto* face = record.If<detail::FaceData>();
    if (record.IsDeleted() || face == nullptr) continue;
    EXPECT_EQ(face->Layer(), state.layers.back()) << "face " << id;
    if (face->Layer() == state.layers.back()) ++onTrim;
    ASSERT_TRUE(face->Material().has_value()) << "face " << id;
    EXPECT_NE(std::find(state.materials.begin(), state.materials.end(), *face->Material()), state.materials.end())
        << "face " << id;
  }
  // Six is one box. A higher number would mean that the innermost definition was copied more than
  // once.
  EXPECT_EQ(onTrim, 6u);
  // From the pasted group the checks step down one level: its definition's context holds the one
  // instance, whose layer must be the target's own "Structure" and whose definition is the new
  // Cabinet.
  const std::uint64_t outer = DefinitionContext(state, first->front().Id());
  const std::vector<EntityId> instances = LiveIds(state, ContextList::Instances, outer);
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(ContainerOf(state, instances[0]).layer, structure);
  const EntityId cabinet = ContainerOf(state, instances[0]).definition;
  EXPECT_EQ(state.RecordAt(cabinet).As<detail::DefinitionData>().name, "Cabinet");
  // The lookup has as many entries as the paste added definitions: three now, and one after the
  // second paste. It is not a running total, which would be four by then.
  EXPECT_EQ(snapshot.LookupForModel(b.GetModel()).size(), 3u);

  const auto second = PasteInto(b, b.Root(), snapshot, Transform::Translation({3, 0, 0}));
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(state.definitions.size(), 4u);  // only the outer group's definition is new
  EXPECT_EQ(state.materials.size(), materials + 2);
  EXPECT_EQ(state.layers.size(), layers + 1);
  const std::vector<EntityId> again = LiveIds(state, ContextList::Instances,
                                              DefinitionContext(state, second->front().Id()));
  ASSERT_EQ(again.size(), 1u);
  // Both pasted groups place the same Cabinet. Its inner definition is reused along with it, which
  // is why the definition count goes from 3 to 4 and not to 6.
  EXPECT_EQ(ContainerOf(state, again[0]).definition, cabinet);
  EXPECT_EQ(snapshot.LookupForModel(b.GetModel()).size(), 1u);

  // One Undo for each paste, so the Cabinet that the snapshot's first paste made is gone from the
  // model as well.
  ASSERT_TRUE(b.GetModel().Undo().has_value());
  ASSERT_TRUE(b.GetModel().Undo().has_value());
  // The end of the table is taken after the undos. Undone records keep their places in it, so an
  // id at or past this mark belongs to the third paste, and a stale reference to the first Cabinet
  // would show up as a smaller id.
  const std::uint64_t tableEnd = state.EntityCount();
  const auto third = PasteInto(b, b.Root(), snapshot);
  ASSERT_TRUE(third.has_value()) << third.error().message;
  EXPECT_GE(third->front().Id().GetValue(), tableEnd);
  const std::vector<EntityId> fresh = LiveIds(state, ContextList::Instances,
                                              DefinitionContext(state, third->front().Id()));
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_NE(ContainerOf(state, fresh[0]).definition, cabinet);
  EXPECT_GE(ContainerOf(state, fresh[0]).definition.GetValue(), tableEnd);
  // The undone materials have left the list, so the count is again the seeded one plus two and not
  // plus four. The id check on the last entry shows that it is a fresh copy.
  EXPECT_EQ(state.materials.size(), materials + 2);
  EXPECT_GE(state.materials.back().GetValue(), tableEnd);
}

// Pasting into the model the snapshot came from treats the two container kinds differently: a
// group gets a definition of its own, while the component instance inside it goes on placing the
// existing Cabinet. The second half tries a paste that would make Cabinet contain itself.
TEST(PasteTest, InTheSourceModelGroupsCopyTheirDefinitionAndInstancesReuseIt) {
  TopologyModel a;
  const Source source = BuildSource(a);
  const EntityId instance = LiveIds(a.State(), ContextList::Instances,
                                    DefinitionContext(a.State(), source.group)).front();
  const EntityId cabinet = ContainerOf(a.State(), instance).definition;
  const std::uint64_t outer = DefinitionContext(a.State(), source.group);
  const EntitySnapshot groups = CaptureOf(a, {source.group});
  const auto pastedGroup = PasteInto(a, a.Root(), groups);
  ASSERT_TRUE(pastedGroup.has_value()) << pastedGroup.error().message;
  const ModelState& state = a.State();
  const EntityId copy = ContainerOf(state, pastedGroup->front().Id()).definition;
  // A shared definition would make an edit inside the pasted group change the source group too, so
  // the two must differ.
  EXPECT_NE(copy, ContainerOf(state, source.group).definition);
  EXPECT_EQ(state.RecordAt(copy).As<detail::DefinitionData>().name, "");
  const std::vector<EntityId> inside =
      LiveIds(state, ContextList::Instances, DefinitionContext(state, pastedGroup->front().Id()));
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(ContainerOf(state, inside[0]).definition, cabinet);
  // Still wood and paint, the two that BuildSource made.
  EXPECT_EQ(state.materials.size(), 2u);

  // An instance pasted where it would contain itself.
  const Entities outerContext(a.GetModel().State(), outer);
  // The instance lies in the outer group's context, so it is captured from there and not from the
  // root. A new snapshot also gives the last check its meaning: nothing was pasted from it before,
  // so any recorded context could only come from the refused paste.
  auto snapshot = EntitySnapshot::Capture(outerContext, Elements(a, {instance}));
  ASSERT_TRUE(snapshot.has_value());
  // The target is Cabinet's own context. An instance of Cabinet placed there would nest Cabinet in
  // itself without end.
  const auto cycle = PasteInto(a, Entities(a.GetModel().State(), source.componentContext), *snapshot);
  ASSERT_FALSE(cycle.has_value());
  EXPECT_EQ(cycle.error().code, ModelError::kDefinitionCycle);
  EXPECT_TRUE(snapshot->GetData().pasted_contexts.empty());
}

// One plane is pasted straight into the root and the other arrives inside a group. The first must
// come out inactive, the second must keep its state.
TEST(PasteTest, SectionPlanesStayActiveOnlyInsidePastedDefinitions) {
  TopologyModel m;
  EntityId plane;
  EntityId group;
  Write(m, [&](detail::MutationWriter& w) {
    // Both planes are created from the same active data, so a difference after the paste can only
    // come from where each one lands.
    detail::SectionPlaneData data;
    data.active = true;
    plane = w.CreateEntity(EntityKind::SectionPlane, data);
    w.AddToContext(0, plane);
    const DefinitionRef d = NewDefinition(w, "");
    const EntityId inner = w.CreateEntity(EntityKind::SectionPlane, data);
    w.AddToContext(d.context, inner);
    group = NewContainer(w, 0, d.id, EntityKind::Group);
  });
  const auto pasted = PasteInto(m, m.Root(), CaptureOf(m, {plane, group}));
  ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
  // The results are read by position below: the plane first and the group second, in the order in
  // which they were captured.
  ASSERT_EQ(pasted->size(), 2u);
  const ModelState& state = m.State();
  EXPECT_FALSE(state.RecordAt((*pasted)[0].Id()).As<detail::SectionPlaneData>().active);
  // This is the context of the pasted group's definition, so the annotation found in it is the
  // pasted plane, not the source's.
  const std::uint64_t inside = DefinitionContext(state, (*pasted)[1].Id());
  const std::vector<EntityId> annotations = LiveIds(state, ContextList::Annotations, inside);
  ASSERT_EQ(annotations.size(), 1u);
  EXPECT_TRUE(state.RecordAt(annotations[0]).As<detail::SectionPlaneData>().active);
}

// One snapshot serves all the cases, so the check of its caches after the loop covers every
// refusal at once; an entry left behind by any of them would still be there.
TEST(PasteTest, RefusalsLeaveTheModelAndCachesAsTheyWere) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  const EntitySnapshot snapshot = CaptureOf(m, box);
  TopologyModel other;
  Transform singular = Transform::Identity();
  // A zero axis flattens everything along z, so the placement has no inverse.
  singular.z_axis = {0, 0, 0};
  Transform far = Transform::Identity();
  // Every number in this placement is finite, so looking at the transform alone does not reveal
  // the problem. It appears in the result: a corner at x = 1 goes to 1e308 + 1e308 = 2e308, past
  // the largest double of about 1.8e308.
  far.translation = {1e308, 0, 0};
  far.x_axis = {1e308, 0, 0};
  struct Case {
    const char* name;
    bool foreignOperation;
    Transform placement;
    ModelErrorCode code;
  };
  const Case cases[] = {
      {"operation of another model", true, Transform::Identity(), ModelError::kInvalidOperation},
      {"singular", false, singular, ModelError::kTransform},
      {"out of range", false, far, ModelError::kTransform},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Step(m, [&](ModelOperation& op) {
      if (!c.foreignOperation) return m.Root().PasteEntities(op, snapshot, c.placement);
      // The operation is begun on the other model but handed to this model's context, while this
      // model's own operation from Step is open.
      auto foreign = other.GetModel().BeginOperation("other");
      return m.Root().PasteEntities(*foreign, snapshot, c.placement);
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, c.code);
  }
  EXPECT_TRUE(snapshot.GetData().pasted_ids.empty());
  EXPECT_TRUE(snapshot.GetData().pasted_contexts.empty());
}

/// A group over a grid of triangles with paint and a layer: more than 65,536 entities.
struct Grid {
  TopologyModel m;
  EntityId group;
};

// The build has no varying input, so two calls give equal models, which the tests below need when
// they compare dumps of two grids. No two triangles share a side: each brings a face, a loop,
// three edge uses and three edges, so 14,400 triangles make 115,200 entities before the vertices
// are counted.
void BuildGrid(Grid& g) {
  Write(g.m, [&](detail::MutationWriter& w) {
    const EntityId paint = NewMaterial(w, "paint");
    const EntityId layer = NewLayer(w, "grid");
    const DefinitionRef d = NewDefinition(w, "");
    Mesher mesh(w, d.context);
    for (int i = 0; i < 120; ++i) {
      for (int j = 0; j < 120; ++j) {
        // Paint goes on every third diagonal and the layer on odd j, so faces with both, either
        // and neither occur; cells (2,1), (0,0), (0,1) and (1,0) are one of each.
        const topology_testing::FaceStyle style{.material = (i + j) % 3 ? std::nullopt : std::optional(paint),
                                                .layer = j % 2 ? std::optional(layer) : std::nullopt};
        mesh.Face({{double(i), double(j), 0}, {i + 1.0, double(j), 0}, {i + 1.0, j + 1.0, 0}}, style);
      }
    }
    g.group = NewContainer(w, 0, d.id, EntityKind::Group);
  });
}

// A paste changes its model, so each path gets a grid of its own and the two end states are
// compared.
TEST(PasteTest, TheBulkPathWritesWhatTheOneByOnePathWrites) {
  Grid bulk;
  Grid single;
  BuildGrid(bulk);
  BuildGrid(single);
  const std::uint64_t contents = LiveContents(bulk.m.State(), DefinitionContext(bulk.m.State(), bulk.group)).size();
  // Below this size the bulk path might not be taken, and the comparison would then set the
  // one-by-one path against itself.
  ASSERT_GE(contents, detail::kParallelMinItems);
  std::atomic<int> bulkStarts{0};
  std::atomic<int> singleStarts{0};
  // The starter launches real threads and counts them, which is how the test learns which path
  // ran. It holds the counter by reference, so the counter has to outlive the paste.
  const auto counting = [](std::atomic<int>& starts) -> detail::ThreadStarter {
    return [&starts](std::function<void()> work) {
      ++starts;
      return std::thread(std::move(work));
    };
  };
  // The detail function is called directly because the settings that choose the path are passed
  // there.
  const auto paste = [](Grid& g, const detail::PasteSettings& settings) {
    const EntitySnapshot snapshot = CaptureOf(g.m, {g.group});
    return Step(g.m, [&](ModelOperation& op) {
      return detail::PasteSnapshot(g.m.Root(), op, snapshot, Transform::Translation({0, 0, 1}), settings);
    });
  };
  const auto a = paste(bulk, {{4, counting(bulkStarts)}, detail::BulkPaste::Allowed});
  const auto b = paste(single, {{4, counting(singleStarts)}, detail::BulkPaste::Off});
  ASSERT_TRUE(a.has_value()) << a.error().message;
  ASSERT_TRUE(b.has_value()) << b.error().message;
  EXPECT_GT(bulkStarts.load(), 0);  // the bulk phases ran on workers
  // This run was given a working starter too, so zero means that the one-by-one path did not ask
  // for a thread.
  EXPECT_EQ(singleStarts.load(), 0);
  EXPECT_EQ(ExactDump(bulk.m.State()), ExactDump(single.m.State()));
}

TEST(PasteTest, BulkWorkersThatCannotStartLeaveTheirRangesToTheCaller) {
  Grid reference;
  Grid failing;
  BuildGrid(reference);
  BuildGrid(failing);
  std::atomic<int> calls{0};
  // Calls 2, 4, 6 and so on throw std::system_error, the exception std::thread itself throws when
  // the system cannot start a thread. The other calls start real workers, so started and failed
  // ranges are mixed within one paste.
  const detail::ThreadStarter everyOtherFails = [&](std::function<void()> work) {
    if (calls++ % 2 == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(work));
  };
  const auto paste = [](Grid& g, const detail::ThreadStarter& start) {
    const EntitySnapshot snapshot = CaptureOf(g.m, {g.group});
    return Step(g.m, [&](ModelOperation& op) {
      return detail::PasteSnapshot(g.m.Root(), op, snapshot, Transform::Identity(),
                                   {{8, start}, detail::BulkPaste::Allowed});
    });
  };
  // This paste has the same placement and first setting but a starter that does not fail on
  // purpose, and gives the state the other must equal.
  ASSERT_TRUE(paste(reference, detail::DefaultThreadStarter()).has_value());
  const auto pasted = paste(failing, everyOtherFails);
  ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
  // At least eight calls were made, so at least four of them threw. Without this check the test
  // could pass with no failure having happened.
  EXPECT_GT(calls.load(), 7);
  EXPECT_EQ(ExactDump(failing.m.State()), ExactDump(reference.m.State()));
}

/// The live vertices of the root context at `at`.
std::size_t VerticesAt(const ModelState& state, const Point& at) {
  std::size_t count = 0;
  for (EntityId v : LiveIds(state, ContextList::Vertices)) {
    // The tolerance matters for the third row, where the context's vertex lies 4e-10 beside the
    // point and must still be counted as lying there.
    count += cgmath::Distance(PositionOf(state, v), at) <= cgmath::kDistanceTolerance ? 1 : 0;
  }
  return count;
}

// A rectangle pasted so that its corner lands on a loose edge's end (the first row), on a
// corner of another face, or 4e-10 beside the end: joining keeps one vertex there, which the
// loose edge or the face now shares; kept apart, two vertices lie at one point.
TEST(PasteTest, AVertexLandingOnAVertexOfTheContextJoinsItWhenAsked) {
  struct Row {
    const char* name;
    bool loose;
    Point landing;
  };
  const Row rows[] = {
      {"a loose edge's end", true, {5, 3, 0}},
      {"a face's corner", false, {5, 3, 0}},
      {"4e-10 beside a loose edge's end", true, {5 + 4e-10, 3, 0}},
  };
  for (const Row& row : rows) {
    // Each row runs in both modes on a new model, so the only difference between the two runs is
    // the joining.
    for (const PastedVertices vertices : {PastedVertices::Apart, PastedVertices::JoinLanded}) {
      const bool join = vertices == PastedVertices::JoinLanded;
      SCOPED_TRACE(fmt::format("{}, {}", row.name, join ? "joined" : "apart"));
      TopologyModel m;
      EntityId rectangle;
      EntityId landed;
      Write(m, [&](detail::MutationWriter& w) {
        Mesher mesher(w, 0);
        // The rectangle's first corner is the origin, so the translation by (5, 3, 0) brings
        // exactly that corner to the landing point. The pasted copy covers x from 5 to 7, the
        // other shape x from 4 to 5, and they touch only there.
        rectangle = mesher.Face({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
        if (row.loose) {
          // The landing point is given first here and in the face below, because the lookup of the
          // kept vertex reads the start of the loose edge or of the face's first edge.
          landed = mesher.Edge(mesher.Vertex(row.landing), mesher.Vertex({4, 4, 0})).first;
        } else {
          landed = mesher.Face({row.landing, {4, 4, 0}, {4, 3, 0}});
        }
      });
      const EntitySnapshot snapshot = CaptureOf(m, {rectangle});
      const std::size_t facesBefore = LiveIds(m.State(), ContextList::Faces).size();
      const std::size_t edgesBefore = LiveIds(m.State(), ContextList::Edges).size();
      const auto pasted = Step(m, [&](ModelOperation& op) {
        return m.Root().PasteEntities(op, snapshot, Transform::Translation({5, 3, 0}), vertices);
      });
      ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
      const ModelState& state = m.State();
      EXPECT_EQ(pasted->size(), 5u);
      EXPECT_EQ(LiveIds(state, ContextList::Faces).size(), facesBefore + 1);
      // Four new edges in both modes: joining merges the vertex but no edges.
      EXPECT_EQ(LiveIds(state, ContextList::Edges).size(), edgesBefore + 4);
      EXPECT_EQ(VerticesAt(state, {5, 3, 0}), join ? 1u : 2u);
      if (!join) continue;
      // The context's own vertex stays, where it was, and the pasted edges now meet it.
      EntityId kept;
      if (row.loose) {
        kept = state.RecordAt(landed).As<detail::EdgeData>().start;
      } else {
        const auto& face = state.RecordAt(landed).As<detail::FaceData>();
        const EntityId use = state.RecordAt(face.loops[0]).As<detail::LoopData>().edge_uses[0];
        const EntityId edge = state.RecordAt(use).As<detail::EdgeUseData>().edge;
        kept = state.RecordAt(edge).As<detail::EdgeData>().start;
      }
      // The comparison is exact. In the third row the kept vertex must stay at 5 + 4e-10 and not
      // be drawn to the pasted corner at 5.
      EXPECT_EQ(PositionOf(state, kept), row.landing);
      std::size_t meeting = 0;
      for (const DrawingElement& element : *pasted) {
        if (element.Kind() != EntityKind::Edge) continue;
        const auto& edge = state.RecordAt(element.Id()).As<detail::EdgeData>();
        // Two sides of the rectangle meet at its corner, so exactly two pasted edge ends must name
        // the kept vertex. Either end may do so, depending on how the edge runs.
        meeting += (edge.start == kept ? 1 : 0) + (edge.end == kept ? 1 : 0);
      }
      EXPECT_EQ(meeting, 2u);
    }
  }
}

}  // namespace
}  // namespace model::edit_testing
