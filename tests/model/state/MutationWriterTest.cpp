// The mutation writer: journaling once per entity, rollback, commit normalisation and
// categories, faces, and the bulk fill of a new context.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/src/state/History.h"
#include "model/src/state/Journal.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/support/DeathSupport.h"
#include "model/support/Dump.h"

namespace model::detail {
namespace {

// Sets only the two ends and leaves the rest of EdgeData at its defaults, so edges made by
// different tests differ in nothing but their ends unless a test changes more.
EdgeData EdgeBetween(EntityId a, EntityId b) {
  EdgeData edge;
  edge.start = a;
  edge.end = b;
  return edge;
}

/// The dump without one line (a context the test knows was left dead).
std::string WithoutLine(std::string dump, const std::string& line) {
  // Removes only the first occurrence, and hands the dump back unchanged when the line is absent.
  // A caller that relies on the line being there therefore has to check for it separately, as
  // AbandonedWriterLeavesNoTrace does.
  const auto at = dump.find(line);
  if (at != std::string::npos) dump.erase(at, line.size());
  return dump;
}

/// A scratch state with an open operation (serial 1) placed directly.
class WriterTest : public ::testing::Test {
 protected:
  // Emplacing the operation by hand goes around Model::BeginOperation, so a test can read what a
  // commit added to the operation without finishing it. Undo and redo need a real Model, which is
  // why the replay tests further down do not use this fixture.
  WriterTest() { state.history->active.emplace().serial = 1; }

  // Dereferences the optional operation, so it is valid only while one is active. Replacing the
  // operation, as some tests do, makes the next call read the new one.
  ActiveOperation& Op() { return *state.history->active; }
  // The innermost open writer's journal. It needs an open writer, and while a nested writer is
  // alive it names the nested journal and not the outer one.
  Journal& Top() { return state.history->writers.back(); }

  // Takes both steps a listed entity needs: CreateEntity alone makes a record that belongs to no
  // context, and AddToContext then puts it in the list of its kind. Tests that want an unlisted
  // entity call CreateEntity directly.
  EntityId AddVertex(MutationWriter& w, std::uint64_t context = 0) {
    const EntityId id = w.CreateEntity(EntityKind::Vertex, VertexData{{0, 0, 0}});
    w.AddToContext(context, id);
    return id;
  }
  EntityId AddEdge(MutationWriter& w, EntityId a, EntityId b, std::uint64_t context = 0) {
    const EntityId id = w.CreateEntity(EntityKind::Edge, EdgeBetween(a, b));
    w.AddToContext(context, id);
    return id;
  }

