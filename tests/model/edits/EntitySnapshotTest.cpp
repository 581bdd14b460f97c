// Capturing selections and previewing pastes: what a snapshot holds, the slot index, the
// refusals, preview points and runs, deep nesting and worker threads that cannot start.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <functional>
#include <system_error>

#include "model/support/ClipboardSupport.h"

namespace model::edit_testing {
namespace {

using Data = EntitySnapshot::Data;
using detail::ContextList;

// Works on its own copy, so the caller's order survives. Duplicates are kept, which means a
// comparison of two sorted lists still fails if an id was captured twice.
std::vector<EntityId> Sorted(std::vector<EntityId> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The expected ids are gathered by walking the live model from the face down to its vertices, so
// the check does not depend on the order in which the capture visits entities.
TEST(EntitySnapshotTest, OneFaceTakesItsBoundaryPaintAndLayer) {
  TopologyModel m;
  EntityId material;
  EntityId layer;
  EntityId face;
  Write(m, [&](detail::MutationWriter& w) {
    material = NewMaterial(w, "oak");
    layer = NewLayer(w, "L");
    Mesher mesh(w, 0);
    face = mesh.Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {.material = material, .layer = layer});
    mesh.Face({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}});  // a neighbour that stays out
  });
  const auto snapshot = EntitySnapshot::Capture(m.Root(), Elements(m, {face}));
  ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message;
  const Data& data = snapshot->GetData();
  const ModelState& state = m.State();
  const auto& faceData = state.RecordAt(face).As<detail::FaceData>();
  // The walk goes from face to loops, edge uses, edges and then both ends. A square gives 1 face,
  // 1 loop, 4 uses, 4 edges and 8 ends, and each corner is met twice because two edges share it.
  std::vector<EntityId> expected{face};
  for (EntityId loop : faceData.loops) {
    expected.push_back(loop);
    for (EntityId use : state.RecordAt(loop).As<detail::LoopData>().edge_uses) {
      expected.push_back(use);
      const EntityId edge = state.RecordAt(use).As<detail::EdgeUseData>().edge;
      expected.push_back(edge);
      expected.push_back(state.RecordAt(edge).As<detail::EdgeData>().start);
      expected.push_back(state.RecordAt(edge).As<detail::EdgeData>().end);
    }
  }
  // The ids must be sorted first, since std::unique drops only adjacent repeats. The 18 ids shrink
  // to 14 once the 8 ends become 4 distinct vertices.
  std::vector<EntityId> inContext = Sorted(expected);
  inContext.erase(std::unique(inContext.begin(), inContext.end()), inContext.end());
  expected = inContext;
  // Material and layer are added after inContext is fixed: they have to be among the captured ids,
  // 16 in all, but must not be listed as contents of a context.
  expected.push_back(material);
  expected.push_back(layer);
  EXPECT_EQ(Sorted(data.ids), Sorted(expected));
  // The selected element comes first, so it takes slot 0.
  EXPECT_EQ(data.ids.front(), face);
  EXPECT_EQ(data.roots, std::vector<EntityId>{face});
  ASSERT_EQ(data.context_ids.size(), 1u);
  // Compared without sorting the actual value, so the contents of a context have to be in
  // ascending id order here.
  EXPECT_EQ(data.context_ids.at(0), inContext);
  EXPECT_EQ(data.model_id, m.GetModel().GetId());
  // A slot is the shared index into ids and records. SlotOf has to invert ids exactly, or a lookup
  // would read the record of another entity.
  for (std::uint32_t slot = 0; slot < data.ids.size(); ++slot) {
    EXPECT_EQ(data.SlotOf(data.ids[slot]), slot);
    EXPECT_EQ(data.records[slot].kind, state.RecordAt(data.ids[slot]).Kind());
  }
  EXPECT_TRUE(data.sparse_slots.empty());
  // An id far beyond the captured ones must give kMissing and not an index past the end of the
  // table.
  EXPECT_EQ(data.SlotOf(EntityId(10'000)), Data::kMissing);
}

// A curve spans all its edges, so a copy of only some of them cannot refer to it. Those edges are
// copied as plain edges.
TEST(EntitySnapshotTest, ACurveIsTakenOnlyWhole) {
  TopologyModel m;
  const CircleIds circle = AddCircle(m, {0, 0, 0}, 1.0, 8);
  struct Case {
    const char* name;
    std::vector<EntityId> edges;
    bool curve;
  };
  // Two of the eight edges stand for a partial selection, all eight for a whole one.
  const Case cases[] = {{"some edges", {circle.edges[0], circle.edges[1]}, false},
                        {"every edge", circle.edges, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto snapshot = EntitySnapshot::Capture(m.Root(), Elements(m, c.edges));
    ASSERT_TRUE(snapshot.has_value());
    const Data& data = snapshot->GetData();
    // The curve's record must be present exactly when all its edges are.
    EXPECT_EQ(data.SlotOf(circle.arc) != Data::kMissing, c.curve);
    for (EntityId edge : c.edges) {
      const auto& copy = data.records[data.SlotOf(edge)].As<detail::EdgeData>();
      // The copied edges have to agree with that. An edge that still named the curve in the
      // partial case would point at an entity the snapshot does not hold.
      EXPECT_EQ(copy.Curve().has_value(), c.curve);
    }
    // The model keeps its curve either way.
    EXPECT_EQ(m.State().RecordAt(c.edges[0]).As<detail::EdgeData>().Curve(), circle.arc);
  }
}

// A chain of containers for the nesting tests. A root group shows outer, outer holds two instances
// of middle, and middle holds a group of inner and an instance of an empty definition. Middle is
// thus reachable by two paths.
struct Nested {
  DefinitionRef outer;   // a group's definition
  DefinitionRef middle;  // a component
  DefinitionRef inner;   // a group's definition
  DefinitionRef empty;
  EntityId group;
  EntityId second;  // another instance of the middle component, in the outer definition
};

// Builds from the inside out, because placing a container needs the id of the definition it shows.
// The ids are written through the reference capture and returned together once the write is done.
Nested BuildNested(TopologyModel& m) {
  Nested n;
  Write(m, [&](detail::MutationWriter& w) {
    n.inner = NewDefinition(w, "");
    Mesher(w, n.inner.context).Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    n.middle = NewDefinition(w, "Middle");
    NewContainer(w, n.middle.context, n.inner.id, EntityKind::Group);
    // A definition without contents, to check that being empty is not the same as being left out.
    n.empty = NewDefinition(w, "Empty");
    NewContainer(w, n.middle.context, n.empty.id, EntityKind::ComponentInstance);
    n.outer = NewDefinition(w, "");
    NewContainer(w, n.outer.context, n.middle.id, EntityKind::ComponentInstance);
    n.second = NewContainer(w, n.outer.context, n.middle.id, EntityKind::ComponentInstance,
                            Transform::Translation({5, 0, 0}));
    // Context 0 is the root, which makes this group the only element that can be selected from
    // m.Root().
    n.group = NewContainer(w, 0, n.outer.id, EntityKind::Group);
  });
  return n;
}

TEST(EntitySnapshotTest, NestedDefinitionsAreTakenOnceEachUnderTheirOwnContext) {
  TopologyModel m;
  const Nested n = BuildNested(m);
  // The same group is selected twice on purpose; it must still appear as a single root.
  const std::vector<DrawingElement> twice = Elements(m, {n.group, n.group});
  const auto snapshot = EntitySnapshot::Capture(m.Root(), twice);
  ASSERT_TRUE(snapshot.has_value());
  const Data& data = snapshot->GetData();
  EXPECT_EQ(data.roots, std::vector<EntityId>{n.group});
  // Middle is met through two instances and inner and empty hang below it, yet each definition
  // must be captured once. A capture that followed each instance separately would count them
  // twice.
  for (const DefinitionRef& d : {n.outer, n.middle, n.inner, n.empty}) {
    EXPECT_EQ(std::count(data.ids.begin(), data.ids.end(), d.id), 1);
    ASSERT_TRUE(data.context_ids.contains(d.context)) << d.context;
    // The order of the contents is compared too, not only which ids are there.
    EXPECT_EQ(data.context_ids.at(d.context), LiveContents(m.State(), d.context));
  }
  // The empty definition still has an entry, so at() finds an empty list here and does not throw.
  EXPECT_TRUE(data.context_ids.at(n.empty.context).empty());
  // Nothing inside the nested definitions may leak into the root's list, which holds just the
  // selected group.
  EXPECT_EQ(data.context_ids.at(0), std::vector<EntityId>{n.group});
}

// The slot index has two forms, a table over a range of ids and a hash map. A few entities with a
// wide gap between their ids should choose the map, neighbouring ids the table.
TEST(EntitySnapshotTest, SpreadIdsUseTheHashIndex) {
  TopologyModel m;
  std::vector<EntityId> edges;
  Write(m, [&](detail::MutationWriter& w) {
    Mesher mesh(w, 0);
    edges.push_back(mesh.Edge(mesh.Vertex({0, 0, 0}), mesh.Vertex({1, 0, 0})).first);
    // The layers only use up ids. They push the second edge and its vertices thousands of ids away
    // from the first edge, and none of them is selected.
    for (int i = 0; i < 5000; ++i) w.CreateEntity(EntityKind::Layer, detail::LayerData{});
    edges.push_back(mesh.Edge(mesh.Vertex({0, 1, 0}), mesh.Vertex({1, 1, 0})).first);
  });
  const auto spread = EntitySnapshot::Capture(m.Root(), Elements(m, edges));
  ASSERT_TRUE(spread.has_value());
  // Two edges with two vertices each make 6 entries. Only one of the two indexes may be filled.
  EXPECT_EQ(spread->GetData().sparse_slots.size(), 6u);
  EXPECT_TRUE(spread->GetData().dense_slots.empty());
  for (std::uint32_t slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(spread->GetData().SlotOf(spread->GetData().ids[slot]), slot);
  }
  // This id is not part of the selection, so the hash lookup has to report it as missing.
  EXPECT_EQ(spread->GetData().SlotOf(EntityId(5)), Data::kMissing);
  // One edge and its two vertices have adjacent ids, so a table of 3 entries is enough. The size
  // also shows that the table covers the captured range and not the thousands of ids that exist in
  // the model.
  const auto compact = EntitySnapshot::Capture(m.Root(), Elements(m, {edges[0]}));
  ASSERT_TRUE(compact.has_value());
  EXPECT_TRUE(compact->GetData().sparse_slots.empty());
  EXPECT_EQ(compact->GetData().dense_slots.size(), 3u);
}

TEST(EntitySnapshotTest, Refusals) {
  TopologyModel m;
  const Nested n = BuildNested(m);
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  TopologyModel other;
  const std::vector<EntityId> foreign = AddBox(other, {0, 0, 0}, {1, 1, 1});
  // A vertex really present in the root, so the refusal comes from its kind and not from a stale
  // id.
  const EntityId vertex = m.State().contexts[0].vertices.front();
  // An instance is a kind that can be copied, but this one lives in the outer definition's context
  // and not in the root, so only its place can be the reason to refuse it.
  const EntityId inner = LiveContents(m.State(), n.outer.context).front();
  struct Case {
    const char* name;
    Entities context;
    std::vector<DrawingElement> elements;
    const char* message;
  };
  // Each row breaks one condition and keeps the rest valid. The row with another model lists a
  // good element first, so checking the first element alone would not be enough.
  const Case cases[] = {
      {"empty", m.Root(), {}, "Copy requires a nonempty valid selection"},
      {"no context", Entities(), Elements(m, {box[0]}), "Copy requires a nonempty valid selection"},
      {"vertex", m.Root(), {DrawingElement(m.GetModel().State(), vertex, EntityKind::Vertex)},
       "Unsupported clipboard element"},
      {"definition", m.Root(),
       {DrawingElement(m.GetModel().State(), n.outer.id, EntityKind::ComponentDefinition)},
       "Unsupported clipboard element"},
      {"other model", m.Root(), {Elements(m, {box[0]})[0], Elements(other, foreign)[0]},
       "Copy selection is outside the active context"},
      {"other context", m.Root(), Elements(m, {inner}), "Copy selection is outside the active context"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto snapshot = EntitySnapshot::Capture(c.context, c.elements);
    ASSERT_FALSE(snapshot.has_value());
    // The error is compared as a whole, so its code has to match as well as its text.
    EXPECT_EQ(snapshot.error(), ModelError(ModelError::kInvalidEntity, c.message));
  }
}

// A selection can be captured and still give no lines to draw. HasPreview tells the two apart
// without building the points.
TEST(EntitySnapshotTest, HasPreviewNeedsSomethingToDraw) {
  TopologyModel m;
  EntityId screenText;
  EntityId edge;
  Write(m, [&](detail::MutationWriter& w) {
    detail::TextData text;
    text.text = "title";
    // The text is pinned to a place on the screen, so it has no position in the model that a
    // preview could move along with the paste.
    text.screen_position = cgmath::Point2<double>{10, 10};
    screenText = w.CreateEntity(EntityKind::Text, text);
    w.AddToContext(0, screenText);
    Mesher mesh(w, 0);
    edge = mesh.Edge(mesh.Vertex({0, 0, 0}), mesh.Vertex({1, 0, 0})).first;
  });
  const auto texts = EntitySnapshot::Capture(m.Root(), Elements(m, {screenText}));
  const auto edges = EntitySnapshot::Capture(m.Root(), Elements(m, {edge}));
  // Both captures have to succeed; the text is a valid selection even though it has no preview.
  ASSERT_TRUE(texts && edges);
  EXPECT_FALSE(texts->HasPreview(m.Root()));
  EXPECT_TRUE(edges->HasPreview(m.Root()));
  EXPECT_TRUE(edges->HasPreview(Entities()));  // no destination: the captured contents
  // The runs argument may be null when the caller does not need them. Points come in pairs, one
  // pair for each edge: the edge from (0,0,0) to (1,0,0), moved up by 2, gives (0,0,2) and
  // (1,0,2).
  const auto points = edges->Preview(m.Root(), Transform::Translation({0, 0, 2}), nullptr);
  EXPECT_EQ(points, (std::vector<Point>{{0, 0, 2}, {1, 0, 2}}));
}

// A paste reuses a definition that the destination already has, so the preview must draw that
// definition as it is now. Only where the destination has none does it draw the captured contents.
TEST(EntitySnapshotTest, PreviewUsesLiveDefinitionsWhereThePasteWould) {
  TopologyModel m;
  DefinitionRef chair;
  EntityId instance;
  Write(m, [&](detail::MutationWriter& w) {
    chair = NewDefinition(w, "Chair");
    Mesher mesh(w, chair.context);
    mesh.Edge(mesh.Vertex({0, 0, 0}), mesh.Vertex({1, 0, 0}));
    instance = NewContainer(w, 0, chair.id, EntityKind::ComponentInstance,
                            Transform::Translation({0, 0, 1}));
  });
  const auto snapshot = EntitySnapshot::Capture(m.Root(), Elements(m, {instance}));
  ASSERT_TRUE(snapshot.has_value());
  // The live definition changes after the copy; the source model's preview shows the change.
  Write(m, [&](detail::MutationWriter& w) {
    Mesher mesh(w, chair.context);
    mesh.Edge(mesh.Vertex({0, 0, 0}), mesh.Vertex({0, 3, 0}));
  });
  // The captured edge runs from (0,0,0) to (1,0,0) and the instance lifts it by 1, which gives
  // these two points.
  const Point captured[] = {{0, 0, 1}, {1, 0, 1}};
  // In the source model the definition now has two edges at two points each, so 4 points show that
  // the live contents were used.
  EXPECT_EQ(snapshot->Preview(m.Root(), Transform::Identity(), nullptr).size(), 4u);
  // This model has never seen the definition, so the preview falls back to the captured edge and
  // the later change must not show.
  TopologyModel other;
  EXPECT_EQ(snapshot->Preview(other.Root(), Transform::Identity(), nullptr),
            std::vector<Point>(std::begin(captured), std::end(captured)));
  // After a paste into the other model its copy of the definition stands in; once that copy
  // has an edge more, the preview shows it.
  const auto pasted = Step(other, [&](ModelOperation& op) {
    return other.Root().PasteEntities(op, *snapshot, Transform::Identity());
  });
  ASSERT_TRUE(pasted.has_value()) << pasted.error().message;
  // Found through the pasted instance, since the copied definition has a context of its own in
  // this model.
  const std::uint64_t copyContext = DefinitionContext(other.State(), pasted->front().Id());
  // Each pair maps a captured context to the context that stands in for it in the given model.
  EXPECT_EQ(snapshot->LookupForModel(other.GetModel()),
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{chair.context, copyContext}}));
  Write(other, [&](detail::MutationWriter& w) {
    Mesher mesh(w, copyContext);
    // Drawn into the copy only. The preview must then give 4 points: the pasted edge and this one.
    mesh.Edge(mesh.Vertex({5, 5, 5}), mesh.Vertex({6, 5, 5}));
  });
  EXPECT_EQ(snapshot->Preview(other.Root(), Transform::Identity(), nullptr).size(), 4u);
  EXPECT_TRUE(snapshot->LookupForModel(m.GetModel()).empty());
}

// A run marks the stretch of points that turn together towards the camera. An instance nested
// inside such a run turns with it, so it must not open a second one.
TEST(EntitySnapshotTest, NestedFacesCameraInstancesMakeOneRun) {
  TopologyModel m;
  EntityId outer;
  Write(m, [&](detail::MutationWriter& w) {
    // The last argument makes the definition face the camera. Inner and Sign both do, which is
    // what would produce two runs if nesting were ignored.
    const DefinitionRef inner = NewDefinition(w, "Inner", true);
    Mesher innerMesh(w, inner.context);
    innerMesh.Edge(innerMesh.Vertex({0, 0, 0}), innerMesh.Vertex({1, 0, 0}));
    const DefinitionRef sign = NewDefinition(w, "Sign", true);
    Mesher signMesh(w, sign.context);
    signMesh.Edge(signMesh.Vertex({0, 0, 0}), signMesh.Vertex({0, 1, 0}));
    NewContainer(w, sign.context, inner.id, EntityKind::ComponentInstance);
    outer = NewContainer(w, 0, sign.id, EntityKind::ComponentInstance, Transform::Translation({2, 0, 0}));
    Mesher root(w, 0);
    // An ordinary edge outside the sign. Its points must stay out of the run.
    root.Edge(root.Vertex({9, 9, 0}), root.Vertex({9, 8, 0}));
  });
  std::vector<DrawingElement> all = m.Root().Elements();
  const auto snapshot = EntitySnapshot::Capture(m.Root(), all);
  ASSERT_TRUE(snapshot.has_value());
  std::vector<EntitySnapshot::FacingRun> runs;
  TopologyModel other;
  const auto points = snapshot->Preview(other.Root(), Transform::Identity(), &runs);
  // Three edges give 6 points. The sign's own edge and the nested one make up the 4 points of the
  // run, and the root edge accounts for the other 2.
  ASSERT_EQ(points.size(), 6u);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end - runs[0].begin, 4u);
  // The run carries the placement of the outermost instance, which is what the whole stretch turns
  // around.
  EXPECT_EQ(runs[0].transform, Transform::Translation({2, 0, 0}));
}

/// Runs `body` on a thread with a 512 KiB stack.
void OnSmallStack(const std::function<void()>& body) {
  // std::thread offers no way to choose a stack size, so the thread is made with pthreads. The
  // function returns void because the ASSERT macros need that.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
  pthread_t thread;
  // A pthread start routine takes just one void pointer, so the body is copied to the heap and the
  // new thread becomes its owner.
  auto* work = new std::function<void()>(body);
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* arg) -> void* {
                  // Taking ownership first means the copy is freed when the routine ends.
                  std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(arg));
                  (*run)();
                  return nullptr;
                },
                work),
            0);
  // Joining before the return lets body capture the caller's locals by reference, and what it
  // wrote to them can be read once this function is back.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// 512 KiB shared by 5000 levels leaves about 104 bytes for each, too little for a recursive call
