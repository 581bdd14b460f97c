// Change records that merge a stream of later ones fold their contexts and entity ids in
// lazily; once settled they hold what a set union of every merged record gives. A journal's
// entity ids are those of its records, created range and list changes, ascending once each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/ChangeCategories.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/src/state/Journal.h"

namespace model::detail {
namespace {

using Ids = std::vector<std::uint64_t>;

/// One merged record: its contexts and ids (ascending, as commits make them), or no ids.
struct Step {
  Ids contexts;
  std::optional<Ids> entities;
};

ChangeRecord RecordOf(const Step& step, std::uint64_t revision) {
  ChangeRecord record = ChangeRecord::Make(revision, revision + 1, kGeometryChange, step.contexts, {});
  record.entities = step.entities;
  return record;
}

/// `count` ids from `first` in steps of `stride`, ascending.
Ids Ascending(std::uint64_t first, std::uint64_t count, std::uint64_t stride = 1) {
  Ids ids;
  for (std::uint64_t i = 0; i < count; ++i) ids.push_back(first + i * stride);
  return ids;
}

/// `count` records of the two ids {i % span, i % span + span}: a stream that revisits ids.
std::vector<Step> Revisiting(std::uint64_t count, std::uint64_t span) {
  std::vector<Step> steps;
  for (std::uint64_t i = 0; i < count; ++i) {
    steps.push_back({{i % 7}, Ids{i % span, i % span + span}});
  }
  return steps;
}

TEST(ChangeRecordMerge, SettledRecordHoldsTheUnionOfEveryMergedRecord) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  std::vector<Case> cases = {
      {"one record", {{{3}, Ids{4, 9}}}},
      {"repeats and interleaving", {{{0, 5}, Ids{1, 5, 9}}, {{2, 5}, Ids{0, 5, 10}}, {{}, Ids{}}, {{9}, Ids{9}}}},
      {"unknown ids make the union unknown", {{{0}, Ids{1}}, {{1}, std::nullopt}, {{2}, Ids{2}}}},
      {"unknown from the start", {{{0}, std::nullopt}, {{4}, Ids{2, 3}}}},
      {"stream past the fold size", Revisiting(9'000, 3'000)},
      {"large first record then small ones", {}},
      {"descending stream", {}},
  };
  cases[5].steps.push_back({Ascending(0, 6'000), Ascending(0, 20'000, 3)});
  for (std::uint64_t i = 0; i < 5'000; ++i) cases[5].steps.push_back({{i}, Ids{i * 7 + 1}});
  for (std::uint64_t i = 10'000; i > 0; --i) cases[6].steps.push_back({{i % 4'500}, Ids{i, i + 20'000}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::uint64_t> contexts;
    std::set<std::uint64_t> entities;
    bool known = true;
    ChangeRecord merged = RecordOf(c.steps.front(), 1);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      contexts.insert(step.contexts.begin(), step.contexts.end());
      known = known && step.entities.has_value();
      if (step.entities) entities.insert(step.entities->begin(), step.entities->end());
      if (i > 0) merged.Merge(RecordOf(step, i + 1));
    }
    merged.Settle();
    EXPECT_EQ(merged.revision_after, c.steps.size() + 1);
    EXPECT_EQ(merged.contexts, Ids(contexts.begin(), contexts.end()));
    EXPECT_TRUE(merged.merged_contexts.empty());
    for (const std::uint64_t context : contexts) EXPECT_EQ(merged.context_categories.count(context), 1u);
    ASSERT_EQ(merged.entities.has_value(), known);
    if (known) {
      EXPECT_EQ(*merged.entities, Ids(entities.begin(), entities.end()));
    }
    EXPECT_TRUE(merged.merged_entities.empty());
  }
}

// Change sets merged one after another, read between merges, copied while unsettled and
// merged into one another: each read names the union of what was merged so far.
TEST(ChangeSetMerge, EveryReadNamesTheUnionMergedSoFar) {
  const Model model = Model::CreateEmpty();
  const auto setOf = [&](const Step& step, std::uint64_t revision) {
    return ModelChangeSet(model.State(), RecordOf(step, revision));
  };
  const auto contextsOf = [](const ModelChangeSet& changes) {
    Ids contexts;
    for (const Entities& context : changes.Contexts()) contexts.push_back(context.Context());
    return contexts;
  };
  std::set<std::uint64_t> contexts = {1};
  std::set<std::uint64_t> entities = {3};
  ModelChangeSet merged = setOf({{1}, Ids{3}}, 1);
  std::optional<ModelChangeSet> copy;
  Ids copied;
  for (std::uint64_t i = 0; i < 6'000; ++i) {
    const Step step = {{(i * 37) % 50}, Ids{(i * 7'919) % 20'011, 30'000 + i}};
    contexts.insert(step.contexts.begin(), step.contexts.end());
    entities.insert(step.entities->begin(), step.entities->end());
    merged.Merge(setOf(step, i + 2));
    if (i == 2'500) {
      copy = merged;  // unsettled
      copied.assign(entities.begin(), entities.end());
    }
    if (i % 997 == 0 || i + 1 == 6'000) {
      SCOPED_TRACE(i);
      // Either read may come first.
      if (i % 2 == 0) EXPECT_EQ(contextsOf(merged), Ids(contexts.begin(), contexts.end()));
      ASSERT_TRUE(merged.TouchedEntities());
      EXPECT_EQ(*merged.TouchedEntities(), Ids(entities.begin(), entities.end()));
      EXPECT_EQ(contextsOf(merged), Ids(contexts.begin(), contexts.end()));
      EXPECT_EQ(merged.RevisionAfter(), i + 3);
    }
  }
  // The copy read later names what was merged up to its copying, nothing after.
  ASSERT_TRUE(copy && copy->TouchedEntities());
  EXPECT_EQ(*copy->TouchedEntities(), copied);
  // An unsettled set merged into another brings its merges along.
  ModelChangeSet outer = setOf({{60}, Ids{50'000}}, 0);
  ModelChangeSet inner = setOf({{61}, Ids{50'001}}, 1);
  for (std::uint64_t i = 0; i < 10; ++i) inner.Merge(setOf({{62 + i}, Ids{50'002 + i}}, 2 + i));
  outer.Merge(inner);
  EXPECT_EQ(contextsOf(outer), Ascending(60, 12));
  ASSERT_TRUE(outer.TouchedEntities());
  EXPECT_EQ(*outer.TouchedEntities(), Ascending(50'000, 12));
  EXPECT_EQ(outer.CategoriesOf(Entities(model.State(), 71)), kGeometryChange);
}

// A record still holding unfolded values, merged into another, brings them along.
TEST(ChangeRecordMerge, UnsettledRecordMergedIntoAnotherBringsItsMergedValues) {
  ChangeRecord later = RecordOf({{8}, Ids{50}}, 10);
  for (std::uint64_t i = 0; i < 100; ++i) later.Merge(RecordOf({{i % 3}, Ids{i + 100}}, 11 + i));
  ChangeRecord merged = RecordOf({{5}, Ids{7}}, 1);
  merged.Merge(later);
  merged.Settle();
  Ids ids = {7, 50};
  for (std::uint64_t i = 0; i < 100; ++i) ids.push_back(i + 100);
  EXPECT_EQ(merged.contexts, (Ids{0, 1, 2, 5, 8}));
  ASSERT_TRUE(merged.entities);
  EXPECT_EQ(*merged.entities, ids);
}

// A stream of commits never taken: the change set taken at the end names every context and
// entity that one of the commits' own change sets named.
TEST(ChangeRecordMerge, TakenChangesOfALongStreamNameWhatEachCommitNamed) {
  Model model = Model::CreateEmpty();
  std::set<std::uint64_t> touched;
  std::set<std::uint64_t> contexts;
  std::vector<Edge> edges;
  for (int i = 0; i < 3'000; ++i) {
    auto op = model.BeginOperation("Draw");
    if (i % 3 == 2) {
      ASSERT_TRUE(edges[static_cast<std::size_t>(i) / 2].SetSoft(*op, true));
    } else {
      const double x = i;
      auto drawn = model.RootContext().AddEdge(*op, {x, 0, 0}, {x, 1, 0}, std::nullopt, {});
      ASSERT_TRUE(drawn);
      edges.insert(edges.end(), drawn->edges.begin(), drawn->edges.end());
    }
    const auto committed = op->Commit();
    ASSERT_TRUE(committed && committed->TouchedEntities());
    touched.insert(committed->TouchedEntities()->begin(), committed->TouchedEntities()->end());
    for (const Entities& context : committed->Contexts()) contexts.insert(context.Context());
    if (i % 500 == 499) {
      const auto undone = model.Undo();
      ASSERT_TRUE(undone && undone->TouchedEntities());
      touched.insert(undone->TouchedEntities()->begin(), undone->TouchedEntities()->end());
      ASSERT_TRUE(model.Redo());
    }
  }
  const auto taken = model.TakeChanges();
  ASSERT_TRUE(taken && taken->TouchedEntities());
  EXPECT_EQ(*taken->TouchedEntities(), Ids(touched.begin(), touched.end()));
  Ids takenContexts;
  for (const Entities& context : taken->Contexts()) takenContexts.push_back(context.Context());
  EXPECT_EQ(takenContexts, Ids(contexts.begin(), contexts.end()));
}

// A set whose record keeps runs of created ids names them with the listed ids as one list:
// read first from several threads at once, from a copy made before any read, and after a
// copy that was read already takes in a later set.
TEST(ChangeSetRuns, EveryReadNamesTheListedIdsAndTheRuns) {
  const Model model = Model::CreateEmpty();
  struct Case {
    std::string name;
    Ids listed;
    std::vector<IdRun> runs;
  };
  const std::vector<Case> cases = {
      {"runs outnumber the listed ids", {2, 9'000, 20'001}, {{10, 9'000}, {9'001, 20'000}}},
      {"listed ids inside and around a run", Ascending(0, 5'000, 3), {{100, 200}}},
      {"a run of one beside listed ids", {5, 7}, {{6, 7}}},
      {"runs alone", {}, {{0, 4'096}, {70'000, 80'000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::uint64_t> expected(c.listed.begin(), c.listed.end());
    for (const IdRun& run : c.runs) {
      for (std::uint64_t id = run.first; id < run.end; ++id) expected.insert(id);
    }
    ChangeRecord record = RecordOf({{0}, c.listed}, 1);
    record.entity_runs = c.runs;
    const ModelChangeSet changes(model.State(), record);
    const ModelChangeSet unread = changes;
    std::vector<std::optional<Ids>> seen(4);
    {
      std::vector<std::jthread> readers;
      for (std::optional<Ids>& into : seen) readers.emplace_back([&] { into = changes.TouchedEntities(); });
    }
    for (const std::optional<Ids>& ids : seen) {
      ASSERT_TRUE(ids);
      EXPECT_EQ(*ids, Ids(expected.begin(), expected.end()));
    }
    ASSERT_TRUE(unread.TouchedEntities());
    EXPECT_EQ(*unread.TouchedEntities(), Ids(expected.begin(), expected.end()));

    // The later set's listed ids outnumber every run, so the merged set spells its ids out
    // at once, where the copy read before it had them spelled out on reading.
    ModelChangeSet merged = changes;
    ChangeRecord later = RecordOf({{1}, Ascending(200'000, 30'000)}, 2);
    later.entity_runs = {{100'000, 100'010}};
    merged.Merge(ModelChangeSet(model.State(), later));
    std::set<std::uint64_t> both = expected;
    for (std::uint64_t id = 200'000; id < 230'000; ++id) both.insert(id);
    for (std::uint64_t id = 100'000; id < 100'010; ++id) both.insert(id);
    ASSERT_TRUE(merged.TouchedEntities());
    EXPECT_EQ(*merged.TouchedEntities(), Ids(both.begin(), both.end()));
    // The set it was copied from keeps its own ids.
    EXPECT_EQ(*changes.TouchedEntities(), Ids(expected.begin(), expected.end()));
  }
}

TEST(JournalEntityIds, RecordsCreatedRangeAndListChangesAscendOnceEach) {
  struct Case {
    std::string name;
    Ids records;  // in the order written
    std::uint64_t created_begin = 0;
    std::uint64_t created_end = 0;
    std::vector<MembershipKey> memberships;
    std::vector<CreatedMembership> created_memberships;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0, 0, {}, {}},
      {"records only, written out of order", {9, 2, 5, 2}, 0, 0, {}, {}},
      {"created range only", {}, 10, 14, {}, {}},
      {"records around the created range", {3, 20, 1}, 10, 14, {}, {}},
      {"list changes in two contexts, ids interleaved",
       {4},
       0,
       0,
       {{0, ContextList::Elements, EntityId(9)},
        {0, ContextList::Elements, EntityId(2)},
        {1, ContextList::Elements, EntityId(4)},
        {1, ContextList::Vertices, EntityId(1)}},
       {}},
      {"created list changes, some outside the range",
       {30},
       10,
       13,
       {{2, ContextList::Elements, EntityId(11)}},
       {CreatedMembership(0, EntityId(10), ContextList::Elements, 1),
        CreatedMembership(0, EntityId(12), ContextList::Elements, 1),
        CreatedMembership(0, EntityId(40), ContextList::Elements, 1),
        CreatedMembership(3, EntityId(5), ContextList::Elements, 0)}},
      {"list changes in five lists, ids shared between them, an odd run left over",
       {},
       20,
       22,
       {{0, ContextList::Elements, EntityId(3)},
        {0, ContextList::Elements, EntityId(8)},
        {0, ContextList::Elements, EntityId(15)},
        {0, ContextList::Vertices, EntityId(1)},
        {0, ContextList::Vertices, EntityId(8)},
        {1, ContextList::Elements, EntityId(2)},
        {1, ContextList::Elements, EntityId(3)},
        {1, ContextList::Elements, EntityId(16)},
        {1, ContextList::Vertices, EntityId(0)},
        {2, ContextList::Elements, EntityId(7)},
        {2, ContextList::Elements, EntityId(15)}},
       {CreatedMembership(0, EntityId(30), ContextList::Elements, 1),
        CreatedMembership(0, EntityId(4), ContextList::Elements, 0),
        CreatedMembership(0, EntityId(21), ContextList::Elements, 1),
        CreatedMembership(0, EntityId(1), ContextList::Elements, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal journal;
    std::set<std::uint64_t> expected;
    for (const std::uint64_t id : c.records) {
      journal.records.Append(EntityId(id), RecordChange{});
      expected.insert(id);
    }
    journal.created_begin = c.created_begin;
    journal.created_end = c.created_end;
    for (std::uint64_t id = c.created_begin; id < c.created_end; ++id) expected.insert(id);
    for (const MembershipKey& key : c.memberships) {
      journal.memberships.Append(key, MembershipChange{0, 1});
      expected.insert(key.id.GetValue());
    }
    journal.created_memberships = c.created_memberships;
    for (const CreatedMembership& m : c.created_memberships) expected.insert(m.id.GetValue());
    EXPECT_EQ(Journal::EntityIds(journal), Ids(expected.begin(), expected.end()));
  }
}

}  // namespace
}  // namespace model::detail