  // A new state already holds context 0 and no entities, so the first entity gets id 0 and the
  // first context a test creates gets index 1.
  ModelState state;
};

TEST_F(WriterTest, AbandonedWriterLeavesNoTrace) {
  // Declared outside the block because the first writer commits this vertex. To the second writer
  // it is then an entity that existed before, whose old record and memberships have to be
  // journaled to be restored.
  EntityId v;
  {
    MutationWriter w(state);
    v = AddVertex(w);
    w.SetModelPluginData("p", std::string("abc"));
    w.Commit();
  }
  // Gives the bounds table its one entry before the snapshot, so the later check can tell that
  // rollback shrinks the table back from three entries to one.
  state.SizeEntityBounds();
  const std::string before = testing::Dump(state);
  const auto categories = Op().categories;
  const auto contexts = Op().contexts;
  const auto ownerSize = state.owner_contexts.size();
  const auto generation = state.model_generation;
  {
    MutationWriter w(state);
    // From here the writer makes one change of each sort that rollback has to undo: an edited
    // record, a new context, a new entity, a deletion, the unit settings and a removed plugin
    // value. The edited vertex is also deleted, so its restored record must come from before the
    // first edit.
    w.Modify(v).As<VertexData>().position = {5, 5, 5};
    const std::uint64_t context = w.CreateContext();
    AddVertex(w, context);
    w.DeleteEntity(v);
    w.SetUnitSettings({0, 1, false});
    w.SetModelPluginData("p", std::nullopt);
    {
      MutationWriter nested(state);
      AddVertex(nested);
      nested.Commit();  // commits into the abandoned writer
    }
    state.SizeEntityBounds();
    // The three are v, the vertex in the new context and the nested writer's vertex. The deleted v
    // still counts, because deletion marks a record and does not free its id.
    ASSERT_EQ(state.entity_bounds.size(), 3u);
  }
  // The context made under the abandoned writer stays, dead and empty; all else is as before.
  EXPECT_NE(testing::Dump(state).find("context 1 dead\n"), std::string::npos);
  // Compares whole dumps once the dead context's line is out, which also catches changes that the
  // single checks below do not look at.
  EXPECT_EQ(WithoutLine(testing::Dump(state), "context 1 dead\n"), before);
  ASSERT_EQ(state.contexts.size(), 2u);
  EXPECT_FALSE(state.contexts[1].alive);
  EXPECT_TRUE(state.contexts[1].vertices.empty());
  EXPECT_EQ(state.EntityCount(), 1u);
  EXPECT_EQ(state.owner_contexts.size(), ownerSize);
  EXPECT_EQ(state.entity_bounds.size(), 1u);
  EXPECT_EQ(Op().categories, categories);
  EXPECT_EQ(Op().contexts, contexts);
  EXPECT_GT(state.model_generation, generation);  // the replay counts as a change
  EXPECT_EQ(state.unit_settings, UnitSettings{});
  EXPECT_EQ(state.plugin_data.at("p"), "abc");
  EXPECT_TRUE(state.history->writers.empty());
}

TEST_F(WriterTest, BeforeRecordIsSavedOncePerWriter) {
  // Committed by a writer of its own, so that the writer below treats it as existing while the
  // vertex called fresh belongs to that writer.
  EntityId old;
  {
    MutationWriter w(state);
    old = AddVertex(w);
    w.Commit();
  }
  MutationWriter w(state);
  const EntityId fresh = AddVertex(w);
  // The first Modify saves the record with position {0, 0, 0}. The second finds a saved record and
  // keeps it; saving again would store {1, 0, 0}, and a rollback would then stop halfway.
  w.Modify(old).As<VertexData>().position = {1, 0, 0};
  w.Modify(old).As<VertexData>().position = {2, 0, 0};
  // An entity this writer created has no earlier state to return to, since rollback removes it
  // altogether. Modifying it adds no before record, and the count stays at one.
  w.Modify(fresh);
  ASSERT_EQ(Top().records.size(), 1u);
  EXPECT_EQ(Top().records.at(old).before->As<VertexData>().position,
            (cgmath::Point3<double>{0, 0, 0}));
  w.Commit();
}

TEST_F(WriterTest, MembershipSwitchedOnAndOffLeavesNoEntry) {
  EntityId v;
  {
    MutationWriter w(state);
    // Left out of the lists on purpose: the next writer then sees a committed entity whose
    // starting state is "not a member".
    v = w.CreateEntity(EntityKind::Vertex, VertexData{});
    w.Commit();
  }
  MutationWriter w(state);
  w.SetMember(0, ContextList::Vertices, v, true);
  EXPECT_EQ(Top().memberships.size(), 1u);
  // Going back to the state the writer found removes the entry instead of leaving one that changes
  // nothing, so the map holds only memberships that differ from the start.
  w.SetMember(0, ContextList::Vertices, v, false);
  EXPECT_TRUE(Top().memberships.empty());
  w.Commit();
}

TEST_F(WriterTest, ChangesThatCancelOutCommitNothing) {
  EntityId v;
  {
    MutationWriter w(state);
    v = AddVertex(w);
    w.Commit();
  }
  // Clears what the setup commit reported. Without this the categories and contexts of the
  // vertex's creation would still be there, and the checks for an empty result below would fail.
  Op() = ActiveOperation{};
  Op().serial = 1;
  const auto generation = state.model_generation;
  MutationWriter w(state);
  // Each pair of calls changes a value and then puts back what was there: AddVertex made the
  // position {0, 0, 0}, the settings were the defaults and "p" was absent. The before values are
  // journaled at the first change, so it is the commit that has to notice they equal the current
  // ones.
  w.Modify(v).As<VertexData>().position = {9, 9, 9};
  w.Modify(v).As<VertexData>().position = {0, 0, 0};
  w.SetUnitSettings({1, 2, false});
  w.SetUnitSettings(UnitSettings{});
  w.SetScenes(state.scenes);  // the same list: its before value is dropped at commit
  w.SetModelPluginData("p", std::string("x"));
  w.SetModelPluginData("p", std::nullopt);
  // v is the only vertex in the list, so leaving and joining again also restores the order of the
  // list.
  w.SetMember(0, ContextList::Vertices, v, false);
  w.SetMember(0, ContextList::Vertices, v, true);
  w.Commit();
  EXPECT_EQ(Op().categories, 0);
  EXPECT_TRUE(Op().contexts.empty());
  EXPECT_TRUE(Op().changes.IsEmpty());
  // The generation is a sign of change for readers of the state, and a commit that comes to
  // nothing must not move it. Rolling back an abandoned writer does move it, as the first test
  // shows.
  EXPECT_EQ(state.model_generation, generation);
}

TEST_F(WriterTest, CreatedAndDeletedEntitiesAreReleasedAndLeaveNoRange) {
  MutationWriter w(state);
  const EntityId a = AddVertex(w);
  const EntityId b = AddVertex(w);
  w.DeleteEntity(a);
  w.DeleteEntity(b);
  w.Commit();
  // The commit only queues the two ids, in the order of their creation. Their payloads stay in
  // place until ReleaseDeletedPayloads runs.
  EXPECT_EQ(state.history->pending_release, (std::vector<EntityId>{a, b}));
  // Both created ids were deleted again by the same writer, so the range to report shrinks to
  // nothing and begin equals end. Otherwise a replay would have to deal with entities that never
  // outlived the commit.
  EXPECT_EQ(Op().changes.created_begin, Op().changes.created_end);
  EXPECT_TRUE(Op().changes.created_memberships.empty());
  EXPECT_EQ(Op().categories, 0);
  // Releasing empties the queue and sets the payload index to the empty one. The record itself
  // stays in the table, so RecordAt(a) can still be asked afterwards.
  state.ReleaseDeletedPayloads(Op().changes);
  EXPECT_EQ(state.RecordAt(a).PayloadIndex(), kEmptyPayloadIndex);
  EXPECT_TRUE(state.history->pending_release.empty());
}

TEST_F(WriterTest, CommitReportsCategoriesPerContext) {
  EntityId v, e, material;
  std::uint64_t other = 0;
  {
    MutationWriter w(state);
    other = w.CreateContext();
    v = AddVertex(w);
    const EntityId u = AddVertex(w);
    e = AddEdge(w, v, u);
    material = w.CreateEntity(EntityKind::Material, MaterialData{});
    w.SetMember(0, ContextList::Materials, material, true);
    w.Commit();
  }
  // The exact match matters here: the material joined a list of context 0 too, yet the name change
  // it causes shows up only in the operation's overall categories, not in those of the context.
  EXPECT_EQ(Op().context_categories.at(0), kGeometryChange | kTransformChange);
  // This context holds no entities at all. Its creation alone reports geometry and transform
  // changes.
  EXPECT_EQ(Op().context_categories.at(other), kGeometryChange | kTransformChange);
  EXPECT_NE(Op().categories & kNameChange, 0);  // the material list
  // One edit of an edge record and the categories it should give. The edit works on a copy, so the
  // cases neither touch the state nor depend on their order.
  struct Case {
    const char* name;
    void (*edit)(RecordRef);
    ChangeCategories expected;
  };
  // The ids handed to SetMaterial and SetLayer name no material or layer: id 0 is the vertex v.
  // The classification compares the record before and after and needs only that the value changed.
  const Case kCases[] = {
      {"edge material", [](RecordRef r) { r.As<EdgeData>().SetMaterial(EntityId(0)); },
       kMaterialChange | kGeometryPaintChange},
      {"edge softened", [](RecordRef r) { r.As<EdgeData>().soft = true; }, kVisibilityChange},
      {"edge plugin data",
       [](RecordRef r) {
         r.As<EdgeData>().SetPluginData(
             std::make_shared<const PluginDataMap>(PluginDataMap{{"p", "x"}}));
       },
       kNameChange},
      {"edge ends and layer",
       [](RecordRef r) {
         // Two unrelated edits in one record: the swapped ends give the geometry change and the
         // layer gives the visibility change. The categories of the single fields have to add up
         // rather than the first one found winning.
         auto& edge = r.As<EdgeData>();
         std::swap(edge.start, edge.end);
         edge.SetLayer(EntityId(0));
       },
       kGeometryChange | kVisibilityChange},
      {"edge erased", [](RecordRef r) { r.SetDeleted(true); }, kGeometryChange | kTransformChange},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EntityRecord before = state.RecordAt(e);
    EntityRecord after = before;
    c.edit(after);
    EXPECT_EQ(ClassifyRecordChange(state, e, &before, after).categories, c.expected);
    // The context comes from the edge's membership in context 0, so it is the same for each edit,
    // the deletion included.
    EXPECT_EQ(ClassifyRecordChange(state, e, &before, after).context, 0u);
  }
  const EntityRecord materialRecord = state.RecordAt(material);
  // A material yields no context even though it is in context 0's material list. The result is an
  // empty optional, which differs from the value 0 that the edge gives above.
  EXPECT_FALSE(ClassifyRecordChange(state, material, &materialRecord, materialRecord).context);
}

// A created vertex that left one context's list for another's reports both contexts, though
// the record itself names only the second and the memberships around it repeat one report.
TEST_F(WriterTest, CreatedVertexMovedBetweenContextsReportsBoth) {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  {
    MutationWriter w(state);
    first = w.CreateContext();
    second = w.CreateContext();
    w.Commit();
  }
  // A newly created context reports geometry and transform changes by itself, so with the old
  // operation in place the checks on both contexts would pass whatever the move below did.
  state.history->active.emplace().serial = 2;  // the contexts' creation reported no more
  {
    MutationWriter w(state);
    // The order of the joinings is deliberate. The vertices before and after v join the second
    // context, so the reports for it repeat, and the single report for the first context stands
    // between them where a shortcut for repeated contexts could lose it.
    const EntityId moved = AddVertex(w, second);
    (void)AddVertex(w, second);
    const EntityId v = AddVertex(w, first);
    w.SetMember(first, ContextList::Vertices, v, false);
    w.SetMember(second, ContextList::Vertices, v, true);
    (void)AddVertex(w, second);
    // The owner follows the latest membership: leaving the first list and joining the second is
    // enough, with no change to the record.
    EXPECT_EQ(state.FindOwnerContext(v), second);
    EXPECT_EQ(state.FindOwnerContext(moved), second);
    w.Commit();
  }
  // Context 0 was not touched in this operation, so it must have no entry at all, not merely an
  // empty one.
  EXPECT_FALSE(Op().context_categories.contains(0));
  EXPECT_EQ(Op().context_categories.at(first), kGeometryChange | kTransformChange);
  EXPECT_EQ(Op().context_categories.at(second), kGeometryChange | kTransformChange);
}

TEST_F(WriterTest, FacesAndEntitiesOutsideLists) {
  MutationWriter w(state);
  const EntityId a = AddVertex(w), b = AddVertex(w), c = AddVertex(w);
  const EntityId ab = AddEdge(w, a, b), bc = AddEdge(w, b, c), ca = AddEdge(w, c, a);
  // The face gets an outer loop of three edges and a second loop of one edge used in reverse. That
  // makes two loop records and 3 + 1 = 4 edge uses, the sizes checked below.
  const EntityId face = w.CreateFace(0, {{{ab, bc, ca}, {false, false, false}}, {{ab}, {true}}},
                                     std::nullopt, false, std::nullopt, nullptr, std::nullopt);
  const auto& data = state.RecordAt(face).As<FaceData>();
  ASSERT_EQ(data.loops.size(), 2u);
  const auto& outer = state.RecordAt(data.loops[0]).As<LoopData>();
  ASSERT_EQ(outer.edge_uses.size(), 3u);  // the first loop given is the outer loop
  // The middle use of the outer loop is checked because it shows the order too: position 1 must
  // hold bc, the second edge given, and point back to both its loop and its face.
  const auto& use = state.RecordAt(outer.edge_uses[1]).As<EdgeUseData>();
  EXPECT_EQ(use.edge, bc);
  EXPECT_EQ(use.loop, data.loops[0]);
  EXPECT_EQ(use.face, face);
  EXPECT_EQ(state.contexts[0].faces, std::vector<EntityId>{face});
  EXPECT_EQ(state.contexts[0].loops.size(), 2u);
  EXPECT_EQ(state.contexts[0].edge_uses.size(), 4u);

  // Deleting a face takes its loops and edge uses along but leaves the edges and vertices, which
  // other faces may share.
  w.DeleteFace(face);
  EXPECT_TRUE(state.contexts[0].faces.empty());
  EXPECT_TRUE(state.contexts[0].loops.empty());
  EXPECT_TRUE(state.contexts[0].edge_uses.empty());
  EXPECT_EQ(state.contexts[0].edges.size(), 3u);
  EXPECT_EQ(state.contexts[0].vertices.size(), 3u);
  // The elements list holds edges and faces together. With the face gone, just the three edges
  // remain, still in the order in which they joined.
  EXPECT_EQ(state.contexts[0].elements, (std::vector<EntityId>{ab, bc, ca}));

  // This guide never joined a list, so the deletion has no membership to take back and must still
  // mark the record as deleted.
  const EntityId loose = w.CreateEntity(EntityKind::Guide, GuideData{});
  w.DeleteEntity(loose);
  EXPECT_TRUE(state.RecordAt(loose).IsDeleted());
  EXPECT_TRUE(state.contexts[0].guides.empty());
  w.Commit();
}

// Room reserved for a face's vertices, edges, uses, loop and face is enough: none of the
// tables the writes fill grows while they are made, in a context that already holds some.
TEST_F(WriterTest, ReservedCreationsFitWithoutGrowing) {
  MutationWriter w(state);
  const EntityId a = AddVertex(w), b = AddVertex(w);
  (void)AddEdge(w, a, b);
  // Two vertices and one edge are already listed, so the reservation has to count on top of the
  // present sizes. Room for four vertices in total would not hold the six there are at the end.
  DrawingContextData& data = state.contexts[0];
  // The counts are per kind, but the elements list needs room for edges and faces together: 4 + 1
  // on top of the one edge already there, which gives the six elements checked below.
  w.ReserveCreations(0, CreationCounts{.vertices = 4, .edges = 4, .edge_uses = 4, .loops = 1, .faces = 1});
  // Captures by reference and is called before and after the writes. A table that had to grow in
  // between would show a different capacity.
  const auto capacities = [&] {
    return std::vector<std::size_t>{data.vertices.capacity(), data.edges.capacity(),
                                    data.edge_uses.capacity(), data.loops.capacity(),
                                    data.faces.capacity(), data.elements.capacity(),
                                    state.owner_contexts.capacity(), Top().created_memberships.capacity(),
                                    state.entity_table.PageCapacity()};
  };
  const std::vector<std::size_t> before = capacities();
  EntityId corners[4];
  for (EntityId& corner : corners) corner = AddVertex(w);
  FaceLoopSpec loop;
  for (int k = 0; k < 4; ++k) {
    // The remainder closes the ring: for k = 3 the end is corners[0].
    loop.edges.push_back(AddEdge(w, corners[k], corners[(k + 1) % 4]));
    loop.reversed.push_back(false);
  }
  (void)w.CreateFace(0, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
  EXPECT_EQ(capacities(), before);
  EXPECT_EQ(data.vertices.size(), 6u);
  EXPECT_EQ(data.elements.size(), 6u);
  // Every entity joined where its kind belongs: the joinings are noted without a created
  // membership each, and commit as one run of every created id.
  EXPECT_TRUE(Top().created_memberships.empty());
  w.Commit();
  EXPECT_TRUE(Op().changes.created_memberships.empty());
  // The run is half-open and covers the entities made before the reservation as well: 2 + 1 at
  // first, then 4 vertices, 4 edges, 1 face, 1 loop and 4 uses, so ids 0 to 16 with an end of 17.
  EXPECT_EQ(Op().changes.created_runs, (std::vector<CreatedListRun>{{a.GetValue(), state.EntityCount(), 0}}));
}

// Entities a nested writer made and committed as runs, which the outer writer then deleted
// with everything else it made, leave no joining behind: redo keeps them out of the lists.
TEST(WriterCreatedJoinsTest, EntitiesANestedWriterMadeAndTheOuterOneDeletedStayUnlisted) {
  // A full Model is needed here because Undo and Redo replay operations that were really
  // committed.
  Model model = Model::CreateEmpty();
  ModelState& state = *model.State();
  EntityId kept;
  {
    auto op = model.BeginOperation("vertex");
    ASSERT_TRUE(op.has_value());
    MutationWriter w(state);
    kept = w.CreateEntity(EntityKind::Vertex, VertexData{{1, 1, 1}});
    w.AddToContext(0, kept);
    w.Commit();
    ASSERT_TRUE(op->Commit().has_value());
  }
  auto op = model.BeginOperation("made and deleted");
  ASSERT_TRUE(op.has_value());
  std::vector<EntityId> made;
  {
    MutationWriter outer(state);
    // A change that lasts, so that the operation still has something to undo and redo after the
    // created vertices cancel out.
    outer.Modify(kept).As<VertexData>().position = {2, 2, 2};
    {
      MutationWriter nested(state);
      for (int i = 0; i < 2; ++i) {
        made.push_back(nested.CreateEntity(EntityKind::Vertex, VertexData{{double(i), 0, 0}}));
        nested.AddToContext(0, made.back());
      }
      // The nested commit passes its created ids and their joinings to the outer writer, already
      // in the form of runs. The deletion that follows has to take the ids out of those runs
      // again.
      nested.Commit();
    }
    outer.DeleteEntities(made);
    outer.Commit();
  }
  ASSERT_TRUE(op->Commit().has_value());
  const std::string after = testing::Dump(state);
  EXPECT_EQ(state.contexts[0].vertices, std::vector<EntityId>{kept});
  // Looking at the list right after the commit is not enough, since the deletion has already
  // emptied it. Only the redo rebuilds the list from the journal, and a leftover run would bring
  // the deleted ids back.
  ASSERT_TRUE(model.Undo().has_value());
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_EQ(testing::Dump(state), after);
  EXPECT_EQ(state.contexts[0].vertices, std::vector<EntityId>{kept});
}

// The joinings of created entities, noted as bits while each is a first joining of its
// kind's lists in one context, replay as the memberships made one by one would: after the
// commit, on undo, on redo and when the writer is abandoned, also when a nested writer or a
// change of another kind comes between.
TEST(WriterCreatedJoinsTest, NotedJoiningsReplayAsTheMembershipsMade) {
  // What happens after the writer has made three vertices and an edge and joined them to context
  // 0. NestedLeaveThenOtherContext first does all that NestedLeave does and then adds its own
  // step.
  enum class Then { Nothing, NestedLeave, NestedLeaveThenOtherContext, NestedVertexJoinsAgain, LeaveOwnList, Abandon };
  struct Case {
    const char* name;
    Then then;
    bool runs;  // the commit keeps the created entities' lists as runs only
  };
  const Case cases[] = {
      {"joined where their kinds belong", Then::Nothing, true},
      {"a nested writer takes a vertex out again", Then::NestedLeave, false},
      {"then a vertex joins another context", Then::NestedLeaveThenOtherContext, false},
      {"a nested writer's vertex left its list and joins it again", Then::NestedVertexJoinsAgain, false},
      {"a vertex leaves its list in the same writer", Then::LeaveOwnList, false},
      {"the writer is abandoned", Then::Abandon, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model = Model::CreateEmpty();
    ModelState& state = *model.State();
    std::uint64_t other = 0;
    {
      auto op = model.BeginOperation("context");
      ASSERT_TRUE(op.has_value());
      MutationWriter w(state);
      // The second context gets a vertex of its own, so a joining replayed into the wrong context
      // shows up in the dump.
      other = w.CreateContext();
      const EntityId v = w.CreateEntity(EntityKind::Vertex, VertexData{{9, 9, 9}});
      w.AddToContext(other, v);
      w.Commit();
      ASSERT_TRUE(op->Commit().has_value());
    }
    const std::string before = testing::Dump(state);
    auto op = model.BeginOperation("joins");
    ASSERT_TRUE(op.has_value());
    std::vector<EntityId> vertices;
    {
      MutationWriter w(state);
      for (int i = 0; i < 3; ++i) {
        vertices.push_back(w.CreateEntity(EntityKind::Vertex, VertexData{{double(i), 0, 0}}));
        w.AddToContext(0, vertices.back());
      }
      const EntityId e = w.CreateEntity(EntityKind::Edge, EdgeBetween(vertices[0], vertices[1]));
      w.AddToContext(0, e);
      if (c.then == Then::NestedLeave || c.then == Then::NestedLeaveThenOtherContext) {
        // The nested writer did not create this vertex, so to it the leaving is a change to an
        // existing entity. On commit it has to be combined with the joining that the outer writer
        // only noted as a bit.
        MutationWriter nested(state);
        nested.SetMember(0, ContextList::Vertices, vertices[2], false);
        nested.Commit();
      }
      if (c.then == Then::NestedLeaveThenOtherContext) {
        // The bits stand for joinings in a single context. A created vertex that joins a different
        // one has to be recorded alongside them without losing those already noted for context 0.
        const EntityId away = w.CreateEntity(EntityKind::Vertex, VertexData{{5, 5, 5}});
        w.AddToContext(other, away);
      }
      if (c.then == Then::NestedVertexJoinsAgain) {
        EntityId made;
        {
          MutationWriter nested(state);
          // This vertex joins and leaves within the nested writer, and the outer writer lets it
          // join again below. That last joining is not its first, so it cannot be expressed as a
          // noted bit alone.
          made = nested.CreateEntity(EntityKind::Vertex, VertexData{{7, 7, 7}});
          nested.AddToContext(0, made);
          nested.SetMember(0, ContextList::Vertices, made, false);
          nested.Commit();
        }
        w.SetMember(0, ContextList::Vertices, made, true);
        EXPECT_TRUE(state.contexts[0].vertices.Contains(made));
      }
      if (c.then == Then::LeaveOwnList) w.SetMember(0, ContextList::Vertices, vertices[1], false);
      if (c.then != Then::Abandon) w.Commit();
    }
    // The writer's destructor has already rolled back by now while the operation is still open.
    // The full dump can be compared, because an abandoned writer removes the created ids entirely,
    // unlike an undo.
    if (c.then == Then::Abandon) {
      EXPECT_EQ(testing::Dump(state), before);
      EXPECT_TRUE(state.contexts[0].vertices.empty());
      op->Abort();
      continue;
    }
    ASSERT_TRUE(op->Commit().has_value());
    const std::string after = testing::Dump(state);
    const IdList& listed = state.contexts[0].vertices;
    EXPECT_TRUE(listed.Contains(vertices[0]));
    EXPECT_EQ(listed.Contains(vertices[1]), c.then != Then::LeaveOwnList);
    EXPECT_EQ(listed.Contains(vertices[2]), c.then != Then::NestedLeave && c.then != Then::NestedLeaveThenOtherContext);
    const Journal& journal = state.history->entries.back().changes;
    // Runs are kept in each committed case, also where single memberships are needed as well. Only
    // the plain case gets by with the runs and has an empty membership list.
    EXPECT_FALSE(journal.created_runs.empty());
    EXPECT_EQ(journal.created_memberships.empty(), c.runs);
    // An undo keeps the created ids as deleted records: the lists must be as before.
    const auto lists = [](const std::string& dump) { return dump.substr(dump.find("context 0")); };
    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_EQ(lists(testing::Dump(state)), lists(before));
    for (EntityId id : vertices) EXPECT_TRUE(state.RecordAt(id).IsDeleted());
    ASSERT_TRUE(model.Redo().has_value());
    // After the redo the whole dump must match, records included, since the created entities are
    // alive again.
    EXPECT_EQ(testing::Dump(state), after);
  }
}

// Faces deleted together leave the lists, records and journal as deleting them one by one
// does, and an abandoned writer brings them back.
TEST(WriterFacesTest, DeletingFacesTogetherMatchesDeletingThemOneByOne) {
  enum class Deletion { Together, OneByOne, Abandoned };
  // Filled by the first pass and compared with by the second, so OneByOne has to stay first in the
  // loop. Otherwise the comparison would be against an empty optional.
  std::optional<std::string> oneByOne;
  for (const Deletion deletion : {Deletion::OneByOne, Deletion::Together, Deletion::Abandoned}) {
    ModelState state;
    state.history->active.emplace().serial = 1;
    std::vector<EntityId> faces;
    {
      // Three triangles of a fan sharing edges, made in a writer of their own so the deletion
      // below journals memberships of entities it did not create.
      MutationWriter w(state);
      std::vector<EntityId> v;
      for (int i = 0; i < 4; ++i) {
        // The points lie on a parabola, (0, 0), (1, 1), (2, 4) and (3, 9), so no three are in line
        // and each triangle has an area.
        v.push_back(w.CreateEntity(EntityKind::Vertex, VertexData{{double(i), double(i * i), 0}}));
        w.AddToContext(0, v.back());
      }
      auto edge = [&](EntityId a, EntityId b) {
        const EntityId id = w.CreateEntity(EntityKind::Edge, EdgeBetween(a, b));
        w.AddToContext(0, id);
        return id;
      };
      const EntityId e01 = edge(v[0], v[1]), e12 = edge(v[1], v[2]), e20 = edge(v[2], v[0]);
      const EntityId e23 = edge(v[2], v[3]), e30 = edge(v[3], v[0]), e13 = edge(v[1], v[3]);
      // Each pair of faces shares an edge: e20 joins the first and second, e30 the second and
      // third, e01 the first and third. Deleting two faces therefore touches edges that the
      // remaining face still uses.
      for (const std::vector<EntityId>& loop :
           {std::vector{e01, e12, e20}, std::vector{e20, e23, e30}, std::vector{e01, e13, e30}}) {
        faces.push_back(w.CreateFace(0, {{loop, {false, false, false}}}, std::nullopt, false,
                                     std::nullopt, nullptr, std::nullopt));
      }
      w.Commit();
    }
    const std::string before = testing::Dump(state);
    {
      MutationWriter w(state);
      if (deletion == Deletion::OneByOne) {
        w.DeleteFace(faces[2]);
        w.DeleteFace(faces[0]);
      } else {
        // The list is out of order and names one face twice. The repeated id must have no further
        // effect, because the result has to equal two single deletions.
        const EntityId both[] = {faces[2], faces[0], faces[2]};
        w.DeleteFaces(both);
      }
      // One of three triangles is left, with its one loop and three uses, while all six edges
      // stay. This holds inside the open writer too, so it is checked for the abandoned pass
      // before its rollback.
      EXPECT_EQ(state.contexts[0].faces, std::vector<EntityId>{faces[1]});
      EXPECT_EQ(state.contexts[0].loops.size(), 1u);
      EXPECT_EQ(state.contexts[0].edge_uses.size(), 3u);
      EXPECT_EQ(state.contexts[0].edges.size(), 6u);
      if (deletion != Deletion::Abandoned) w.Commit();
    }
    const std::string after = testing::Dump(state);
    switch (deletion) {
      case Deletion::OneByOne: oneByOne = after; break;
      case Deletion::Together: EXPECT_EQ(after, oneByOne); break;
      case Deletion::Abandoned: EXPECT_EQ(after, before); break;
    }
  }
}

// Entities written in place together read, journal and report as the same entities made one
// by one, edge uses among other kinds and across a word of 64 ids; a write that throws takes
// its own slot back and leaves the ones before it to the writer's rollback, and the ids taken
// back serve entities of other kinds after it.
TEST(WriterCreationTest, CreatingEntitiesTogetherMatchesCreatingThemOneByOne) {
  // The first pass sets the reference that Together is compared with. The throwing pass compares
  // only with its own dump from before.
  enum class Creation { OneByOne, Together, ThrowingAtTheThird };
  std::optional<std::string> oneByOne;
  std::optional<ChangeCategories> oneByOneCategories;
  for (const Creation creation : {Creation::OneByOne, Creation::Together, Creation::ThrowingAtTheThird}) {
    SCOPED_TRACE(static_cast<int>(creation));
    ModelState state;
    state.history->active.emplace().serial = 1;
    EntityId old;
    {
      MutationWriter w(state);
      old = w.CreateEntity(EntityKind::Vertex, VertexData{{9, 9, 9}});
      w.AddToContext(0, old);
      w.Commit();
    }
    const std::string before = testing::Dump(state);
    // The next id to be given out. The records below use it to name each other before they exist:
    // first is a vertex, first + 1 the edge, first + 2 its use and first + 3 the loop. Changing
    // the order in which they are appended breaks these references.
    const std::uint64_t first = state.EntityCount();
    EdgeData tagged = EdgeBetween(old, EntityId(first));
    // The value has two characters, which gives the two bytes expected in plugin_data_bytes after
    // the commit.
    tagged.SetPluginData(std::make_shared<const PluginDataMap>(PluginDataMap{{"p", "xy"}}));
    std::vector<EntityRecord> made;
    made.emplace_back(EntityKind::Vertex, 0, VertexData{{1, 2, 3}});
    made.emplace_back(EntityKind::Edge, 0, tagged);
    made.emplace_back(EntityKind::EdgeUse, 0, EdgeUseData{EntityId(first + 1), EntityId(first + 3), old, true});
    made.emplace_back(EntityKind::Loop, 0, LoopData{std::vector<EntityId>{EntityId(first + 2)}, old});
    made.emplace_back(EntityKind::Vertex, 0, VertexData{{4, 5, 6}});
    // Together with the five records above this makes 75 entities, enough for the ids to run past
    // 64. Vertices and edge uses alternate irregularly, so neither kind forms one block.
    for (int i = 0; i < 70; ++i) {
      if (i % 3 == 0) {
        made.emplace_back(EntityKind::Vertex, 0, VertexData{{double(i), 0, 1}});
      } else {
        made.emplace_back(EntityKind::EdgeUse, 0, EdgeUseData{EntityId(first + 1), EntityId(first + 3), old, i % 2 == 0});
      }
    }
    const auto kindOf = [&made](std::size_t i) { return made[i].kind; };
    // CreateEntities asks for the kind by index and then has the payload written straight into the
    // new record, so this callback receives the slot itself and not a copy.
    const auto writeMade = [&made](std::size_t i, RecordRef record) { record.SetPayload(made[i].Payload()); };
    if (creation == Creation::ThrowingAtTheThird) {
      {
        MutationWriter w(state);
        EXPECT_THROW(w.CreateEntities(made.size(), kindOf,
                                      [&](std::size_t i, RecordRef record) {
                                        writeMade(i, record);
                                        // Throws after the payload has been written, the harder
                                        // case: the slot already has contents that must be cleared
                                        // away before its id is free again.
                                        if (i == 2) throw std::runtime_error("write failed");
                                      }),
                     std::runtime_error);
        // Indexes 0 and 1 are complete and stay until the writer is abandoned; the third slot is
        // gone from the count, from the table and from the journal's range. If created_end still
        // included it, the rollback would reach for a record that no longer exists.
        EXPECT_EQ(state.EntityCount(), first + 2);
        EXPECT_EQ(state.entity_table.Find(EntityId(first + 2)), nullptr);
        EXPECT_EQ(state.history->writers.back().created_end, first + 2);
      }
      EXPECT_EQ(testing::Dump(state), before);
      EXPECT_EQ(state.EntityCount(), first);
      // The ids taken back are made again for the kinds that come now.
      {
        MutationWriter w(state);
        // Goes through the records backwards, so ids come back with other kinds. The second id was
        // an edge before, for example, and now takes the record at index 73, an edge use. Anything
        // left of the old kind would show in the checks of kind and payload.
        for (std::size_t i = 0; i < made.size(); ++i) {
          const EntityId id = w.CreateEntity(made[made.size() - 1 - i].Kind(), made[made.size() - 1 - i].Payload());
          EXPECT_EQ(state.RecordAt(id).Kind(), made[made.size() - 1 - i].Kind());
          EXPECT_EQ(state.RecordAt(id).Payload(), made[made.size() - 1 - i].Payload());
        }
      }
      // This writer is not committed either, so the reused ids must roll back just as cleanly as
      // the first ones.
      EXPECT_EQ(testing::Dump(state), before);
      continue;
    }
    {
      MutationWriter w(state);
      if (creation == Creation::OneByOne) {
        for (ConstRecordRef record : made) w.CreateEntity(record.Kind(), record.Payload());
      } else {
        // Returns the first of the consecutive ids, and the caller derives the others by adding
        // the index.
        EXPECT_EQ(w.CreateEntities(made.size(), kindOf, writeMade), EntityId(first));
      }
      EXPECT_EQ(state.history->writers.back().created_begin, first);
      EXPECT_EQ(state.history->writers.back().created_end, first + made.size());
      for (std::size_t i = 0; i < made.size(); ++i) {
        const EntityId id(first + i);
        EXPECT_EQ(state.RecordAt(id).Payload(), made[i].Payload());
        // Creating an entity in either way gives it no owner. Only joining a list does, which
        // happens in the line below for vertices and edges.
        EXPECT_FALSE(state.FindOwnerContext(id).has_value());
        // The uses and the loop name no face of the context: they stay out of its lists.
        if (made[i].kind == EntityKind::Vertex || made[i].kind == EntityKind::Edge) w.AddToContext(0, id);
      }
      w.Commit();
    }
    EXPECT_EQ(state.plugin_data_bytes.at("p"), 2u);
    if (creation == Creation::OneByOne) {
      oneByOne = testing::Dump(state);
      oneByOneCategories = state.history->active->categories;
    } else {
      EXPECT_EQ(testing::Dump(state), oneByOne);
      // Compares the operation's categories too, because the dump of the state would not show a
      // commit that reported too little.
      EXPECT_EQ(state.history->active->categories, oneByOneCategories);
    }
  }
}

// Memberships gathered by a batch end as the same lists, owners, indexes, journal and
// categories as memberships made one by one; a deletion inside the batch sees the entities it
// gathered, and an abandoned writer drops the batch with the rest.
TEST(WriterBatchTest, BatchedMembershipsMatchMembershipsMadeOneByOne) {
  enum class Mode { OneByOne, Batched, Abandoned };
  std::optional<std::string> oneByOne;
  std::optional<ChangeCategories> oneByOneCategories;
  // The reference values of the first pass, which has to be OneByOne. Each journal entry is
  // flattened to context, id, list and member, so that entries can be sorted and compared.
  std::vector<std::tuple<std::uint32_t, EntityId, int, int>> oneByOneJournal;
  std::vector<std::vector<EntityId>> oneByOneIndexes;
  for (const Mode mode : {Mode::OneByOne, Mode::Batched, Mode::Abandoned}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ModelState state;
    state.history->active.emplace().serial = 1;
    std::vector<EntityId> v;
    {
      MutationWriter w(state);
      for (int i = 0; i < 3; ++i) {
        v.push_back(w.CreateEntity(EntityKind::Vertex, VertexData{{double(i), double(i * i), 0}}));
        w.AddToContext(0, v.back());
      }
      w.Commit();
    }
    // Built before the writes, so that they are patched.
    (void)state.EdgesAtVertex(0, v[0]);
    (void)state.EdgeUsesOfEdge(0, EntityId::Invalid());
    const std::string before = testing::Dump(state);
    std::vector<EntityId> edges;
    {
      MutationWriter w(state);
      // The abandoned pass opens a batch as well, so that its rollback has gathered memberships to
      // deal with.
      if (mode != Mode::OneByOne) w.BeginMembershipBatch(0);
      const EntityId extra = w.CreateEntity(EntityKind::Vertex, VertexData{{5, 5, 5}});
      w.AddToContext(0, extra);
      v.push_back(extra);
      auto edge = [&](EntityId a, EntityId b) {
        const EntityId id = w.CreateEntity(EntityKind::Edge, EdgeBetween(a, b));
        w.AddToContext(0, id);
        edges.push_back(id);
        return id;
      };
      const EntityId e01 = edge(v[0], v[1]), e12 = edge(v[1], v[2]), e20 = edge(v[2], v[0]);
      (void)w.CreateFace(0, {{{e01, e12, e20}, {false, false, false}}}, std::nullopt, false, std::nullopt,
                         nullptr, std::nullopt);
      const EntityId e03 = edge(v[0], extra);
      if (mode != Mode::OneByOne) {
        // While the batch is open, the lists and owners still show the state before it: three
        // vertices, no face, and no owner for an edge that has already been added. Code that reads
        // the lists during a batch has to expect this.
        EXPECT_EQ(state.contexts[0].vertices.size(), 3u);
        EXPECT_TRUE(state.contexts[0].faces.empty());
        EXPECT_FALSE(state.FindOwnerContext(e03).has_value());
      }
      // Gathered edge and vertex leave again before the batch ends.
      w.DeleteEntity(e03);
      w.DeleteEntity(extra);
      // The face was missing from the list a moment ago and is there now, so the deletion brought
      // the gathered memberships into the lists before doing its own work.
      EXPECT_EQ(state.contexts[0].faces.size(), 1u);
      (void)w.CreateFace(0, {{{e20, e12, e01}, {false, false, false}}}, std::nullopt, false, std::nullopt,
                         nullptr, std::nullopt);
      if (mode != Mode::Abandoned) {
        // The second face was gathered after that deletion, so the batch is still open and this
        // call brings it into the list. The one-by-one pass arrives here without having begun a
        // batch, and the call must then do nothing.
        w.EndMembershipBatch();
        EXPECT_EQ(state.contexts[0].faces.size(), 2u);
        w.Commit();
      }
    }
    if (mode == Mode::Abandoned) {
      EXPECT_EQ(testing::Dump(state), before);
      // The index was built before the writer, when the vertex had no edges. Rollback has to take
      // the patched edges out again, or lookups would return ids that no longer exist.
      EXPECT_EQ(state.EdgesAtVertex(0, v[0]).size(), 0u);
      continue;
    }
    std::vector<std::tuple<std::uint32_t, EntityId, int, int>> journal;
    for (const CreatedMembership& m : state.history->active->changes.created_memberships) {
      journal.emplace_back(m.context, m.id, static_cast<int>(m.list()), m.member);
    }
    // A batch may journal its memberships in a different order, and only the set of entries has to
    // agree. The index results below are left unsorted, so their order does have to match.
    std::ranges::sort(journal);
    std::vector<std::vector<EntityId>> indexes;
    for (EntityId vertex : v) {
      const auto at = state.EdgesAtVertex(0, vertex);
      // Copied into vectors because the lookup result belongs to a state that is gone by the next
      // pass, where the comparison takes place.
      indexes.emplace_back(at.begin(), at.end());
      // The vertices include extra, which was deleted and so must have lost its owner; the three
      // others still belong to context 0.
      EXPECT_EQ(state.FindOwnerContext(vertex), state.RecordAt(vertex).IsDeleted() ? std::nullopt
                                                                                   : std::optional<std::uint64_t>(0));
    }
    for (EntityId edge : edges) {
      const auto uses = state.EdgeUsesOfEdge(0, edge);
      indexes.emplace_back(uses.begin(), uses.end());
    }
    if (mode == Mode::OneByOne) {
      oneByOne = testing::Dump(state);
      oneByOneCategories = state.history->active->categories;
      oneByOneJournal = journal;
      oneByOneIndexes = indexes;
    } else {
      EXPECT_EQ(testing::Dump(state), oneByOne);
      EXPECT_EQ(state.history->active->categories, oneByOneCategories);
      EXPECT_EQ(journal, oneByOneJournal);
      EXPECT_EQ(indexes, oneByOneIndexes);
    }
  }
}

// Faces whose uses join their list as one run, in a batch or one by one, journal their
// joinings alike (as runs of created ids), and undo and redo replay the lists they made.
TEST(WriterBatchTest, FacesMadeInABatchJournalAndReplayAsFacesMadeOneByOne) {
  // The pass without a batch comes first and sets both references, so the order of the loop values
  // matters.
  std::optional<std::string> oneByOneDump;
  std::vector<CreatedListRun> oneByOneRuns;
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "batched" : "one by one");
    Model model = Model::CreateEmpty();
    ModelState& state = *model.State();
    const std::string before = testing::Dump(state);
    auto op = model.BeginOperation("faces");
    ASSERT_TRUE(op.has_value());
    {
      MutationWriter w(state);
      if (batched) w.BeginMembershipBatch(0);
      // Two quads and a triangle in a row, each meeting the next along an edge: each face's
      // uses are one run of ids.
      std::vector<EntityId> v;
      for (int i = 0; i < 7; ++i) {
        // The first six points form a grid of three by two and the seventh lies beside it: i = 4
        // gives (1, 1) and i = 6 gives (3, 0).
        const double x = i < 6 ? double(i % 3) : 3.0;
        const double y = i < 6 ? double(i / 3) : 0.0;
        v.push_back(w.CreateEntity(EntityKind::Vertex, VertexData{{x, y, 0}}));
        w.AddToContext(0, v.back());
      }
      const auto edge = [&](EntityId a, EntityId b) {
        const EntityId id = w.CreateEntity(EntityKind::Edge, EdgeBetween(a, b));
        w.AddToContext(0, id);
        return id;
      };
      const EntityId e01 = edge(v[0], v[1]), e14 = edge(v[1], v[4]), e43 = edge(v[4], v[3]), e30 = edge(v[3], v[0]);
      const EntityId e12 = edge(v[1], v[2]), e25 = edge(v[2], v[5]), e54 = edge(v[5], v[4]);
      (void)w.CreateFace(0, {{{e01, e14, e43, e30}, {false, false, false, false}}}, std::nullopt, false,
                         std::nullopt, nullptr, std::nullopt);
      (void)w.CreateFace(0, {{{e12, e25, e54, e14}, {false, false, false, true}}}, std::nullopt, false,
                         std::nullopt, nullptr, std::nullopt);
      // These edges are created after two faces, so their ids fall between the uses of the second
      // face and those of the third. Runs of one kind are thus interrupted by others.
      const EntityId e26 = edge(v[2], v[6]), e65 = edge(v[6], v[5]);
      (void)w.CreateFace(0, {{{e26, e65, e25}, {false, false, true}}}, std::nullopt, false, std::nullopt,
                         nullptr, std::nullopt);
      if (batched) {
        // The faces exist as records, but their uses reach the list only when the batch ends.
        EXPECT_TRUE(state.contexts[0].edge_uses.empty());
        w.EndMembershipBatch();
      }
      // Two quads and a triangle give 4 + 4 + 3 = 11 uses. Shared edges have one use per face, so
      // this exceeds the nine edges.
      EXPECT_EQ(state.contexts[0].edge_uses.size(), 11u);
      EXPECT_EQ(state.contexts[0].loops.size(), 3u);
      EXPECT_EQ(state.contexts[0].faces.size(), 3u);
      w.Commit();
    }
    ASSERT_TRUE(op->Commit().has_value());
    const std::string after = testing::Dump(state);
    const Journal& journal = state.history->entries.back().changes;
    // Every joining was noted, so the commit keeps them as runs alone.
    EXPECT_TRUE(journal.created_memberships.empty());
    EXPECT_FALSE(journal.created_runs.empty());
    if (!batched) {
      oneByOneDump = after;
      oneByOneRuns = journal.created_runs;
    } else {
      EXPECT_EQ(after, oneByOneDump);
      // Comparing the runs themselves is stricter than comparing the dumps, because different runs
      // could still produce equal lists.
      EXPECT_EQ(journal.created_runs, oneByOneRuns);
    }
    // After the undo the lists must be empty, so the redo has to rebuild them from the runs alone,
    // with no single memberships to help.
    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_TRUE(state.contexts[0].edge_uses.empty());
    EXPECT_TRUE(state.contexts[0].faces.empty());
    EXPECT_TRUE(state.contexts[0].vertices.empty());
    ASSERT_TRUE(model.Redo().has_value());
    EXPECT_EQ(testing::Dump(state), after);
  }
}

// Byte counts change only when the outermost writer commits. Counting at the nested commit would
// leave a wrong total if the outer writer were abandoned later.
TEST_F(WriterTest, PluginDataBytesAreCountedByTheOutermostWriter) {
  MutationWriter outer(state);
  const EntityId a = AddVertex(outer), b = AddVertex(outer);
  const EntityId e = AddEdge(outer, a, b);
  {
    MutationWriter nested(state);
    nested.Modify(e).As<EdgeData>().SetPluginData(
        std::make_shared<const PluginDataMap>(PluginDataMap{{"p", "12345"}}));
    nested.SetModelPluginData("p", std::string("abc"));
    nested.Commit();
  }
  EXPECT_TRUE(state.plugin_data_bytes.empty());
  outer.Commit();
  // Bytes on entities and on the model add up under the same key: five for "12345" on the edge and
  // three for "abc" on the model.
  EXPECT_EQ(state.plugin_data_bytes.at("p"), 8u);
  {
    MutationWriter w(state);
    w.DeleteEntity(e);
    w.Commit();
  }
  // Deleting the edge takes its five bytes off, although its plugin data was never removed
  // explicitly, and leaves the model's three.
  EXPECT_EQ(state.plugin_data_bytes.at("p"), 3u);
}

TEST_F(WriterTest, FillContextGivesConsecutiveIdsInTheNewContext) {
  MutationWriter w(state);
  AddVertex(w);
  const std::uint64_t context = w.CreateContext();
  const std::vector<EntityKind> kinds{EntityKind::Face, EntityKind::Vertex, EntityKind::Edge,
                                      EntityKind::ArcCurve, EntityKind::Loop, EntityKind::EdgeUse};
  // The vertex above has id 0, so the six new ids are 1 to 6 in the order of the kinds: face 1,
  // vertex 2, edge 3, curve 4, loop 5 and use 6.
  const EntityId first = w.FillContext(context, kinds);
  EXPECT_EQ(first.GetValue(), 1u);
  EXPECT_EQ(state.EntityCount(), 7u);
  const auto& c = state.contexts[context];
  EXPECT_EQ(c.faces, std::vector<EntityId>{EntityId(1)});
  EXPECT_EQ(c.vertices, std::vector<EntityId>{EntityId(2)});
  // The face and the edge also enter the shared elements list, in the order of their ids, with the
  // vertex between them left out.
  EXPECT_EQ(c.elements, (std::vector<EntityId>{EntityId(1), EntityId(3)}));
  EXPECT_EQ(c.curves, std::vector<EntityId>{EntityId(4)});
  for (std::uint64_t id = 1; id < 7; ++id) {
    EXPECT_EQ(state.FindOwnerContext(EntityId(id)), context);
    // FillContext gives the records their kinds and owners but no contents. Until a payload is
    // set, the index stays at the empty value.
    EXPECT_EQ(state.RecordAt(EntityId(id)).PayloadIndex(), kEmptyPayloadIndex);
  }
  EXPECT_EQ(w.FillContext(context, {}), EntityId(7));  // nothing to fill
  w.Commit();
}

TEST_F(WriterTest, FillContextAcrossTheParallelThresholdGivesTheSameResult) {
  // One below the threshold, exactly on it and well above it, so both the serial and the parallel
  // way run and a mistake at the boundary itself shows.
  for (std::size_t n : {std::size_t{65'535}, std::size_t{65'536}, std::size_t{70'001}}) {
    SCOPED_TRACE(n);
    ModelState scratch;
    scratch.history->active.emplace().serial = 1;
    std::vector<EntityKind> kinds(n);
    // Cycles through the first seven kinds, so any way of dividing the ids among workers leaves a
    // mix of kinds in each large part.
    for (std::size_t i = 0; i < n; ++i) kinds[i] = static_cast<EntityKind>(i % 7);
    MutationWriter w(scratch);
    const std::uint64_t context = w.CreateContext();
    w.FillContext(context, kinds);
    ASSERT_EQ(scratch.EntityCount(), n);
    bool kindsMatch = true;
    // Folded into one flag, so that a failure gives one message and not tens of thousands.
    for (std::size_t i = 0; i < n; ++i) kindsMatch &= scratch.RecordAt(EntityId(i)).Kind() == kinds[i];
    EXPECT_TRUE(kindsMatch);
    const auto& c = scratch.contexts[context];
    // Vertices sit at the indexes divisible by seven, which makes their number n / 7 rounded up:
    // 65,535 gives 9,363.
    EXPECT_EQ(c.vertices.size(), (n + 6) / 7);
    // Each worker handles its own part of the ids, so the parts have to be put together in id
    // order for the list to come out as it does serially.
    EXPECT_TRUE(std::is_sorted(c.elements.begin(), c.elements.end()));
    EXPECT_EQ(c.elements.size(), c.edges.size() + c.faces.size());
    w.Commit();
    EXPECT_EQ(scratch.owner_contexts.size(), n);
  }
}

TEST_F(WriterTest, FillContextJoinsStartedWorkersWhenAThreadCannotStart) {
  // With fewer threads there may be no second worker to start, and then the failure below would
  // never happen.
  if (std::thread::hardware_concurrency() < 3) GTEST_SKIP() << "needs several hardware threads";
  const std::string before = testing::Dump(state);
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  // Starts the first worker normally and throws at the second, as std::thread does when the system
  // has no thread to give. The count goes up only for workers that are really started.
  const ThreadStarter failSecond = [&](std::function<void()> work) {
    if (started.load() == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++started;
    return std::thread([&finished, work = std::move(work)] {
      work();
      // Counted after the work is done, so a worker that is still running when the error arrives
      // makes finished fall short of started.
      ++finished;
    });
  };
  // Well above the threshold tested before, so that FillContext does use the thread starter.
  const std::vector<EntityKind> kinds(100'000, EntityKind::Vertex);
  {
    MutationWriter w(state);
    const std::uint64_t context = w.CreateContext();
    EXPECT_THROW(w.FillContext(context, kinds, failSecond), std::system_error);
    // The worker that did start has finished before the error arrived here.
    EXPECT_EQ(finished.load(), started.load());
    // Already zero while the writer is still open: FillContext takes its own ids back and does not
    // leave them to the writer's rollback.
    EXPECT_EQ(state.EntityCount(), 0u);
  }
  EXPECT_EQ(WithoutLine(testing::Dump(state), "context 1 dead\n"), before);
  EXPECT_EQ(state.EntityCount(), 0u);
  EXPECT_TRUE(state.history->writers.empty());
}

using WriterDeathTest = WriterTest;

// Each EXPECT_DEATH body runs in a child process, so its writer and context do not reach this
// process and the next body again gets context 1. The message is matched against the standard
// error stream, which is why each body first sends the log there.
TEST_F(WriterDeathTest, FillContextRefusals) {
  const std::vector<EntityKind> vertex{EntityKind::Vertex};
  // Context 0 was there before the writer. Filling is allowed only for a context from the same
  // writer, whose rollback can then simply empty it.
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        MutationWriter w(state);
        w.FillContext(0, vertex);
      },
      "CHECK FAILED: .*created_contexts.* context 0 was not added by this writer");
  // The context comes from this writer but already has a vertex. The bulk fill builds the lists
  // from nothing, so it refuses to start on a context with contents.
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        MutationWriter w(state);
        const std::uint64_t context = w.CreateContext();
        AddVertex(w, context);
        w.FillContext(context, vertex);
      },
      "CHECK FAILED: .*all_of.* context 1 already has contents");
  // The context is new and empty here, so the kind alone causes the refusal: a group is not among
  // the kinds that FillContext can sort into lists.
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        MutationWriter w(state);
        const std::uint64_t context = w.CreateContext();
        const std::vector<EntityKind> group{EntityKind::Group};
        w.FillContext(context, group);
      },
      "CHECK FAILED: false .* a context's contents cannot hold entity kind 9");
}

}  // namespace
}  // namespace model::detail
