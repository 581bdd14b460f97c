// Sorting id lists ascending without repeats, short (comparison sort) and long (by digits).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "model/src/state/SortedIdMap.h"

namespace model::detail {
namespace {

TEST(SortUniqueIdsTest, MatchesAComparisonSortForShortAndLongLists) {
  struct Case {
    std::size_t size;
    std::uint64_t range;  // ids drawn below it; repeats are likely where it is small
  };
  const Case cases[] = {{0, 10},         {1, 10},          {5, 3},
                        {4095, 1 << 20}, {4096, 100},      {50'000, 1 << 20},
                        {50'000, 1ull << 40}, {20'000, ~0ull}};
  std::mt19937_64 random(17);
  for (const Case& c : cases) {
    std::vector<EntityId> ids;
    for (std::size_t i = 0; i < c.size; ++i) ids.emplace_back(random() % c.range);
    if (c.range == ~0ull && !ids.empty()) ids.back() = EntityId::Invalid();
    std::vector<EntityId> expected = ids;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    SortUniqueIds(ids);
    EXPECT_EQ(ids, expected) << "size " << c.size << ", range " << c.range;
  }
}

}  // namespace
}  // namespace model::detail
