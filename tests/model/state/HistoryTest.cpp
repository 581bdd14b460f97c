// History: limits, discarded redo ranges, undo and redo, and the operation lifecycle
// (begin, commit, amend, abort, revert) with its change sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "model/Model.h"
#include "model/src/state/History.h"
#include "model/src/state/Journal.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/support/DeathSupport.h"
#include "model/support/Dump.h"

namespace model {
namespace {

using detail::History;
using detail::HistoryEntry;

constexpr std::uint64_t kMiB = 1024 * 1024;

/// Entries whose estimates are set by hand, revisions 1, 2, ...
History WithEntries(std::vector<std::uint64_t> bytes, std::uint64_t undone = 0) {
  // Fills the fields EnforceLimits reads without running operations, so the sizes can be large
  // while the entries hold no data.
  History history;
  for (std::uint64_t b : bytes) {
    HistoryEntry entry;
    // The size is read before the push, so the first entry gets revision 1. An entry that was not
    // amended starts and ends at the same revision.
    entry.revision = entry.last_revision = history.entries.size() + 1;
    entry.estimated_bytes = b;
    history.total_bytes += b;
    history.entries.push_back(std::move(entry));
  }
  // The position counts the applied entries: those before it are applied, those from it on are
  // undone. Four entries with one undone give position 3. `undone` must not exceed the number of
  // entries, or the unsigned subtraction wraps.
  history.position = history.entries.size() - undone;
  return history;
}

// Each row gives the entry sizes, how many of the newest are undone, how many entries must remain
// and the last revision that was dropped. Since revisions start at 1, dropping two entries makes
// the base revision 2.
TEST(HistoryLimits, DropOldestAppliedEntries) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> bytes;
    std::uint64_t undone;
    std::size_t kept;
    std::uint64_t baseRevision;
  };
  // Two limits are covered, 500 entries and 256 MiB, and a history exactly at either loses
  // nothing. Four entries of 100 MiB go from 400 to 300 to 200 MiB, so two are dropped. Three of
  // 200 MiB stop at 400 MiB, because the last two stay even over the limit. In the final row the
  // total is 550 MiB, but the applied entries weigh 250 MiB, so all four stay.
  const Case kCases[] = {
      {"501 small entries", std::vector<std::uint64_t>(501, 1), 0, 500, 1},
      {"exactly 500 entries", std::vector<std::uint64_t>(500, 1), 0, 500, 0},
      {"four of 100 MiB", {100 * kMiB, 100 * kMiB, 100 * kMiB, 100 * kMiB}, 0, 2, 2},
      {"three of 200 MiB keep two", {200 * kMiB, 200 * kMiB, 200 * kMiB}, 0, 2, 1},
      {"exactly 256 MiB", {128 * kMiB, 64 * kMiB, 64 * kMiB}, 0, 3, 0},
      {"undone entries do not weigh", {100 * kMiB, 100 * kMiB, 50 * kMiB, 300 * kMiB}, 1, 4, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    History history = WithEntries(c.bytes, c.undone);
    history.EnforceLimits();
    EXPECT_EQ(history.entries.size(), c.kept);
    EXPECT_EQ(history.base_revision, c.baseRevision);
    EXPECT_EQ(history.dropped_revision, c.baseRevision);
    // Dropping from the front moves every index down, so the position must fall by the same
    // number: 501 entries all applied end at position 500.
    EXPECT_EQ(history.position, c.kept - c.undone);
    // The oldest go, in order; the kept ones stay as they were.
    EXPECT_EQ(history.entries.front().revision, c.baseRevision + 1);
    // Revisions are not renumbered after a drop, so the last one still equals the original entry
    // count.
    EXPECT_EQ(history.entries.back().revision, c.bytes.size());
    std::uint64_t sum = 0;
    // The running total has to include undone entries too, even though they do not count against
    // the limit.
    for (const HistoryEntry& entry : history.entries) sum += entry.estimated_bytes;
    EXPECT_EQ(history.total_bytes, sum);
    // Dropped revisions still count as applied; the newest applied one too.
    if (c.baseRevision > 0) {
      EXPECT_TRUE(history.IsRevisionApplied(c.baseRevision));
    }
    // Every row keeps at least one applied entry, so the index before the position is valid.
    EXPECT_TRUE(history.IsRevisionApplied(history.entries[history.position - 1].revision));
    EXPECT_FALSE(history.IsRevisionApplied(c.bytes.size() + 1));
  }
}

// All four entries are still listed and applied, so the discarded range alone can make revision 2
// report false. Revisions 1 and 3 lie under the dropped mark but outside that range, and stay
// applied.
TEST(HistoryLimits, DroppedRevisionsInsideDiscardedRangesAreNotApplied) {
  History history = WithEntries({1, 1, 1, 1});
  // Both ends of a range are inclusive; this one covers just revision 2.
  history.discarded = {{2, 2}};
  history.dropped_revision = 3;
  history.position = 4;
  EXPECT_TRUE(history.IsRevisionApplied(1));
  EXPECT_FALSE(history.IsRevisionApplied(2));
  EXPECT_TRUE(history.IsRevisionApplied(3));
}

/// A model whose operations write one value of model plugin data each.
class ModelHistory : public ::testing::Test {
 protected:
  // Runs a whole operation around one write. It checks the begin with EXPECT because the ASSERT
  // macros need a function that returns void.
  std::expected<ModelChangeSet, ModelError> CommitValue(const std::string& name,
                                                        std::optional<std::string> value) {
    auto op = model.BeginOperation(name);
    EXPECT_TRUE(op.has_value());
    Write(std::move(value));
    return op->Commit();
  }
  // Ends the writer but not the operation around it, so a test can still commit, amend or abort
  // that operation.
  void Write(std::optional<std::string> value) {
    detail::MutationWriter w(*model.State());
    w.SetModelPluginData("plugin", std::move(value));
    w.Commit();
  }
  // Needs an open operation, which it leaves open. The position (1, 2, 3) is what the redo test
  // reads back from the record.
  EntityId AddVertex(std::uint64_t context = 0) {
    detail::MutationWriter w(*model.State());
    const EntityId id = w.CreateEntity(EntityKind::Vertex, detail::VertexData{{1, 2, 3}});
    w.AddToContext(context, id);
    w.Commit();
    return id;
  }
  // Returns "-" when the plugin has no data, so a missing entry cannot be taken for one of the
  // values the tests write.
  std::string Value() const {
    const auto& data = model.State()->plugin_data;
    const auto it = data.find("plugin");
    return it == data.end() ? "-" : it->second;
  }

