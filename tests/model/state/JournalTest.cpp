// The journal's record and membership entries: appended in the order of the writes, read by
// ascending key with the oldest before-value and the last after-value; and the writer marks
// that save a record once per writer, nested writers and the marks running out included.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "model/src/state/History.h"
#include "model/src/state/Journal.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/support/DeathSupport.h"

namespace model::detail {
namespace {

/// A change whose before-record is a vertex at x = `tag`, to tell entries apart.
RecordChange Tagged(double tag) {
  return RecordChange{EntityRecord{EntityKind::Vertex, 0, VertexData{{tag, 0, 0}}}, std::nullopt};
}

double TagOf(const RecordChange& change) { return change.before->As<VertexData>().position.x; }

std::vector<std::pair<std::uint64_t, double>> Read(const RecordJournal& journal) {
  std::vector<std::pair<std::uint64_t, double>> read;
  for (const auto& [id, change] : journal) read.emplace_back(id.GetValue(), TagOf(change));
  return read;
}

TEST(RecordJournal, ReadsAscendingWithTheOldestEntryOfEachId) {
  RecordJournal journal;
  // Out of order with repeats, then more after a read: the read part and the new part merge.
  const std::vector<std::pair<std::uint64_t, double>> first = {{5, 1}, {3, 2}, {5, 3}, {1, 4}, {3, 5}};
  for (const auto& [id, tag] : first) journal.Append(EntityId(id), Tagged(tag));
  EXPECT_EQ(Read(journal), (std::vector<std::pair<std::uint64_t, double>>{{1, 4}, {3, 2}, {5, 1}}));
  const std::vector<std::pair<std::uint64_t, double>> second = {{4, 6}, {3, 7}, {2, 8}, {6, 9}, {4, 10}};
  for (const auto& [id, tag] : second) journal.Append(EntityId(id), Tagged(tag));
  EXPECT_EQ(journal.size(), 6u);
  EXPECT_EQ(Read(journal),
            (std::vector<std::pair<std::uint64_t, double>>{{1, 4}, {2, 8}, {3, 2}, {4, 6}, {5, 1}, {6, 9}}));
  EXPECT_EQ(TagOf(journal.at(EntityId(4))), 6);
  EXPECT_THROW(static_cast<void>(journal.at(EntityId(7))), std::out_of_range);
  // Ascending appends after the read part join it as they stand.
  journal.Append(EntityId(8), Tagged(11));
  journal.Append(EntityId(9), Tagged(12));
  journal.EraseIf([](const RecordJournal::value_type& entry) { return entry.first.GetValue() % 2 == 0; });
  EXPECT_EQ(Read(journal), (std::vector<std::pair<std::uint64_t, double>>{{1, 4}, {3, 2}, {5, 1}, {9, 12}}));
}

TEST(RecordJournal, ManyEntriesInScatteredOrderReadAsATreeMapKeepingTheFirstWould) {
  RecordJournal journal;
  std::map<std::uint64_t, double> expected;
  // Several chunks' worth, read halfway so that a settled part meets a scattered tail.
  for (int i = 0; i < 1500; ++i) {
    const std::uint64_t id = (static_cast<std::uint64_t>(i) * 7919) % 700;
    journal.Append(EntityId(id), Tagged(i));
    expected.try_emplace(id, i);
    if (i == 600) {
      EXPECT_EQ(journal.size(), expected.size());
    }
  }
  EXPECT_EQ(Read(journal), (std::vector<std::pair<std::uint64_t, double>>(expected.begin(), expected.end())));
}

TEST(MembershipJournal, FoldsEachKeysChangesIntoFirstBeforeAndLastAfter) {
  const MembershipKey a{0, ContextList::Vertices, EntityId(4)};
  const MembershipKey b{0, ContextList::Edges, EntityId(2)};
  const MembershipKey c{1, ContextList::Vertices, EntityId(1)};
  MembershipJournal journal;
  journal.Append(c, {0, 1});
  journal.Append(a, {0, 1});
  journal.Append(b, {1, 0});
  journal.Append(a, {1, 0});  // a is back where it began
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal.begin()->first, b);
  EXPECT_EQ(std::next(journal.begin())->first, c);
  // After a read: b comes back (gone), a joins again, c leaves again (gone).
  journal.Append(b, {0, 1});
  journal.Append(a, {0, 1});
  journal.Append(c, {1, 0});
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal.begin()->first, a);
  EXPECT_EQ(journal.begin()->second.before, 0);
  EXPECT_EQ(journal.begin()->second.after, 1);
  EXPECT_FALSE(journal.IsBlank());
}

