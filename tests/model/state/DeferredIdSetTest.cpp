// The sorted set of ids waiting to leave a table, against std::set through random merges,
// erasures and drops, and the share past which all of them should leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <span>
#include <vector>

#include "model/src/state/DeferredIdSet.h"

namespace model::detail {
namespace {

constexpr std::uint64_t kRange = 400;

// Ascending distinct ids below kRange: each id from `from` up with one chance in `spread`.
std::vector<EntityId> Batch(std::mt19937& random, std::uint64_t from, std::uint32_t spread) {
  std::vector<EntityId> ids;
  for (std::uint64_t value = from; value < kRange; ++value) {
    if (random() % spread == 0) ids.emplace_back(value);
  }
  return ids;
}

// Where a batch starts: anywhere, at the highest id held (which it then holds too, so that a
// merge meets an equal id at the seam), or past every id held.
std::vector<EntityId> BatchAround(std::mt19937& random, const std::set<EntityId>& expected) {
  const std::uint32_t spread = 2 + random() % 30;
  switch (random() % 3) {
    case 0: return Batch(random, 0, spread);
    case 1: {
      if (expected.empty()) return Batch(random, 0, spread);
      std::vector<EntityId> ids = Batch(random, expected.rbegin()->GetValue() + 1, spread);
      ids.insert(ids.begin(), *expected.rbegin());
      return ids;
    }
    default: return Batch(random, expected.empty() ? 0 : expected.rbegin()->GetValue() + 1, spread);
  }
}

void ExpectSame(const DeferredIdSet& set, const std::set<EntityId>& expected) {
  ASSERT_EQ(set.size(), expected.size());
  ASSERT_EQ(set.empty(), expected.empty());
  for (std::uint64_t value = 0; value <= kRange; ++value) {
    ASSERT_EQ(set.Contains(EntityId(value)), expected.contains(EntityId(value))) << "id " << value;
  }
}

TEST(DeferredIdSetTest, MergesErasuresAndDropsHoldWhatASetHolds) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    DeferredIdSet set;
    std::set<EntityId> expected;
    for (int step = 0; step < 300; ++step) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step);
      switch (random() % 4) {
        case 0:
        case 1: {
          const std::vector<EntityId> ids = BatchAround(random, expected);
          set.Merge(ids);
          expected.insert(ids.begin(), ids.end());
          break;
        }
        case 2: {
          // Held ids and others, the batch often opening with ids the set does not hold.
          const std::vector<EntityId> ids = Batch(random, random() % kRange, 1 + random() % 8);
          set.Erase(ids);
          for (EntityId id : ids) expected.erase(id);
          break;
        }
        default: {
          const std::size_t most = random() % 40;
          const std::size_t count = std::min(most, expected.size());
          const std::vector<EntityId> highest(std::prev(expected.end(), static_cast<std::ptrdiff_t>(count)),
                                              expected.end());
          std::vector<EntityId> handed;
          set.DropHighest(most, [&](std::span<const EntityId> ids) {
            handed.assign(ids.begin(), ids.end());
            // Still held while the table drops them.
            for (EntityId id : ids) EXPECT_TRUE(set.Contains(id));
          });
          EXPECT_EQ(handed, highest);
          for (EntityId id : highest) expected.erase(id);
          break;
        }
      }
      ExpectSame(set, expected);
      if (step % 50 == 49) {
        set.clear();
        expected.clear();
        ExpectSame(set, expected);
      }
    }
  }
}

TEST(DeferredIdSetTest, AllShouldLeaveOncePastAQuarterOfTheItemsAndSixtyFour) {
  struct Case {
    std::size_t items;
    std::size_t held;
    bool past;
  };
  const Case cases[] = {
      {0, 64, false},    {0, 65, true},      {400, 164, false}, {400, 165, true},
      {403, 164, false}, {403, 165, true},   {404, 165, false}, {404, 166, true},
      {10'000, 2'564, false}, {10'000, 2'565, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.items << " items, " << c.held << " held");
    DeferredIdSet set;
    std::vector<EntityId> ids;
    for (std::size_t i = 0; i < c.held; ++i) ids.emplace_back(i);
    set.Merge(ids);
    ASSERT_EQ(set.size(), c.held);
    EXPECT_EQ(set.PastShare(c.items), c.past);
  }
}

}  // namespace
}  // namespace model::detail
