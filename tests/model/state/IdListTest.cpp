// The context list type against a plain ordered set: reading in order, membership, bounds and
// slot cursors after random insertions and removals, one by one and in batches, also once
// removals have been compacted.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "model/src/state/IdList.h"

namespace model {
namespace {

using detail::IdList;

/// The first id that takes more than 32 bits.
constexpr std::uint64_t kPastNarrow = std::uint64_t{1} << 32;

std::vector<EntityId> Ids(std::initializer_list<std::uint64_t> values) {
  std::vector<EntityId> ids;
  for (std::uint64_t v : values) ids.emplace_back(v);
  return ids;
}

std::vector<EntityId> SlotWalk(const IdList& list) {
  std::vector<EntityId> ids;
  for (std::size_t slot = list.LiveSlotFrom(0); slot < list.SlotCount(); slot = list.LiveSlotFrom(slot + 1)) {
    EXPECT_FALSE(list.IsRemovedSlot(slot));
    ids.push_back(list.AtSlot(slot));
  }
  return ids;
}

void ExpectMatches(const IdList& list, const std::set<EntityId>& reference) {
  const std::vector<EntityId> expected(reference.begin(), reference.end());
  ASSERT_EQ(list.ToVector(), expected);
  EXPECT_EQ(list.size(), expected.size());
  EXPECT_EQ(list.empty(), expected.empty());
  EXPECT_EQ(SlotWalk(list), expected);
  const detail::IdSlots slots = list.Slots();
  ASSERT_EQ(slots.size(), list.SlotCount());
  std::vector<EntityId> viewed;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    if (!list.IsRemovedSlot(slot)) viewed.push_back(slots[slot]);
  }
  EXPECT_EQ(viewed, expected);
  std::vector<EntityId> backward;
  for (auto it = list.end(); it != list.begin();) backward.push_back(*--it);
  EXPECT_EQ(std::vector<EntityId>(backward.rbegin(), backward.rend()), expected);
  if (!expected.empty()) {
    EXPECT_EQ(list.front(), expected.front());
    EXPECT_EQ(list.back(), expected.back());
  }
}

TEST(IdListTest, RemovedIdsLeaveTheReadingAndComeBackInPlace) {
  IdList list(Ids({1, 3, 5, 7, 9}));
  EXPECT_TRUE(list.Erase(EntityId(3)));
  EXPECT_FALSE(list.Erase(EntityId(3)));
  EXPECT_FALSE(list.Erase(EntityId(4)));
  EXPECT_TRUE(list.Erase(EntityId(9)));  // the last one goes at once
  EXPECT_EQ(list.ToVector(), Ids({1, 5, 7}));
  EXPECT_FALSE(list.Contains(EntityId(3)));
  EXPECT_EQ(*list.LowerBound(EntityId(2)), EntityId(5));
  EXPECT_EQ(list.back(), EntityId(7));

  EXPECT_TRUE(list.Insert(EntityId(3)));
  EXPECT_FALSE(list.Insert(EntityId(3)));
  EXPECT_TRUE(list.Insert(EntityId(4)));
  EXPECT_TRUE(list.Insert(EntityId(11)));
  EXPECT_EQ(list.ToVector(), Ids({1, 3, 4, 5, 7, 11}));
  EXPECT_TRUE(list.Contains(EntityId(3)));
}

TEST(IdListTest, EqualListsCompareEqualWhateverTheirRemovals) {
  IdList a(Ids({1, 2, 3, 4}));
  EXPECT_TRUE(a.Erase(EntityId(2)));
  const IdList b(Ids({1, 3, 4}));
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.Erase(EntityId(3)));
  EXPECT_NE(a, b);
}

