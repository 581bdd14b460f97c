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

TEST(IdListTest, AnyMixOfChangesReadsAsTheOrderedSet) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    IdList list;
    std::set<EntityId> reference;
    std::uint64_t next = 0;
    for (int i = 0; i < 600; ++i) {
      list.push_back(EntityId(next));
      reference.insert(EntityId(next++));
    }
    for (int step = 0; step < 3000; ++step) {
      const std::uint64_t value = std::uniform_int_distribution<std::uint64_t>(0, next + 5)(rng);
      switch (rng() % 5) {
        case 0:
        case 1: EXPECT_EQ(list.Erase(EntityId(value)), reference.erase(EntityId(value)) == 1); break;
        case 2: EXPECT_EQ(list.Insert(EntityId(value)), reference.insert(EntityId(value)).second); break;
        case 3: {
          std::set<EntityId> batch;
          for (int k = 0; k < 6; ++k) {
            batch.insert(EntityId(std::uniform_int_distribution<std::uint64_t>(0, next + 5)(rng)));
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