// Runs of ascending keys as writers append them: whole lists one after another (ranges of
// keys apart, in any order or already in key order, as a bulk move writes them) or mixed
// with runs that overlap them, read halfway or not. The journal reads as a tree map folding
// each key's first before-value and last after-value, without the keys that end as they
// began; each entry's run of one context and list ends where the next list begins.
TEST(MembershipJournal, ManyRunsReadAsAFoldedTreeMap) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    MembershipJournal journal;
    std::map<MembershipKey, MembershipChange> folded;
    const bool overlapping = seed % 2 == 0;
    std::vector<std::pair<std::uint64_t, ContextList>> lists;
    for (std::uint64_t context : {0u, 1u, 2u}) {
      for (ContextList list : {ContextList::Elements, ContextList::Vertices, ContextList::Edges, ContextList::Faces}) {
        lists.emplace_back(context, list);
      }
    }
    // Seeds 7 to 9 append the lists in key order; 7 and 9 then append nothing but changes.
    if (seed < 7) std::shuffle(lists.begin(), lists.end(), rng);
    for (std::size_t run = 0; run < lists.size(); ++run) {
      const auto [context, list] = lists[run];
      const int length = 1 + static_cast<int>(rng() % 3000);
      std::uint64_t id = overlapping ? rng() % 50 : 0;
      for (int k = 0; k < length; ++k) {
        id += 1 + rng() % 3;
        const MembershipKey key{context, list, EntityId(id)};
        const auto before = static_cast<std::uint8_t>(rng() % 2);
        const auto after = static_cast<std::uint8_t>(overlapping ? rng() % 2 : 1 - before);
        journal.Append(key, {before, after});
        const auto [entry, inserted] = folded.try_emplace(key, MembershipChange{before, after});
        if (!inserted) entry->second.after = after;
      }
      if (overlapping && run % 5 == 2) {
        // A run over keys already written, the same list again.
        std::uint64_t again = 0;
        for (int k = 0; k < 200; ++k) {
          again += 1 + rng() % 4;
          const MembershipKey key{context, list, EntityId(again)};
          const auto after = static_cast<std::uint8_t>(rng() % 2);
          journal.Append(key, {static_cast<std::uint8_t>(1 - after), after});
          const auto [entry, inserted] =
              folded.try_emplace(key, MembershipChange{static_cast<std::uint8_t>(1 - after), after});
          if (!inserted) entry->second.after = after;
        }
      }
      if (run == lists.size() / 2 && seed % 3 == 0) static_cast<void>(journal.size());  // a read halfway
    }
    std::vector<std::tuple<MembershipKey, int, int>> expected;
    for (const auto& [key, change] : folded) {
      if (change.before != change.after) expected.emplace_back(key, change.before, change.after);
    }
    std::vector<std::tuple<MembershipKey, int, int>> read;
    for (const auto& [key, change] : journal) read.emplace_back(key, change.before, change.after);
    EXPECT_EQ(read, expected);
    for (std::size_t i = 0; i < read.size(); i += 1 + rng() % 97) {
      const MembershipKey& key = std::get<0>(read[i]);
      std::size_t end = i;
      while (end < read.size() && std::get<0>(read[end]).context == key.context &&
             std::get<0>(read[end]).list == key.list) {
        ++end;
      }
      EXPECT_EQ(journal.RunEnd(journal.begin() + static_cast<std::ptrdiff_t>(i)) - journal.begin(),
                static_cast<std::ptrdiff_t>(end));
    }
  }
}

/// A state with an open operation and one vertex at x = 0 committed before each test.
// A created entity's membership holds its context, id, list and flag in 16 bytes: the widest
// value each field takes comes back as given, and a context index past 32 bits stops the
// process instead of being cut short.
TEST(CreatedMembership, KeepsEachFieldAtItsWidest) {
  struct Case {
    std::uint64_t context;
    std::uint64_t id;
    ContextList list;
    std::uint8_t member;
  };
  const Case cases[] = {
      {0, 0, ContextList::Elements, 0},
      {std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint64_t>::max() - 1, ContextList::Layers,
       1},
      {70'000, std::uint64_t{1} << 40, ContextList::EdgeUses, 1},
      {256, 300, ContextList::Groups, 0},
  };
  for (const Case& c : cases) {
    const CreatedMembership m(c.context, EntityId(c.id), c.list, c.member);
    EXPECT_EQ(m.context, c.context);
    EXPECT_EQ(m.id.GetValue(), c.id);
    EXPECT_EQ(m.list(), c.list);
    EXPECT_EQ(m.member, c.member);
  }
}

TEST(CreatedMembershipDeathTest, AContextIndexPastThirtyTwoBitsStops) {
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        static_cast<void>(CreatedMembership(std::uint64_t{1} << 32, EntityId(1), ContextList::Vertices, 1));
      },
      "context index 4294967296 is too large");
}

class JournalMarks : public ::testing::Test {
 protected:
  JournalMarks() {
    state.history->active.emplace().serial = 1;
    MutationWriter w(state);
    vertex = w.CreateEntity(EntityKind::Vertex, VertexData{{0, 0, 0}});
    w.Commit();
  }
  void MoveTo(MutationWriter& w, double x) { w.Modify(vertex).As<VertexData>().position.x = x; }
  double X() const { return state.RecordAt(vertex).As<VertexData>().position.x; }