// From id 0, and from just below the ids that take more than 32 bits, so that the list widens
// partway.
TEST(IdListTest, AnyMixOfChangesReadsAsTheOrderedSet) {
  for (const std::uint64_t base : {std::uint64_t{0}, kPastNarrow - 700}) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " from " << base);
      std::mt19937 rng(seed);
      IdList list;
      std::set<EntityId> reference;
      std::uint64_t next = base;
      for (int i = 0; i < 600; ++i) {
        list.push_back(EntityId(next));
        reference.insert(EntityId(next++));
      }
      for (int step = 0; step < 3000; ++step) {
        const std::uint64_t value = std::uniform_int_distribution<std::uint64_t>(base, next + 5)(rng);
        switch (rng() % 5) {
          case 0:
          case 1:
            EXPECT_EQ(list.Erase(EntityId(value)), reference.erase(EntityId(value)) == 1);
            break;
          case 2:
            EXPECT_EQ(list.Insert(EntityId(value)), reference.insert(EntityId(value)).second);
            break;
          case 3: {
            std::set<EntityId> batch;
            for (int k = 0; k < 6; ++k) {
              batch.insert(EntityId(std::uniform_int_distribution<std::uint64_t>(base, next + 5)(rng)));
            }
            batch.insert(EntityId(next++));  // a new id above all
            const std::vector<EntityId> ascending(batch.begin(), batch.end());
            list.InsertAscending(ascending);
            reference.insert(batch.begin(), batch.end());
            break;
          }
          default: {
            EXPECT_EQ(list.Contains(EntityId(value)), reference.contains(EntityId(value)));
            const auto bound = reference.lower_bound(EntityId(value));
            const auto found = list.LowerBound(EntityId(value));
            if (bound == reference.end()) {
              EXPECT_TRUE(found == list.end());
            } else {
              ASSERT_FALSE(found == list.end());
              EXPECT_EQ(*found, *bound);
              EXPECT_EQ(std::distance(found, list.end()), std::distance(bound, reference.end()));
            }
          }
        }
        if (step % 97 == 0) ExpectMatches(list, reference);
      }
      ExpectMatches(list, reference);
      if (base != 0) EXPECT_GE(reference.rbegin()->GetValue(), kPastNarrow);  // the list did widen
    }
  }
}

