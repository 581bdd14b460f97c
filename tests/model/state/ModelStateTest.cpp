// The model state: construction, the paged entity table, lists and owner bookkeeping.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::detail {
namespace {

TEST(ModelState, NewStateDefaults) {
  const auto first = std::make_shared<ModelState>();
  const auto second = std::make_shared<ModelState>();
  EXPECT_EQ(second->model_id, first->model_id + 1);
  ASSERT_EQ(first->contexts.size(), 1u);
  EXPECT_TRUE(first->contexts[0].alive);
  for (const auto& list : kContextLists) EXPECT_TRUE((first->contexts[0].*list.member).empty());
  EXPECT_EQ(first->EntityCount(), 0u);
  EXPECT_EQ(first->revision, 0u);
  EXPECT_EQ(first->model_generation, 0u);
  EXPECT_EQ(first->unit_settings, (UnitSettings{4, 3, true}));
  EXPECT_EQ(first->scene_transition, (SceneTransition{0, 1.0, 1.0}));
  EXPECT_FALSE(first->pending_changes.has_value());
  EXPECT_EQ(first->history->next_serial, 1u);
  EXPECT_EQ(first->history->limits.max_entries, 500u);
  EXPECT_EQ(first->history->limits.max_bytes, 0x10000000u);
}

TEST(EntityTable, PagesHold1024RecordsAndNeverMove) {
  EntityTable table;
  for (int i = 0; i < 1024; ++i) table.Append(EntityRecord{EntityKind::Vertex, 0, VertexData{}});
  EXPECT_EQ(table.PageCount(), 1u);
  const void* last = table.At(EntityId(1023)).Address();
  table.Append(EntityRecord{EntityKind::Edge, 0, EdgeData{}});
  EXPECT_EQ(table.PageCount(), 2u);
  EXPECT_EQ(table.At(EntityId(1023)).Address(), last);
  EXPECT_EQ(table.At(EntityId(1024)).Kind(), EntityKind::Edge);

  EXPECT_EQ(table.Find(EntityId(1025)), nullptr);
  EXPECT_EQ(table.Find(EntityId::Invalid()), nullptr);
  table.Truncate(1000);
  EXPECT_EQ(table.entity_count, 1000u);
  EXPECT_EQ(table.PageCount(), 1u);
  EXPECT_EQ(table.Find(EntityId(1000)), nullptr);
  table.Append(EntityRecord{EntityKind::Face, 0, FaceData{}});
  EXPECT_EQ(table.At(EntityId(1000)).Kind(), EntityKind::Face);
}

// Bulk writers make the pages of a run of ids first and then write the slots from several
// threads: every page the run falls in must exist, the pages already made must stay where
// they are, and a run of many pages is made on worker threads.
TEST(EntityTable, MakePagesCoversTheRunAndKeepsEarlierPages) {
  struct Case {
    const char* name;
    std::uint64_t before;  // records appended first
    std::uint64_t end;     // MakePages(before, end)
    std::size_t pages;
  };
  const Case cases[] = {
      {"empty run", 5, 5, 1},
      {"inside the last page", 5, 1024, 1},
      {"one past a page", 5, 1025, 2},
      {"from a full page", 1024, 1025, 2},
      {"from nothing", 0, 3 * 1024, 3},
      {"enough pages for workers", 1, 70 * 1024 + 1, 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityTable table;
    for (std::uint64_t i = 0; i < c.before; ++i) {
      table.Append(EntityRecord{EntityKind::Vertex, 0, VertexData{{double(i), 0, 0}}});
    }
    const void* first = c.before > 0 ? table.At(EntityId(0)).Address() : nullptr;
    table.MakePages(c.before, c.end, [](std::uint64_t) { return EntityKind::Edge; });
    EXPECT_EQ(table.PageCount(), c.pages);
    EXPECT_EQ(table.entity_count, c.before);
    if (first != nullptr) EXPECT_EQ(table.At(EntityId(0)).Address(), first);
    // Every slot of the run is there to write.
    for (std::uint64_t id = c.before; id < c.end; ++id) table.At(EntityId(id)) = EntityRecord{EntityKind::Edge, 0, EdgeData{}};
    table.entity_count = c.end;
    for (std::uint64_t id = c.before; id < c.end; ++id) {
      ASSERT_NE(table.Find(EntityId(id)), nullptr) << id;
      EXPECT_EQ(table.At(EntityId(id)).Kind(), EntityKind::Edge);
    }
    if (c.before > 0) {
      EXPECT_EQ(table.At(EntityId(c.before - 1)).As<VertexData>().position.x, double(c.before - 1));
    }
  }
}

// The slot of the next id comes with its page and leaves the count alone.
TEST(EntityTable, NextSlotIsTheSlotOfTheNextId) {
  EntityTable table;
  for (int i = 0; i < 1024; ++i) table.Append(EntityRecord{EntityKind::Vertex, 0, VertexData{}});
  RecordRef next = table.NextSlot(EntityKind::Face);
  EXPECT_EQ(table.PageCount(), 2u);
  EXPECT_EQ(table.entity_count, 1024u);
  EXPECT_EQ(table.Find(EntityId(1024)), nullptr);
  next.EmplacePayload<FaceData>();
  next.SetKind(EntityKind::Face);
  ++table.entity_count;
  ASSERT_NE(table.Find(EntityId(1024)), nullptr);
  EXPECT_TRUE(table.Find(EntityId(1024))->SameRecord(next));
  EXPECT_EQ(table.At(EntityId(1024)).Kind(), EntityKind::Face);
  EXPECT_FALSE(table.At(EntityId(1023)).SameRecord(next));
  // Asked again without a new id, it is the same slot.
  EXPECT_TRUE(table.NextSlot(EntityKind::Edge).SameRecord(table.NextSlot(EntityKind::Edge)));
  EXPECT_EQ(table.PageCount(), 2u);
}

class ModelStateWrites : public ::testing::Test {
 protected:
  ModelStateWrites() { state->history->active.emplace().serial = 7; }

  EntityId AddVertex(MutationWriter& w, std::uint64_t context) {
    const EntityId id = w.CreateEntity(EntityKind::Vertex, VertexData{{1, 2, 3}});
    w.AddToContext(context, id);
    return id;
  }

  std::shared_ptr<ModelState> state = std::make_shared<ModelState>();
};

TEST_F(ModelStateWrites, ErasedEntityKeepsItsIdAsTombstone) {
  MutationWriter w(*state);
  const EntityId v = AddVertex(w, 0);
  w.DeleteEntity(v);
  const EntityId next = AddVertex(w, 0);
  EXPECT_EQ(next.GetValue(), v.GetValue() + 1);
  EXPECT_TRUE(state->RecordAt(v).IsDeleted());
  EXPECT_EQ(state->contexts[0].vertices, std::vector<EntityId>{next});
  w.Commit();
}

TEST_F(ModelStateWrites, OwnersFollowContextListsButNotModelLists) {
  MutationWriter w(*state);
  const std::uint64_t context = w.CreateContext();
  const EntityId v = AddVertex(w, context);
  const EntityId material = w.CreateEntity(EntityKind::Material, MaterialData{});
  w.SetMember(0, ContextList::Materials, material, true);
  w.Commit();
  EXPECT_EQ(state->FindOwnerContext(v), context);
  EXPECT_FALSE(state->FindOwnerContext(material).has_value());
  EXPECT_FALSE(state->FindOwnerContext(EntityId::Invalid()).has_value());
  EXPECT_FALSE(state->FindOwnerContext(EntityId(999)).has_value());
  // Lists 11 to 13 are the model's whatever the context index.
  EXPECT_EQ(&state->GetList(context, ContextList::Materials), &state->materials);
  EXPECT_EQ(state->GetList(12345, ContextList::Materials), std::vector<EntityId>{material});
}

TEST_F(ModelStateWrites, RebuildOwnerContextsFromLists) {
  std::uint64_t context = 0;
  EntityId inRoot, inOther, inNone;
  {
    MutationWriter w(*state);
    context = w.CreateContext();
    inRoot = AddVertex(w, 0);
    inOther = AddVertex(w, context);
    inNone = w.CreateEntity(EntityKind::Vertex, VertexData{});
    w.Commit();
  }
  state->owner_contexts.assign(state->EntityCount(), 42);
  state->RebuildOwnerContexts();
  EXPECT_EQ(state->FindOwnerContext(inRoot), 0u);
  EXPECT_EQ(state->FindOwnerContext(inOther), context);
  EXPECT_FALSE(state->FindOwnerContext(inNone).has_value());
}

// A long ascending list is set in ranges on worker threads: a later context's claim still
// replaces an earlier one's, and a removed entry claims nothing.
TEST_F(ModelStateWrites, RebuildOwnerContextsFromLongLists) {
  constexpr std::uint64_t kCount = 70'000;  // above the 65,536 from which workers start
  std::uint64_t first = 0;
  std::uint64_t later = 0;
  std::vector<EntityId> vertices;
  {
    MutationWriter w(*state);
    first = w.CreateContext();
    later = w.CreateContext();
    for (std::uint64_t i = 0; i < kCount; ++i) vertices.push_back(AddVertex(w, first));
    for (std::uint64_t i = 0; i < kCount; i += 1'000) w.AddToContext(later, vertices[i]);
    w.DeleteEntity(vertices[kCount - 1]);
    w.Commit();
  }
  state->owner_contexts.assign(state->EntityCount(), 42);
  state->RebuildOwnerContexts();
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i + 1 < kCount; ++i) {
    if (state->FindOwnerContext(vertices[i]) != (i % 1'000 == 0 ? later : first)) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_FALSE(state->FindOwnerContext(vertices[kCount - 1]).has_value());
}

TEST(Scene, ComparesCamerasAsDoublesAndBlocksByPresence) {
  Scene a;
  a.name = "front";
  Scene b = a;
  EXPECT_TRUE(a == b);
  b.hidden_layers = std::vector<EntityId>{};
  EXPECT_FALSE(a == b);  // an empty saved list differs from no list
  Scene nan = a;
  nan.camera.SetEye({std::numeric_limits<double>::quiet_NaN(), 0, 0});
  EXPECT_FALSE(nan == nan);
  b = a;
  b.sections = SceneSections{};
  Scene c = b;
  c.sections->section_flag_3 = false;
  EXPECT_FALSE(b == c);
}

}  // namespace
}  // namespace model::detail
