// The flat maps filled in parallel against the same entries added one by one: keys that
// repeat, lists in entry order, the last value winning, and edits after the fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "model/src/state/FlatIdMap.h"
#include "model/src/state/IdListMap.h"
#include "model/src/state/ParallelFor.h"
#include "model/src/state/VertexPairLists.h"

namespace model::detail {
namespace {

// Enough entries to be split over threads; about four to a key.
constexpr std::uint64_t kEntries = 2 * kParallelMinItems + 12'345;
constexpr std::uint64_t kKeys = kEntries / 4;

// Keys close together and keys far apart hash differently over the shards.
constexpr std::uint64_t kStrides[] = {1, 1ull << 40};

std::vector<EntityId> RandomKeys(std::uint64_t stride, std::uint64_t count) {
  std::mt19937_64 random(stride + 17);
  std::vector<EntityId> keys(count);
  for (EntityId& key : keys) key = EntityId(stride * (random() % kKeys));
  return keys;
}

TEST(FlatFill, IdListMapListsEachKeysEntriesInOrder) {
  for (const std::uint64_t stride : kStrides) {
    SCOPED_TRACE(stride);
    const std::vector<EntityId> keys = RandomKeys(stride, kEntries);
    IdListMap map;
    map.FillParallel(
        keys.size(), [&](std::uint64_t i) { return keys[i]; },
        [](std::vector<EntityId>& list, std::uint64_t i) { list.push_back(EntityId(i)); });
    std::map<EntityId, std::vector<EntityId>> expected;
    for (std::uint64_t i = 0; i < keys.size(); ++i) expected[keys[i]].push_back(EntityId(i));
    // Edits after the fill: erase every third key, add to others.
    std::mt19937_64 random(stride);
    for (int step = 0; step < 20'000; ++step) {
      const EntityId key(stride * (random() % (kKeys + 100)));
      if (step % 3 == 0) {
        map.Erase(key);
        expected.erase(key);
      } else {
        map[key].push_back(EntityId(kEntries + step));
        expected[key].push_back(EntityId(kEntries + step));
      }
    }
    ASSERT_EQ(map.size(), expected.size());
    for (std::uint64_t k = 0; k < kKeys + 100; ++k) {
      const EntityId key(stride * k);
      const std::vector<EntityId>* list = map.Find(key);
      const auto it = expected.find(key);
      if (it == expected.end()) {
        ASSERT_EQ(list, nullptr) << "key " << k;
      } else {
        ASSERT_NE(list, nullptr) << "key " << k;
        ASSERT_EQ(*list, it->second) << "key " << k;
      }
    }
  }
}

TEST(FlatFill, FlatIdMapKeepsEachKeysLastValue) {
  for (const std::uint64_t stride : kStrides) {
    SCOPED_TRACE(stride);
    const std::vector<EntityId> keys = RandomKeys(stride, kEntries);
    FlatIdMap<EntityId> map;
    map.FillParallel(
        keys.size(), [&](std::uint64_t i) { return keys[i]; }, [](std::uint64_t i) { return EntityId(i); });
    std::map<EntityId, EntityId> expected;
    for (std::uint64_t i = 0; i < keys.size(); ++i) expected[keys[i]] = EntityId(i);
    std::mt19937_64 random(stride);
    for (int step = 0; step < 20'000; ++step) {
      const EntityId key(stride * (random() % (kKeys + 100)));
      if (step % 3 == 0) {
        map.Erase(key);
        expected.erase(key);
      } else {
        map[key] = EntityId(step);
        expected[key] = EntityId(step);
      }
    }
    ASSERT_EQ(map.size(), expected.size());
    for (std::uint64_t k = 0; k < kKeys + 100; ++k) {
      const EntityId key(stride * k);
      const EntityId* value = map.Find(key);
      const auto it = expected.find(key);
      if (it == expected.end()) {
        ASSERT_EQ(value, nullptr) << "key " << k;
      } else {
        ASSERT_NE(value, nullptr) << "key " << k;
        ASSERT_EQ(*value, it->second) << "key " << k;
      }
    }
  }
}

// Most pairs get one id, some several, in no particular order: the lists come out ascending.
TEST(FlatFill, VertexPairListsSortEachPairsIds) {
  for (const std::uint64_t stride : kStrides) {
    SCOPED_TRACE(stride);
    std::mt19937_64 random(stride);
    std::vector<VertexPair> pairs(kEntries);
    std::vector<EntityId> ids(kEntries);
    for (std::uint64_t i = 0; i < kEntries; ++i) {
      const std::uint64_t k = random() % 8 == 0 ? random() % 1'000 : i;
      pairs[i] = {EntityId(stride * k), EntityId(stride * k + 1)};
      ids[i] = EntityId(random() % 2 == 0 ? i : 10 * kEntries - i);
    }
    VertexPairLists lists;
    lists.FillParallel(
        kEntries, [&](std::uint64_t i) { return pairs[i]; }, [&](std::uint64_t i) { return ids[i]; });
    std::map<VertexPair, std::vector<EntityId>> expected;
    for (std::uint64_t i = 0; i < kEntries; ++i) expected[pairs[i]].push_back(ids[i]);
    for (auto& [pair, list] : expected) std::sort(list.begin(), list.end());
    // Erase the first id of the first thousand pairs after the fill.
    for (std::uint64_t k = 0; k < 1'000; ++k) {
      const VertexPair pair{EntityId(stride * k), EntityId(stride * k + 1)};
      std::vector<EntityId>& want = expected[pair];
      lists.Erase(pair, want.front());
      want.erase(want.begin());
      if (want.empty()) expected.erase(pair);
    }
    ASSERT_EQ(lists.size(), expected.size());
    for (const auto& [pair, want] : expected) {
      const std::span<const EntityId> got = lists.Find(pair);
      ASSERT_EQ(std::vector<EntityId>(got.begin(), got.end()), want) << "pair at " << pair.first.GetValue();
    }
  }
}

// Changes applied shard by shard on threads against the same changes applied one by one:
// a key's changes repeat and undo each other (an id leaves and joins again, a value is set,
// erased and set), so any change taken out of its order within a key shows.
TEST(FlatFill, ChangesAppliedByShardEqualThemInOrder) {
  for (const std::uint64_t stride : kStrides) {
    SCOPED_TRACE(stride);
    const std::vector<EntityId> keys = RandomKeys(stride, kEntries);
    IdListMap lists;
    lists.FillParallel(
        keys.size(), [&](std::uint64_t i) { return keys[i]; },
        [](std::vector<EntityId>& list, std::uint64_t i) { list.push_back(EntityId(i)); });
    FlatIdMap<EntityId> values;
    values.FillParallel(
        keys.size(), [&](std::uint64_t i) { return keys[i]; }, [](std::uint64_t i) { return EntityId(i); });
    std::map<EntityId, std::vector<EntityId>> expectedLists;
    std::map<EntityId, EntityId> expectedValues;
    for (std::uint64_t i = 0; i < keys.size(); ++i) {
      expectedLists[keys[i]].push_back(EntityId(i));
      expectedValues[keys[i]] = EntityId(i);
    }
    // Few keys, each changed many times: an id of the key's list leaves or joins, a value is
    // set or erased.
    struct Change {
      EntityId key;
      EntityId id;
      bool joins;
    };
    std::mt19937_64 random(stride + 3);
    std::vector<Change> changes;
    for (int step = 0; step < 20'000; ++step) {
      const EntityId key = keys[random() % 2'000];
      changes.push_back({key, EntityId(random() % 8 + kEntries), random() % 2 == 0});
    }
    ASSERT_TRUE(lists.AppliesOnThreads(changes.size()));
    lists.ApplyInShards(
        changes.size(), [&](std::uint64_t k) { return changes[k].key; },
        [&](std::uint64_t k) {
          std::vector<EntityId>& list = lists[changes[k].key];
          const auto at = std::find(list.begin(), list.end(), changes[k].id);
          if (changes[k].joins && at == list.end()) list.push_back(changes[k].id);
          if (!changes[k].joins && at != list.end()) list.erase(at);
          if (list.empty()) lists.Erase(changes[k].key);
        });
    values.ApplyInShards(
        changes.size(), [&](std::uint64_t k) { return changes[k].key; },
        [&](std::uint64_t k) {
          if (changes[k].joins) {
            values[changes[k].key] = changes[k].id;
          } else {
            values.Erase(changes[k].key);
          }
        });
    for (const Change& change : changes) {
      std::vector<EntityId>& list = expectedLists[change.key];
      const auto at = std::find(list.begin(), list.end(), change.id);
      if (change.joins && at == list.end()) list.push_back(change.id);
      if (!change.joins && at != list.end()) list.erase(at);
      if (list.empty()) expectedLists.erase(change.key);
      if (change.joins) {
        expectedValues[change.key] = change.id;
      } else {
        expectedValues.erase(change.key);
      }
    }
    ASSERT_EQ(lists.size(), expectedLists.size());
    ASSERT_EQ(values.size(), expectedValues.size());
    for (std::uint64_t k = 0; k < kKeys; ++k) {
      const EntityId key(stride * k);
      const std::vector<EntityId>* list = lists.Find(key);
      const auto listIt = expectedLists.find(key);
      ASSERT_EQ(list == nullptr, listIt == expectedLists.end()) << "key " << k;
      if (list != nullptr) {
        ASSERT_EQ(*list, listIt->second) << "key " << k;
      }
      const EntityId* value = values.Find(key);
      const auto valueIt = expectedValues.find(key);
      ASSERT_EQ(value == nullptr, valueIt == expectedValues.end()) << "key " << k;
      if (value != nullptr) {
        ASSERT_EQ(*value, valueIt->second) << "key " << k;
      }
    }
  }
}

}  // namespace
}  // namespace model::detail