// A list of ids that fit in 32 bits given one that does not, by each way of writing: every id
// stays, in order, and reading, bounds and removals treat the large id as any other.
TEST(IdListTest, AnIdPastThirtyTwoBitsKeepsEveryIdInOrder) {
  const EntityId big(kPastNarrow + 5);
  const EntityId largestNarrow(kPastNarrow - 1);
  struct Case {
    const char* name;
    void (*write)(IdList&, EntityId);
  };
  const Case cases[] = {
      {"push_back", [](IdList& list, EntityId id) { list.push_back(id); }},
      {"Insert", [](IdList& list, EntityId id) { EXPECT_TRUE(list.Insert(id)); }},
      {"InsertAscending",
       [](IdList& list, EntityId id) {
         const std::vector<EntityId> ids{EntityId(4), id};
         EXPECT_EQ(list.InsertAscending(ids), std::vector<EntityId>{id});
       }},
      {"AppendRun", [](IdList& list, EntityId id) { list.AppendRun(id, 1); }},
      {"assignment",
       [](IdList& list, EntityId id) {
         std::vector<EntityId> ids = list.ToVector();
         ids.push_back(id);
         list = ids;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdList list(Ids({2, 4, 6, 8}));
    list.push_back(largestNarrow);
    EXPECT_TRUE(list.Erase(EntityId(6)));  // a removed slot carried across the widening
    // Before the large id: it lies past every id held.
    EXPECT_FALSE(list.Contains(big));
    EXPECT_TRUE(list.LowerBound(big) == list.end());
    EXPECT_FALSE(list.Erase(big));
    EXPECT_EQ(list.HeldAscending(std::vector<EntityId>{EntityId(4), big}), std::vector<EntityId>{EntityId(4)});
    c.write(list, big);
    std::set<EntityId> reference{EntityId(2), EntityId(4), EntityId(8), largestNarrow, big};
    ExpectMatches(list, reference);
    EXPECT_TRUE(list.Contains(big));
    EXPECT_TRUE(list.Contains(largestNarrow));
    EXPECT_EQ(*list.LowerBound(EntityId(kPastNarrow)), big);
    // An id between the two largest goes in its place, then the large one goes out.
    EXPECT_TRUE(list.Insert(EntityId(kPastNarrow)));
    reference.insert(EntityId(kPastNarrow));
    ExpectMatches(list, reference);
    EXPECT_TRUE(list.Erase(big));
    reference.erase(big);
    ExpectMatches(list, reference);
  }
  // The invalid id, as a loader may store it for the validator to refuse, reads back as it is.
  IdList list(Ids({1, 2}));
  list.push_back(EntityId::Invalid());
  EXPECT_EQ(list.ToVector(), (std::vector<EntityId>{EntityId(1), EntityId(2), EntityId::Invalid()}));
  EXPECT_EQ(list.back(), EntityId::Invalid());
}

// A run reads back as push_back of each of its ids would give, whichever width the list holds
// and where the run ends: below 32 bits, across the last 32-bit id, or wholly past it.
TEST(IdListTest, AppendedRunsReadAsTheirIdsPushedOneByOne) {
  struct Case {
    const char* name;
    std::vector<EntityId> before;
    std::uint64_t first;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"an empty run", Ids({2, 4}), 7, 0},
      {"narrow", Ids({2, 4}), 7, 5},
      {"onto an empty list", {}, 0, 3},
      {"ending on the largest narrow id", Ids({2}), kPastNarrow - 3, 3},
      {"across the last narrow id", Ids({2, 4}), kPastNarrow - 2, 4},
      {"onto a wide list", {EntityId(1), EntityId(kPastNarrow + 1)}, kPastNarrow + 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdList list(c.before);
    IdList pushed(c.before);
    list.AppendRun(EntityId(c.first), c.count);
    for (std::size_t k = 0; k < c.count; ++k) pushed.push_back(EntityId(c.first + k));
    EXPECT_EQ(list.ToVector(), pushed.ToVector());
    EXPECT_EQ(list.size(), c.before.size() + c.count);
    if (c.count > 0) {
      EXPECT_EQ(list.back(), EntityId(c.first + c.count - 1));
      EXPECT_TRUE(list.Contains(EntityId(c.first)));
    }
  }
}

// Batches of every size, ascending or not, with repeats: what each batch reports taken in or
// out is what the set gained or lost, in the order the batch gives; an ascending query finds
// what the set holds.
TEST(IdListTest, BatchInsertionsAndRemovalsReadAsTheOrderedSet) {
  for (unsigned seed : {5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    IdList list;
    std::set<EntityId> reference;
    std::uint64_t top = 2000;
    for (int step = 0; step < 400; ++step) {
      const std::size_t size = std::vector<std::size_t>{1, 3, 40, 700, 1500}[rng() % 5];
      std::vector<EntityId> batch;
      for (std::size_t k = 0; k < size; ++k) {
        batch.emplace_back(std::uniform_int_distribution<std::uint64_t>(0, top)(rng));
      }
      const unsigned order = rng() % 4;
      if (order != 0) std::sort(batch.begin(), batch.end());  // repeats kept
      if (order == 3) batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
      if (rng() % 2 == 0) {
        std::set<EntityId> gained;
        for (EntityId id : batch) {
          if (!reference.contains(id)) gained.insert(id);
        }
        const std::vector<EntityId> added = list.InsertAscending(batch);
        EXPECT_EQ(added, std::vector<EntityId>(gained.begin(), gained.end()));
        reference.insert(batch.begin(), batch.end());
        top += 50;
      } else {
        std::vector<EntityId> lost;
        for (EntityId id : batch) {
          if (reference.erase(id) == 1) lost.push_back(id);
        }
        EXPECT_EQ(list.EraseAscending(batch), lost);
      }
      if (step % 13 == 0) ExpectMatches(list, reference);
      // Which ids of an ascending query, repeats kept, the list holds.
      std::vector<EntityId> query;
      for (std::size_t k = 0; k < size; ++k) {
        query.emplace_back(std::uniform_int_distribution<std::uint64_t>(0, top + 10)(rng));
      }
      std::sort(query.begin(), query.end());
      std::vector<EntityId> held;
      std::copy_if(query.begin(), query.end(), std::back_inserter(held),
                   [&](EntityId id) { return reference.contains(id); });
      EXPECT_EQ(list.HeldAscending(query), held);
    }
    ExpectMatches(list, reference);
    // The whole list at once leaves it empty.
    const std::vector<EntityId> all(reference.begin(), reference.end());
    EXPECT_EQ(list.EraseAscending(all), all);
    ExpectMatches(list, {});
  }
}

}  // namespace
}  // namespace model