  EntityId AddVertexCommitted() {
    auto op = model.BeginOperation("vertex");
    const EntityId id = AddVertex();
    EXPECT_TRUE(op->Commit());
    return id;
  }

  // gtest builds a new fixture for each test, so every test starts at revision 0 and its first
  // commit makes revision 1.
  Model model = Model::CreateEmpty();
};

TEST_F(ModelHistory, DiscardedRedoRangesDecideWhichRevisionsAreApplied) {
  ASSERT_TRUE(CommitValue("P", "p"));  // revision 1
  ASSERT_TRUE(CommitValue("Q", "q"));  // 2
  ASSERT_TRUE(model.Undo());           // 3
  ASSERT_TRUE(CommitValue("R", "r"));  // 4, discards Q
  // The reference is kept across the later undos and commits, so the model must go on using this
  // same History object.
  const History& history = *model.State()->history;
  EXPECT_EQ(history.discarded, (std::vector<detail::RevisionRange>{{2, 2}}));
  EXPECT_TRUE(model.IsRevisionApplied(1));
  EXPECT_FALSE(model.IsRevisionApplied(2));
  EXPECT_TRUE(model.IsRevisionApplied(4));
  ASSERT_TRUE(model.Undo());           // 5
  ASSERT_TRUE(model.Undo());           // 6
  ASSERT_TRUE(CommitValue("S", "s"));  // 7, discards P and R
  // The new range runs from the first discarded entry, P at 1, to the last, R at 4. It swallows
  // the earlier {2, 2}, so the list stays at one range.
  EXPECT_EQ(history.discarded, (std::vector<detail::RevisionRange>{{1, 4}}));
  EXPECT_FALSE(model.IsRevisionApplied(1));
  EXPECT_TRUE(model.IsRevisionApplied(7));
  EXPECT_EQ(model.GetRevision(), 7u);
}

TEST_F(ModelHistory, UndoAndRedoRefusalsChangeNothing) {
  const auto nothing = model.Undo();
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), ModelError(ModelError::kNothingToUndo, "there is no model operation to undo"));
  // Redo shares its error code with undo; the message is what tells the two apart.
  EXPECT_EQ(model.Redo().error(), ModelError(ModelError::kNothingToUndo, "there is no model operation to redo"));
  ASSERT_TRUE(CommitValue("first", "1"));
  EXPECT_EQ(model.GetUndoName(), "first");
  auto op = model.BeginOperation("open");
  ASSERT_TRUE(op);
  EXPECT_EQ(model.Undo().error(), ModelError(ModelError::kInvalidOperation, "cannot undo during a model operation"));
  EXPECT_EQ(model.Redo().error(), ModelError(ModelError::kInvalidOperation, "cannot redo during a model operation"));
  // The entry "first" is still there, but while an operation is open the model offers nothing to
  // undo. The abort below brings the name back.
  EXPECT_FALSE(model.GetUndoName());
  EXPECT_FALSE(model.CanUndo());
  EXPECT_EQ(model.GetRevision(), 1u);
  op->Abort();
  EXPECT_EQ(model.GetUndoName(), "first");
}