  ModelState state;
  EntityId vertex;
};

TEST_F(JournalMarks, NestedWritersEachSaveWhatTheyChange) {
  {
    MutationWriter outer(state);
    MoveTo(outer, 1);
    {
      MutationWriter inner(state);
      MoveTo(inner, 2);  // saved again by the inner writer, though the outer one holds it
    }
    EXPECT_EQ(X(), 1);
    {
      MutationWriter inner(state);
      MoveTo(inner, 3);
      inner.Commit();
    }
    MoveTo(outer, 4);
    {
      MutationWriter inner(state);
      MoveTo(inner, 5);
    }
    EXPECT_EQ(X(), 4);
    ASSERT_EQ(state.history->writers.back().records.size(), 1u);
    EXPECT_EQ(state.history->writers.back().records.at(vertex).before->As<VertexData>().position.x, 0);
  }
  EXPECT_EQ(X(), 0);
}

TEST_F(JournalMarks, MarksThatRunOutStartOverWithoutLosingASave) {
  state.last_journal_mark = std::numeric_limits<std::uint32_t>::max() - 1;
  {
    MutationWriter outer(state);  // takes the last mark
    MoveTo(outer, 1);
    {
      MutationWriter inner(state);  // the marks start over here
      MoveTo(inner, 2);
      {
        MutationWriter innermost(state);
        MoveTo(innermost, 3);
      }
      EXPECT_EQ(X(), 2);
    }
    EXPECT_EQ(X(), 1);
    MoveTo(outer, 4);
    {
      MutationWriter inner(state);
      MoveTo(inner, 5);
    }
    EXPECT_EQ(X(), 4);
  }
  EXPECT_EQ(X(), 0);
  EXPECT_LT(state.last_journal_mark, 10u);
}

// Marks by id in pages: ids in one page, on both sides of a page's end and far past the
// last page keep their own marks; ids never marked read 0, also after a clear.
TEST(JournalMarkPages, EachIdKeepsItsOwnMarkAcrossPages) {
  constexpr std::uint64_t kPage = JournalMarkPages::kPageSize;
  const std::vector<std::pair<std::uint64_t, std::uint32_t>> marks = {
      {0, 7}, {1, 8}, {kPage - 1, 9}, {kPage, 10}, {kPage + 1, 11}, {5 * kPage + 3, 12}, {1'000'003, 13}};
  JournalMarkPages pages;
  for (const auto& [id, mark] : marks) EXPECT_EQ(pages.Get(EntityId(id)), 0u) << id;
  for (const auto& [id, mark] : marks) pages.Set(EntityId(id), mark);
  for (const auto& [id, mark] : marks) EXPECT_EQ(pages.Get(EntityId(id)), mark) << id;
  for (const std::uint64_t unmarked : {std::uint64_t{2}, kPage - 2, 2 * kPage, 5 * kPage + 2, std::uint64_t{999'999},
                                       std::uint64_t{5'000'000}}) {
    EXPECT_EQ(pages.Get(EntityId(unmarked)), 0u) << unmarked;
  }
  pages.Set(EntityId(kPage), 20);
  EXPECT_EQ(pages.Get(EntityId(kPage)), 20u);
  EXPECT_EQ(pages.Get(EntityId(kPage - 1)), 9u);
  pages.Clear();
  for (const auto& [id, mark] : marks) EXPECT_EQ(pages.Get(EntityId(id)), 0u) << id;
}

// A writer on a model of several pages saves the first before-record of an id past the first
// page once, whatever the writes after.
TEST(JournalMarkPages, AWriterSavesAnIdPastTheFirstPageOnce) {
  ModelState state;
  state.history->active.emplace().serial = 1;
  std::vector<EntityId> vertices;
  {
    MutationWriter writer(state);
    for (std::uint64_t i = 0; i < 3 * JournalMarkPages::kPageSize; ++i) {
      vertices.push_back(writer.CreateEntity(EntityKind::Vertex, VertexData{{double(i), 0, 0}}));
    }
    writer.Commit();
  }
  const EntityId far = vertices[2 * JournalMarkPages::kPageSize + 5];
  const EntityId near = vertices[5];
  MutationWriter writer(state);
  for (double x : {1.5, 2.5, 3.5}) {
    writer.Modify(far).As<VertexData>().position.x = x;
    writer.Modify(near).As<VertexData>().position.x = -x;
  }
  const Journal& journal = state.history->writers.back();
  ASSERT_EQ(journal.records.size(), 2u);
  EXPECT_EQ(journal.records.at(far).before->As<VertexData>().position.x, double(2 * JournalMarkPages::kPageSize + 5));
  EXPECT_EQ(journal.records.at(near).before->As<VertexData>().position.x, 5.0);
}

}  // namespace
}  // namespace model::detail
