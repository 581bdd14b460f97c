// The flat id-list map against a node-based map under random inserts, erases and
// reservations, and the stability of a list's block while other keys come and go.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "model/src/state/IdListMap.h"

namespace model::detail {
namespace {

TEST(IdListMapTest, AgreesWithANodeMapUnderRandomEdits) {
  // Keys from a small range collide and wrap around the table, so probe runs form and the
  // backward shift of Erase is exercised; keys spaced by large strides hash apart.
  for (const std::uint64_t stride : {1ull, 1024ull, 1ull << 40}) {
    std::mt19937_64 random(stride);
    IdListMap map;
    std::map<std::uint64_t, std::vector<EntityId>> expected;
    for (int step = 0; step < 20'000; ++step) {
      // Room made now and then, past and below what the map holds, keeps every list.
      if (step % 4'000 == 1'999) map.reserve(static_cast<std::size_t>(step / 8));
      const EntityId key(stride * (random() % 300));
      switch (random() % 3) {
        case 0:
        case 1:
          map[key].push_back(EntityId(step));
          expected[key.GetValue()].push_back(EntityId(step));
          break;
        case 2:
          map.Erase(key);
          expected.erase(key.GetValue());
          break;
      }
    }
    EXPECT_EQ(map.size(), expected.size());
    for (std::uint64_t k = 0; k < 300; ++k) {
      const EntityId key(stride * k);
      const std::vector<EntityId>* list = map.Find(key);
      const auto it = expected.find(key.GetValue());
      if (it == expected.end()) {
        EXPECT_EQ(list, nullptr) << "key " << k;
      } else {
        ASSERT_NE(list, nullptr) << "key " << k;
        EXPECT_EQ(*list, it->second) << "key " << k;
      }
    }
  }
}

TEST(IdListMapTest, AListStaysPutWhileOtherKeysComeAndGo) {
  IdListMap map;
  map[EntityId(7)] = {EntityId(1), EntityId(2)};
  const EntityId* block = map.Find(EntityId(7))->data();
  for (std::uint64_t k = 100; k < 5'000; ++k) map[EntityId(k)].push_back(EntityId(k));
  for (std::uint64_t k = 100; k < 5'000; k += 2) map.Erase(EntityId(k));
  ASSERT_NE(map.Find(EntityId(7)), nullptr);
  EXPECT_EQ(map.Find(EntityId(7))->data(), block);
  EXPECT_EQ(*map.Find(EntityId(7)), (std::vector<EntityId>{EntityId(1), EntityId(2)}));
  EXPECT_EQ(map.Find(EntityId(100)), nullptr);
  ASSERT_NE(map.Find(EntityId(101)), nullptr);
  map.clear();
  EXPECT_EQ(map.Find(EntityId(7)), nullptr);
  EXPECT_EQ(map.size(), 0u);
}

}  // namespace
}  // namespace model::detail