// per level. Capture, preview, paste and commit therefore have to walk the nesting without deep
// recursion.
TEST(EntitySnapshotTest, FiveThousandNestedDefinitionsFitASmallStack) {
  constexpr int kDepth = 5000;
  TopologyModel m;
  EntityId top;
  Write(m, [&](detail::MutationWriter& w) {
    // The innermost definition holds the only edge, so any preview point has to come through the
    // full depth.
    DefinitionRef previous = NewDefinition(w, "D0");
    Mesher mesh(w, previous.context);
    mesh.Edge(mesh.Vertex({0, 0, 0}), mesh.Vertex({1, 0, 0}));
    for (int level = 1; level < kDepth; ++level) {
      const DefinitionRef next = NewDefinition(w, fmt::format("D{}", level));
      // Odd levels are groups and even levels component instances, so both kinds are followed on
      // the way down. Each step adds 1 in z.
      NewContainer(w, next.context, previous.id, level % 2 ? EntityKind::Group : EntityKind::ComponentInstance,
                   Transform::Translation({0, 0, 1}));
      previous = next;
    }
    top = NewContainer(w, 0, previous.id, EntityKind::ComponentInstance);
  });
  TopologyModel other;
  std::optional<EntitySnapshot> snapshot;
  std::vector<Point> preview;
  std::optional<std::expected<std::vector<DrawingElement>, ModelError>> pasted;
  OnSmallStack([&] {
    auto captured = EntitySnapshot::Capture(m.Root(), Elements(m, {top}));
    // A failure just leaves the optionals empty, and the assertions after the join report it. An
    // ASSERT in here would leave only the lambda and not the test.
    if (!captured) return;
    snapshot = *captured;
    preview = snapshot->Preview(other.Root(), Transform::Identity(), nullptr);
    auto op = other.GetModel().BeginOperation("paste");
    if (!op) return;
    pasted = other.Root().PasteEntities(*op, *snapshot, Transform::Identity());
    // After the commit the definitions exist in the other model, so this second preview walks the
    // live copies, also on the small stack. It replaces the first one and must give the same
    // points.
    if (*pasted && op->Commit().has_value()) preview = snapshot->Preview(other.Root(), Transform::Identity(), nullptr);
  });
  ASSERT_TRUE(snapshot.has_value());
  // One context for each of the 5000 definitions, plus the root.
  EXPECT_EQ(snapshot->GetData().context_ids.size(), kDepth + 1u);
  // Levels 1 to 4999 each lift the edge by 1 and the top instance does not move it, so it ends at
  // z = 4999.
  EXPECT_EQ(preview, (std::vector<Point>{{0, 0, kDepth - 1.0}, {1, 0, kDepth - 1.0}}));
  ASSERT_TRUE(pasted.has_value());
  ASSERT_TRUE(pasted->has_value()) << pasted->error().message;
  EXPECT_EQ(other.State().definitions.size(), static_cast<std::size_t>(kDepth));
  topology_testing::ExpectValid(other.State());
}