TEST_F(ModelHistory, UndoThenRedoReturnsToTheSameHistoryRevision) {
  ASSERT_TRUE(CommitValue("a", "1"));
  ASSERT_TRUE(CommitValue("b", "2"));
  // The history revision names the point reached in the history, whereas GetRevision counts every
  // step. Here the latter goes 1, 2, then 3 for the undo and 4 for the redo, while the former
  // comes back to the saved value.
  const std::uint64_t saved = model.GetHistoryRevision();
  ASSERT_TRUE(model.Undo());
  EXPECT_EQ(Value(), "1");
  EXPECT_NE(model.GetHistoryRevision(), saved);
  EXPECT_EQ(model.GetRedoName(), "b");
  ASSERT_TRUE(model.Redo());
  EXPECT_EQ(Value(), "2");
  EXPECT_EQ(model.GetHistoryRevision(), saved);
  EXPECT_EQ(model.GetRevision(), 4u);
}

TEST_F(ModelHistory, BeginRefusals) {
  EXPECT_EQ(model.BeginOperation("").error().message, "model operation name cannot be empty");
  // The handle must stay alive for the nesting check, because destroying it would end the
  // operation.
  auto op = model.BeginOperation("one");
  ASSERT_TRUE(op);
  // Nesting is tested first, also with an empty name.
  EXPECT_EQ(model.BeginOperation("").error(), ModelError(ModelError::kInvalidOperation, "model operations cannot be nested"));
}

TEST_F(ModelHistory, SerialsAndStaleHandles) {
  auto first = model.BeginOperation("one");
  ASSERT_TRUE(first);
  const std::uint64_t serial = first->Serial();
  // Moving hands the operation over: the source reports serial 0 and is inactive, so its
  // destructor has nothing to abort.
  ModelOperation kept = std::move(*first);
  EXPECT_EQ(first->Serial(), 0u);
  EXPECT_FALSE(first->IsActive());
  // The write goes through the model's state rather than a handle, so it lands in the open
  // operation whichever handle owns it.
  Write("x");
  EXPECT_TRUE(kept.HasChanges());
  ASSERT_TRUE(kept.Commit());
  EXPECT_FALSE(kept.IsActive());
  EXPECT_EQ(kept.Commit().error().message, "model operation is no longer active");
  auto second = model.BeginOperation("two");
  // Each successful begin takes the next serial, which is how a handle can tell its own operation
  // from a later one.
  EXPECT_EQ(second->Serial(), serial + 1);
  kept.Abort();  // a stale handle cannot end another operation
  EXPECT_TRUE(second->IsActive());
}

