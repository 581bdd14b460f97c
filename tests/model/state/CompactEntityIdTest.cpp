// The 4-byte entity id of edge and edge use records: every id it holds reads back unchanged,
// the invalid id among them; comparisons, ordering and hashes agree with EntityId's, also
// against a full id; and an id past what it holds is refused rather than cut short.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/src/state/CompactEntityId.h"
#include "model/src/state/EntityRecord.h"
#include "model/support/DeathSupport.h"

namespace model {
namespace {

using detail::CompactEntityId;

constexpr std::uint64_t kLimit = CompactEntityId::kLimit;

// The first id, ordinary ids, one with its top bit of 32 set, the largest it holds, and the
// invalid id.
std::vector<EntityId> Values() {
  return {EntityId(0), EntityId(1), EntityId(41), EntityId(0x8000'0001u), EntityId(kLimit - 1),
          EntityId::Invalid()};
}

TEST(CompactEntityId, HoldsEveryIdBelowItsLimitAndTheInvalidIdUnchanged) {
  for (const EntityId id : Values()) {
    SCOPED_TRACE(std::to_string(id.GetValue()));
    const CompactEntityId compact = id;
    EXPECT_EQ(EntityId(compact), id);
    EXPECT_EQ(compact.GetValue(), id.GetValue());
    EXPECT_EQ(compact.IsValid(), id.IsValid());
  }
  EXPECT_EQ(EntityId(CompactEntityId()), EntityId::Invalid());
}

TEST(CompactEntityId, ComparesOrdersAndHashesAsTheFullId) {
  const std::vector<EntityId> values = Values();
  for (const EntityId a : values) {
    for (const EntityId b : values) {
      const CompactEntityId ca = a;
      const CompactEntityId cb = b;
      EXPECT_EQ(ca == cb, a == b);
      EXPECT_EQ(ca == b, a == b);
      EXPECT_EQ(b == ca, a == b);
      EXPECT_EQ(ca < cb, a < b);
      EXPECT_EQ(ca < b, a < b);
      EXPECT_EQ(b < ca, b < a);
      EXPECT_EQ(ca >= cb, a >= b);
    }
    EXPECT_EQ(std::hash<CompactEntityId>{}(CompactEntityId(a)), std::hash<EntityId>{}(a));
  }
}

// The payloads that hold their ids in 4 bytes keep every id they are given through copies and
// the record's own comparison.
TEST(CompactEntityId, EdgeAndUsePayloadsKeepTheirIds) {
  for (const EntityId id : Values()) {
    SCOPED_TRACE(std::to_string(id.GetValue()));
    const detail::EdgeUseData use{id, EntityId(7), id, true};
    const detail::EntityRecord record{EntityKind::EdgeUse, 0, use};
    const auto& held = record.As<detail::EdgeUseData>();
    EXPECT_EQ(EntityId(held.edge), id);
    EXPECT_EQ(EntityId(held.loop), EntityId(7));
    EXPECT_EQ(EntityId(held.face), id);
    EXPECT_TRUE(held.reversed);
    const detail::EdgeData edge = detail::EdgeData::With(EntityId(3), id, std::nullopt, std::nullopt, false, true,
                                                         false, nullptr, std::nullopt);
    EXPECT_EQ(EntityId(edge.start), EntityId(3));
    EXPECT_EQ(EntityId(edge.end), id);
    EXPECT_EQ(edge, detail::EdgeData::With(EntityId(3), id, std::nullopt, std::nullopt, false, true, false,
                                           nullptr, std::nullopt));
  }
}

TEST(CompactEntityIdDeathTest, AnIdPastTheLimitIsRefused) {
  for (const std::uint64_t value : {kLimit, kLimit + 1, std::uint64_t{1} << 40, EntityId::kInvalidValue - 1}) {
    SCOPED_TRACE(value);
    EXPECT_DEATH(
        {
          testing::LogToStderr();
          CompactEntityId id = EntityId(value);
          (void)id;
        },
        "beyond any entity table");
  }
}

}  // namespace
}  // namespace model