// A thread that fails to start must not lose its part of the records or stop the others. The
// result is compared with a capture made by a single thread.
TEST(EntitySnapshotTest, AWorkerThatCannotStartLeavesItsRangeToTheCaller) {
  TopologyModel m;
  EntityId group;
  Write(m, [&](detail::MutationWriter& w) {
    const DefinitionRef grid = NewDefinition(w, "");
    Mesher mesh(w, grid.context);
    // 120 by 120 makes 14,400 triangles. The assertion on kParallelMinItems checks that this is
    // enough, as a smaller selection would not exercise the threads at all.
    for (int i = 0; i < 120; ++i) {
      for (int j = 0; j < 120; ++j) mesh.Face({{double(i), double(j), 0}, {i + 1.0, double(j), 0}, {i + 1.0, j + 1.0, 0}});
    }
    group = NewContainer(w, 0, grid.id, EntityKind::Group);
  });
  const std::vector<DrawingElement> selection = Elements(m, {group});
  // One worker, so this reference is made without splitting the work.
  const auto reference = detail::CaptureSnapshot(m.Root(), selection, {1, detail::DefaultThreadStarter()});
  ASSERT_TRUE(reference.has_value());
  ASSERT_GE(reference->GetData().ids.size(), detail::kParallelMinItems);
  std::atomic<int> calls{0};
  std::atomic<int> started{0};
  const detail::ThreadStarter everyOtherFails = [&](std::function<void()> work) {
    // The counter is read before it is raised, so the second, fourth and sixth calls throw.
    // std::thread reports a refused start with the same error type.
    if (calls++ % 2 == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++started;
    return std::thread(std::move(work));
  };
  const auto captured = detail::CaptureSnapshot(m.Root(), selection, {8, everyOtherFails});
  ASSERT_TRUE(captured.has_value());
  // Of 8 workers the caller is one, which leaves 7 starts. Calls 0, 2, 4 and 6 succeed and 1, 3
  // and 5 throw, so 4 threads run, and a failed start does not keep the later ones from being
  // tried.
  EXPECT_EQ(calls.load(), 7);
  EXPECT_EQ(started.load(), 4);
  const Data& a = reference->GetData();
  const Data& b = captured->GetData();
  // The order has to match as well, because slots are positions in this list.
  EXPECT_EQ(a.ids, b.ids);
  ASSERT_EQ(a.records.size(), b.records.size());
  // Collected into one flag, so a mismatch gives one failure and not thousands of messages.
  bool same = true;
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    same = same && a.records[i].kind == b.records[i].kind && a.records[i].Payload() == b.records[i].Payload();
  }
  EXPECT_TRUE(same);
}

}  // namespace
}  // namespace model::edit_testing