TEST_F(ModelHistory, CommitWithoutChangesMakesNoEntry) {
  ASSERT_TRUE(CommitValue("a", "1"));
  // Leaves one undone entry at revision 2, so the test can see whether an empty commit discards
  // the redo range or uses up a revision.
  ASSERT_TRUE(model.Undo());
  auto op = model.BeginOperation("nothing");
  const auto changes = op->Commit();
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->RevisionBefore(), changes->RevisionAfter());
  EXPECT_EQ(changes->Categories(), 0);
  EXPECT_TRUE(changes->Contexts().empty());
  EXPECT_EQ(model.GetRevision(), 2u);
  EXPECT_TRUE(model.CanRedo());  // the undone entry survives
}

TEST_F(ModelHistory, DestroyedHandleRestoresTheModel) {
  // Committed beforehand, so the abandoned operation modifies a record that already existed and
  // must get its old content back.
  const EntityId v = AddVertexCommitted();
  const std::string before = testing::Dump(*model.State());
  {
    // The scope ends without a commit, so the handle's destructor has to roll back. The writer is
    // declared after the handle and is therefore destroyed first, which means no writer is open
    // when the rollback runs.
    auto op = model.BeginOperation("abandoned");
    detail::MutationWriter w(*model.State());
    // A record, the unit settings and the plugin data are changed together, so the rollback has to
    // restore three separate parts of the state.
    w.Modify(v).As<detail::VertexData>().position = {7, 7, 7};
    w.SetUnitSettings({1, 0, false});
    w.SetModelPluginData("plugin", std::string("gone"));
    w.Commit();
  }
  EXPECT_EQ(testing::Dump(*model.State()), before);
  EXPECT_EQ(model.GetRevision(), 1u);
  EXPECT_FALSE(model.State()->history->active);
}

TEST_F(ModelHistory, RevertEditAmendKeepsOneUndoableEntry) {
  ASSERT_TRUE(CommitValue("drag", "1"));
  const std::uint64_t revision = model.GetRevision();
  // Each pass takes the last committed entry back inside the open operation, writes a new value
  // and folds the result into that same entry. With "drag" at revision 1, the passes make
  // revisions 2 and 3, and the entry's amended list becomes {2, 3}.
  for (const char* value : {"2", "3"}) {
    auto op = model.BeginOperation("adjust");
    ASSERT_TRUE(op->RevertLastCommitted(model.GetRevision()));
    // The revert returns to the value before "drag", not to that of the previous pass, so the
    // adjustments do not build on one another.
    EXPECT_EQ(Value(), "-");
    Write(value);
    // The revert inside the open operation has not advanced the revision, so the current one still
    // names the entry to amend.
    const auto amended = op->Amend(model.GetRevision());
    ASSERT_TRUE(amended) << amended.error().message;
  }
  const History& history = *model.State()->history;
  ASSERT_EQ(history.entries.size(), 1u);
  // The entry keeps its first name; "adjust" is not recorded as a name of its own.
  EXPECT_EQ(history.entries[0].name, "drag");
  EXPECT_EQ(history.entries[0].amended, (std::vector<std::uint64_t>{revision + 1, revision + 2}));
  EXPECT_TRUE(model.IsRevisionApplied(revision));
  EXPECT_TRUE(model.IsRevisionApplied(revision + 2));
  EXPECT_EQ(Value(), "3");
  // One undo goes back past the original commit and both amendments.
  ASSERT_TRUE(model.Undo());
  EXPECT_EQ(Value(), "-");
  ASSERT_TRUE(model.Redo());
  EXPECT_EQ(Value(), "3");
}

TEST_F(ModelHistory, AmendAndRevertRefusals) {
  ASSERT_TRUE(CommitValue("a", "1"));
  auto op = model.BeginOperation("b");
  // The caller passes the revision it believes is current, and a mismatch is refused. The
  // operation stays open, so the caller can still write, commit or abort.
  EXPECT_EQ(op->Amend(model.GetRevision() + 1).error().message,
            "cannot amend an intervening history change");
  EXPECT_TRUE(op->IsActive());
  // Once the operation holds a change of its own, a revert is refused even with the right
  // revision.
  Write("2");
  EXPECT_EQ(op->RevertLastCommitted(model.GetRevision()).error().message,
            "cannot restore an intervening or active edit");
  op->Abort();
  {
    // Makes the context creation the last committed entry, the one the next revert would have to
    // take back.
    auto withContext = model.BeginOperation("context");
    detail::MutationWriter w(*model.State());
    w.CreateContext();
    w.Commit();
    ASSERT_TRUE(withContext->Commit());
  }
  auto revert = model.BeginOperation("revert");
  EXPECT_EQ(revert->RevertLastCommitted(model.GetRevision()).error().message,
            "cannot restore an operation that created or retired contexts");
}

