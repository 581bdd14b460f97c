// The flat id map against a node-based map under random inserts, erases and reservations.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

#include "model/src/state/FlatIdMap.h"

namespace model::detail {
namespace {

TEST(FlatIdMapTest, AgreesWithANodeMapUnderRandomEdits) {
  // Keys from a small range collide and wrap around the table, so probe runs form and the
  // backward shift of Erase is exercised; keys spaced by large strides hash apart.
  for (const std::uint64_t stride : {1ull, 1024ull, 1ull << 40}) {
    std::mt19937_64 random(stride);
    FlatIdMap<std::pair<EntityId, EntityId>> map;
    std::map<std::uint64_t, std::pair<EntityId, EntityId>> expected;
    for (int step = 0; step < 20'000; ++step) {
      if (step % 4'000 == 1'999) map.reserve(static_cast<std::size_t>(step / 8));
      const EntityId key(stride * (random() % 300));
      if (random() % 3 != 2) {
        const std::pair<EntityId, EntityId> value{EntityId(step), EntityId(step + 1)};
        map[key] = value;
        expected[key.GetValue()] = value;
      } else {
        map.Erase(key);
        expected.erase(key.GetValue());
      }
    }
    EXPECT_EQ(map.size(), expected.size());
    for (std::uint64_t k = 0; k < 300; ++k) {
      const EntityId key(stride * k);
      const auto* value = map.Find(key);
      const auto it = expected.find(key.GetValue());
      if (it == expected.end()) {
        EXPECT_EQ(value, nullptr) << "key " << k;
      } else {
        ASSERT_NE(value, nullptr) << "key " << k;
        EXPECT_EQ(*value, it->second) << "key " << k;
      }
    }
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.Find(EntityId(0)), nullptr);
  }
}

}  // namespace
}  // namespace model::detail
