// Positions of sorted ids, through the dense table and through bisection, against a scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "model/src/state/SortedIdIndex.h"

namespace model::detail {
namespace {

std::optional<std::size_t> ScanFor(const std::vector<EntityId>& ids, EntityId id) {
  const auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ids.begin());
}

TEST(SortedIdIndexTest, FindsWhatAScanFinds) {
  struct Case {
    const char* name;
    std::uint64_t first;
    std::uint64_t spacing;  // up to this much between neighbours
  };
  // Close ids use the table (also near the top of the id range, where the offset of a low id
  // wraps); ids spread far apart use bisection.
  const Case cases[] = {
      {"dense", 1'000, 3},
      {"spread", 5, 100'000},
      {"near the top", ~std::uint64_t{0} - 50'000'000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(c.spacing);
    std::vector<EntityId> ids;
    std::uint64_t value = c.first;
    for (int i = 0; i < 2'000; ++i) {
      ids.emplace_back(value);
      value += 1 + random() % c.spacing;
    }
    const SortedIdIndex index(ids);
    std::vector<EntityId> probes = {EntityId(0), EntityId(c.first - 1), EntityId(value), EntityId(value + 7)};
    for (int i = 0; i < 3'000; ++i) probes.emplace_back(c.first + random() % (value - c.first + 10));
    for (EntityId id : ids) probes.push_back(id);
    for (EntityId id : probes) EXPECT_EQ(index.Find(id), ScanFor(ids, id)) << id.GetValue();
  }
}

TEST(SortedIdIndexTest, AnEmptyListHoldsNothing) {
  const std::vector<EntityId> none;
  const SortedIdIndex index(none);
  EXPECT_FALSE(index.Find(EntityId(0)).has_value());
  EXPECT_FALSE(index.Find(EntityId(42)).has_value());
}

}  // namespace
}  // namespace model::detail