TEST_F(ModelHistory, PluginDataBytesFollowUndoAndRedo) {
  ASSERT_TRUE(CommitValue("store", std::string(10, 'x')));
  EXPECT_EQ(model.PluginDataSize("plugin"), 10u);
  ASSERT_TRUE(model.Undo());
  EXPECT_EQ(model.PluginDataSize("plugin"), 0u);
  // The counter's key must be gone, not merely zero, once the plugin has no data left.
  EXPECT_FALSE(model.State()->plugin_data_bytes.contains("plugin"));
  ASSERT_TRUE(model.Redo());
  EXPECT_EQ(model.PluginDataSize("plugin"), 10u);
}

TEST_F(ModelHistory, UndoKeepsCreatedIdsAsTombstonesAndRedoRefillsThem) {
  auto op = model.BeginOperation("create");
  // The declarators are evaluated from left to right, so the ids are created in the order a, b, c
  // that the membership check below expects.
  const EntityId a = AddVertex(), b = AddVertex(), c = AddVertex();
  ASSERT_TRUE(op->Commit());
  ASSERT_TRUE(model.Undo());
  const auto& state = *model.State();
  // Both references are held across the redo, so the later checks see the same journal after it
  // has been replayed.
  const auto& journal = state.history->entries[0].changes;
  // The undo parks the content of the created records in the journal, where the redo finds it.
  // After the redo this list is empty again.
  ASSERT_EQ(journal.created_after.size(), 3u);
  for (EntityId id : {a, b, c}) {
    EXPECT_TRUE(state.RecordAt(id).IsDeleted());
    EXPECT_EQ(state.RecordAt(id).PayloadIndex(), detail::kEmptyPayloadIndex);
  }
  EXPECT_TRUE(state.contexts[0].vertices.empty());
  ASSERT_TRUE(model.Redo());
  EXPECT_TRUE(journal.created_after.empty());
  // Redo restores the order of the members as well as the set.
  EXPECT_EQ(state.contexts[0].vertices, (std::vector<EntityId>{a, b, c}));
  EXPECT_EQ(state.RecordAt(b).As<detail::VertexData>().position,
            (cgmath::Point3<double>{1, 2, 3}));
}

TEST_F(ModelHistory, ChangeSetsAccumulateUntilTaken) {
  std::uint64_t c2 = 0, c3 = 0;
  {
    auto op = model.BeginOperation("contexts");
    detail::MutationWriter w(*model.State());
    // This context is not marked later, so it must not appear in the pending change set.
    w.CreateContext();
    c2 = w.CreateContext();
    c3 = w.CreateContext();
    w.Commit();
    ASSERT_TRUE(op->Commit());
  }
  // Takes away the changes from creating the contexts, so the next take starts at the first marked
  // operation.
  model.TakeChanges();
  auto& state = *model.State();
  auto first = model.BeginOperation("first");
  state.MarkChanged(first->Serial(), 0, kGeometryChange);
  state.MarkChanged(first->Serial(), c3, kGeometryChange);
  // A mark with another serial is ignored; otherwise c2 would carry the name category too.
  state.MarkChanged(first->Serial() + 1, c2, kNameChange);  // not the open operation
  const auto one = first->Commit();
  auto second = model.BeginOperation("second");
  state.MarkChanged(second->Serial(), c3, kMaterialChange);
  state.MarkChanged(second->Serial(), c2, kTransformChange);
  ASSERT_TRUE(second->Commit());
  const auto pending = model.TakeChanges();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->RevisionBefore(), one->RevisionBefore());
  EXPECT_EQ(pending->RevisionAfter(), model.GetRevision());
  // The overall value joins the categories of both operations: geometry 1, material 4 and
  // transform 8 make 13. For c3 the two marks join to 1 + 4 = 5, while c2 has just 8.
  EXPECT_EQ(pending->Categories(), 13);
  std::vector<std::uint64_t> indexes;
  for (const Entities& context : pending->Contexts()) indexes.push_back(context.Context());
  // Contexts come out in ascending order, although c3 was marked before c2.
  EXPECT_EQ(indexes, (std::vector<std::uint64_t>{0, c2, c3}));
  EXPECT_EQ(pending->CategoriesOf(Entities(model.State(), 0)), 1);
  EXPECT_EQ(pending->CategoriesOf(Entities(model.State(), c2)), 8);
  EXPECT_EQ(pending->CategoriesOf(Entities(model.State(), c3)), 5);
  EXPECT_TRUE(pending->IsFor(model));
  const Model other = Model::CreateEmpty();
  EXPECT_FALSE(pending->IsFor(other));
  // The index 0 exists in both models, so the lookup must compare the model as well as the index.
  EXPECT_EQ(pending->CategoriesOf(Entities(other.State(), 0)), 0);
  // Taking empties the pending set, so a second take returns nothing.
  EXPECT_FALSE(model.TakeChanges());
}

