// The flat vertex-pair lists against a node-based map under random inserts, erases and
// reservations: lists that grow past one id and shrink back to one or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "model/src/state/VertexPairLists.h"

namespace model::detail {
namespace {

TEST(VertexPairListsTest, AgreesWithANodeMapUnderRandomEdits) {
  for (const std::uint64_t stride : {1ull, 1024ull, 1ull << 40}) {
    std::mt19937_64 random(stride);
    VertexPairLists lists;
    std::map<VertexPair, std::vector<EntityId>> expected;
    std::uint64_t next = 0;
    const auto pairAt = [&](std::uint64_t k) {
      const EntityId a(stride * (k % 20));
      const EntityId b(stride * (k / 20));
      return VertexPair{std::min(a, b), std::max(a, b)};
    };
    for (int step = 0; step < 30'000; ++step) {
      if (step % 6'000 == 2'999) lists.reserve(static_cast<std::size_t>(step / 50));
      const VertexPair key = pairAt(random() % 400);
      std::vector<EntityId>& want = expected[key];
      // Ids come in any order; erasing picks a listed id, or one the key never had.
      if (random() % 2 == 0 || want.empty()) {
        const EntityId id(random() % 2 == 0 ? next++ : 1'000'000 - next++);
        lists.Insert(key, id);
        want.insert(std::lower_bound(want.begin(), want.end(), id), id);
      } else {
        const std::size_t pick = random() % (want.size() + 1);
        const EntityId id = pick < want.size() ? want[pick] : EntityId(5'000'000);
        lists.Erase(key, id);
        std::erase(want, id);
      }
      if (want.empty()) expected.erase(key);
    }
    EXPECT_EQ(lists.size(), expected.size());
    for (std::uint64_t k = 0; k < 400; ++k) {
      const VertexPair key = pairAt(k);
      const auto it = expected.find(key);
      const std::vector<EntityId> got(lists.Find(key).begin(), lists.Find(key).end());
      EXPECT_EQ(got, it == expected.end() ? std::vector<EntityId>{} : it->second) << "pair " << k;
    }
    lists.clear();
    EXPECT_EQ(lists.size(), 0u);
    EXPECT_TRUE(lists.Find(pairAt(0)).empty());
  }
}

}  // namespace
}  // namespace model::detail