TEST_F(ModelHistory, UndoAndRedoBeforeATakeSpanBoth) {
  ASSERT_TRUE(CommitValue("a", "1"));
  model.TakeChanges();
  ASSERT_TRUE(model.Undo());
  ASSERT_TRUE(model.Redo());
  const auto pending = model.TakeChanges();
  ASSERT_TRUE(pending);
  // The redo does not cancel the undo: both steps are reported, from revision 1 to 3, even though
  // the value ends where it began.
  EXPECT_EQ(pending->RevisionAfter() - pending->RevisionBefore(), 2u);
  EXPECT_EQ(pending->Categories(), kNameChange);
}

TEST_F(ModelHistory, ChangeSetsNameTheEntitiesTheyWrote) {
  // Collects the edge and its two end vertices, sorted because the touched ids are compared as an
  // ascending list.
  const auto idsOf = [](const Edge& edge) {
    std::vector<std::uint64_t> ids{edge.Id().GetValue(), edge.Start().Id().GetValue(),
                                   edge.End().Id().GetValue()};
    std::ranges::sort(ids);
    return ids;
  };
  auto op = model.BeginOperation("line");
  ASSERT_TRUE(op);
  auto added = model.RootContext().AddEdge(*op, {0, 0, 0}, {1, 0, 0}, std::nullopt, {});
  ASSERT_TRUE(added && added->edges.size() == 1);
  const auto drawn = op->Commit();
  ASSERT_TRUE(drawn && drawn->TouchedEntities());
  const std::vector<std::uint64_t> written = idsOf(added->edges.front());
  EXPECT_EQ(*drawn->TouchedEntities(), written);

  // A second line from the first one's end; the taken changes name what both wrote.
  auto second = model.BeginOperation("line");
  auto more = model.RootContext().AddEdge(*second, {1, 0, 0}, {1, 1, 0}, std::nullopt, {});
  ASSERT_TRUE(more && more->edges.size() == 1);
  const auto drawnToo = second->Commit();
  ASSERT_TRUE(drawnToo && drawnToo->TouchedEntities());
  const std::vector<std::uint64_t>& writtenToo = *drawnToo->TouchedEntities();
  const Edge next = more->edges.front();
  // Checks just the new edge and its far end. Whether the vertex shared with the first line counts
  // as written is left open here.
  EXPECT_TRUE(std::ranges::binary_search(writtenToo, next.Id().GetValue()));
  EXPECT_TRUE(std::ranges::binary_search(writtenToo, next.End().Id().GetValue()));
  const auto taken = model.TakeChanges();
  ASSERT_TRUE(taken && taken->TouchedEntities());
  std::vector<std::uint64_t> both;
  // Both inputs are sorted, as set_union requires, and an id written by both operations appears
  // once, as it must in the merged change set.
  std::ranges::set_union(written, writtenToo, std::back_inserter(both));
  EXPECT_EQ(*taken->TouchedEntities(), both);

  // Undo and redo write the same entities as the commit.
  const auto undone = model.Undo();
  ASSERT_TRUE(undone && undone->TouchedEntities());
  EXPECT_EQ(*undone->TouchedEntities(), writtenToo);
  const auto redone = model.Redo();
  ASSERT_TRUE(redone && redone->TouchedEntities());
  EXPECT_EQ(*redone->TouchedEntities(), writtenToo);

  // A change set that does not name its entities makes a merge name none.
  ModelChangeSet merged = *redone;
  const std::uint64_t r = redone->RevisionAfter();
  // The added set continues at the revision where the first one ends, but carries no entity list.
  // The merged result must then report none, since a partial list would look complete.
  merged.Merge(ModelChangeSet(model.State(), r, r + 1, 0, 1, {0}, {}));
  EXPECT_FALSE(merged.TouchedEntities());
}

TEST(ChangeSet, ContextWithoutItsOwnEntryGetsTheOverallCategories) {
  const Model model = Model::CreateEmpty();
  // Context 7 has its own entry and reports 1. Context 4 is listed without one and falls back to
  // the overall 9, and context 5 is not listed, so it reports 0.
  ModelChangeSet changes(model.State(), 1, 2, 0, 9, {4, 7}, {{7, 1}});
  EXPECT_EQ(changes.CategoriesOf(Entities(model.State(), 4)), 9);
  EXPECT_EQ(changes.CategoriesOf(Entities(model.State(), 7)), 1);
  EXPECT_EQ(changes.CategoriesOf(Entities(model.State(), 5)), 0);
  ModelChangeSet rebuild(model.State(), 2, 3, 1, 0, {}, {});
  changes.Merge(rebuild);
  // The rebuild flag must survive a later merge with a set that does not ask for one.
  changes.Merge(ModelChangeSet(model.State(), 3, 4, 0, 0, {}, {}));
  EXPECT_TRUE(changes.RequiresFullRebuild());
  EXPECT_EQ(changes.RevisionAfter(), 4u);
}

TEST_F(ModelHistory, MarkChangedSetsDerivedFlagsByCategory) {
  std::uint64_t context = 0;
  {
    auto op = model.BeginOperation("context");
    detail::MutationWriter w(*model.State());
    context = w.CreateContext();
    w.Commit();
    ASSERT_TRUE(op->Commit());  // the update leaves the records clean
  }
  auto& records = model.State()->derived_records;
  struct Case {
    detail::ChangeCategories categories;
    bool geometryStale;
  };
  // Category 8 alone makes the geometry stale, but 10, which is 8 + 2, does not. Category 1 does
  // so even together with 2, as 3 shows.
  for (const Case c : {Case{2, false}, Case{10, false}, Case{1, true}, Case{8, true}, Case{3, true}}) {
    SCOPED_TRACE(static_cast<int>(c.categories));
    auto op = model.BeginOperation("mark");
    ASSERT_FALSE(records[context].stale);
    model.State()->MarkChanged(op->Serial(), context, c.categories);
    EXPECT_TRUE(records[context].stale);
    EXPECT_EQ(records[context].geometry_stale, c.geometryStale);
    op->Abort();
    // Clears the flags again, which the assertion at the start of the next pass depends on.
    model.UpdateDerived();
  }
}

TEST(JournalMerge, MembershipOnThenOffAcrossNestedWritersCancels) {
  detail::ModelState state;
  // There is no Model here, so the open operation that the writers journal into is set up by hand.
  state.history->active.emplace().serial = 1;
  EntityId v;
  {
    detail::MutationWriter w(state);
    v = w.CreateEntity(EntityKind::Vertex, detail::VertexData{});
    w.Commit();
  }
  // Drops the vertex's creation from the journal, so what follows starts from an empty record of
  // changes.
  state.history->active->changes = detail::Journal{};
  {
    // Opened before the other two, so each of them merges its journal into this one when it
    // commits.
    detail::MutationWriter outer(state);
    {
      detail::MutationWriter on(state);
      on.SetMember(0, detail::ContextList::Vertices, v, true);
      on.Commit();
    }
    {
      detail::MutationWriter off(state);
      off.SetMember(0, detail::ContextList::Vertices, v, false);
      off.Commit();
    }
    // With the inner writers finished, the last journal is the outer one. Adding the vertex and
    // then removing it must leave no membership entry there.
    EXPECT_TRUE(state.history->writers.back().memberships.empty());
    outer.Commit();
  }
  const std::uint64_t generation = state.model_generation;
  detail::Journal empty;
  // Replaying an empty journal must not raise the model generation in either direction.
  state.ReplayJournal(empty, detail::ReplayDirection::Backward, detail::ReplayFinish::FlagOnly);
  state.ReplayJournal(empty, detail::ReplayDirection::Forward, detail::ReplayFinish::FlagOnly);
  EXPECT_EQ(state.model_generation, generation);
}

TEST(JournalReplay, ContextsFlipAndAreFlaggedWithoutFinishing) {
  detail::ModelState state;
  state.history->active.emplace().serial = 1;
  std::uint64_t retired = 0;
  {
    detail::MutationWriter w(state);
    // Created by an earlier writer, so the journal copied below holds its retirement but not its
    // creation.
    retired = w.CreateContext();
    w.Commit();
  }
  detail::Journal journal;
  state.history->active->changes = detail::Journal{};
  std::uint64_t created = 0;
  {
    detail::MutationWriter w(state);
    created = w.CreateContext();
    w.RetireContext(retired);
    journal = w.State().history->writers.back();  // a copy of what the writer journaled
    w.Commit();
  }
  // Brings the derived records up to date first, so the stale flags checked below can come from
  // the replay alone.
  state.UpdateDerivedBounds();
  const std::uint64_t generation = state.context_indexes.At(created).generation;
  // Going backward swaps the two: the retired context lives again and the created one does not.
  // FlagOnly leaves the derived records stale instead of updating them.
  state.ReplayJournal(journal, detail::ReplayDirection::Backward, detail::ReplayFinish::FlagOnly);
  EXPECT_TRUE(state.contexts[retired].alive);
  EXPECT_FALSE(state.contexts[created].alive);
  for (std::uint64_t c : {retired, created}) {
    EXPECT_TRUE(state.derived_records[c].stale);
    EXPECT_TRUE(state.derived_records[c].geometry_stale);
  }
  EXPECT_GT(state.context_indexes.At(created).generation, generation);
  state.ReplayJournal(journal, detail::ReplayDirection::Forward, detail::ReplayFinish::Finish);
  EXPECT_FALSE(state.contexts[retired].alive);
  EXPECT_TRUE(state.contexts[created].alive);
  EXPECT_FALSE(state.derived_records[created].stale);  // finishing updates the bounds
}

TEST(OperationDeathTest, CommitOfUncategorisedChangesStops) {
  Model model = Model::CreateEmpty();
  auto op = model.BeginOperation("silent");
  {
    detail::MutationWriter w(*model.State());
    w.CreateEntity(EntityKind::Vertex, detail::VertexData{});
    w.Commit();
  }
  // A record change that no category was recorded for: an edit that forgot its marks.
  model.State()->history->active->changes.records.emplace(EntityId(0), detail::RecordChange{});
  // Clears whatever the writer marked, leaving record changes with no category. Commit must stop
  // on that combination.
  model.State()->history->active->categories = 0;
  // The statement runs in a child process and its stderr is matched against the pattern, so
  // logging is sent there first.
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        static_cast<void>(op->Commit());
      },
      "CHECK FAILED: active.changes.records.empty.* operation 'silent' changed records without a "
      "category");
}

TEST(JournalMergeDeathTest, ChildCreationsMustFollowTheParents) {
  detail::Journal parent;
  detail::Journal::AppendCreated(parent, EntityId(10));
  // The child's creation 5 comes before the parent's 10, so merging would break the ascending
  // order of created ids.
  detail::Journal child;
  detail::Journal::AppendCreated(child, EntityId(5));
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        detail::Journal::Merge(parent, std::move(child));
      },
      "CHECK FAILED: child.created_begin >= parent.created_end .* a nested journal's creations "
      "must follow its parent's");
  // The failed merge took place in a child process, so the parent journal here still ends at 10.
  // Appending 3 breaks the same order within a single journal.
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        detail::Journal::AppendCreated(parent, EntityId(3));
      },
      "entity 3 was appended before the journal's last");
}

}  // namespace
}  // namespace model
