// The 8-byte optional entity id: every value it holds reads back as the std::optional it was
// made from, the invalid id is a value distinct from nothing, comparisons, ordering and
// hashes agree with std::optional's, and the pattern that stands for nothing is refused.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "model/src/state/OptionalEntityId.h"
#include "model/support/DeathSupport.h"

namespace model {
namespace {

using detail::OptionalEntityId;
using Std = std::optional<EntityId>;

// The one raw value no held id may have: Values() stops one below it, and the death tests build an
// id from it.
constexpr std::uint64_t kNothing = OptionalEntityId::kNothingValue;

// Nothing, the first id, ordinary ids, the largest real id below the reserved pattern, and
// the invalid id.
std::vector<Std> Values() {
  return {std::nullopt,         EntityId(0),       EntityId(1),
          EntityId(41),         EntityId(kNothing - 1), EntityId::Invalid()};
}

TEST(OptionalEntityId, HoldsEveryValueAndConvertsBackUnchanged) {
  // Equal sizes leave no room for a separate flag, so nothing has to be told apart by the id's own
  // bits.
  static_assert(sizeof(OptionalEntityId) == sizeof(EntityId));
  for (const Std& value : Values()) {
    SCOPED_TRACE(value ? std::to_string(value->GetValue()) : std::string("nothing"));
    const OptionalEntityId fromStd = value;
    const Std back = fromStd;
    EXPECT_EQ(back, value);
    EXPECT_EQ(fromStd.has_value(), value.has_value());
    EXPECT_EQ(static_cast<bool>(fromStd), value.has_value());
    // The fallback 5 is not among Values(), so a fallback returned in place of a held id cannot
    // pass unnoticed.
    EXPECT_EQ(fromStd.value_or(EntityId(5)), value.value_or(EntityId(5)));
    if (value) {
      // Built straight from the id, not through std::optional; both ways in must give equal
      // objects.
      const OptionalEntityId fromId = *value;
      EXPECT_EQ(fromId, fromStd);
      EXPECT_EQ(*fromId, *value);
      EXPECT_EQ(fromId->GetValue(), value->GetValue());
      EXPECT_EQ(fromId.value(), *value);
      EXPECT_NE(fromId, std::nullopt);
    } else {
      EXPECT_EQ(fromStd, std::nullopt);
      EXPECT_EQ(fromStd, OptionalEntityId());
      EXPECT_THROW((void)fromStd.value(), std::bad_optional_access);
    }
  }
}

TEST(OptionalEntityId, InvalidIdIsAValueDistinctFromNothing) {
  const OptionalEntityId invalid = EntityId::Invalid();
  const OptionalEntityId nothing;
  // Holding a value and holding a valid id are separate questions: here the first is true and the
  // second false.
  EXPECT_TRUE(invalid.has_value());
  EXPECT_FALSE(invalid->IsValid());
  EXPECT_NE(invalid, nothing);
  EXPECT_NE(invalid, std::nullopt);
  EXPECT_EQ(invalid, EntityId::Invalid());
  EXPECT_EQ(invalid, Std(EntityId::Invalid()));
  EXPECT_NE(nothing, EntityId::Invalid());
  EXPECT_NE(nothing, Std(EntityId::Invalid()));
  // Converted first, so std::optional's own comparison decides; an invalid id that turned into
  // nothing on the way out would fail here.
  EXPECT_EQ(Std(invalid), Std(EntityId::Invalid()));
  EXPECT_EQ(Std(nothing), std::nullopt);
}

TEST(OptionalEntityId, ComparesOrdersAndHashesAsStdOptional) {
  const std::vector<Std> values = Values();
  for (const Std& a : values) {
    for (const Std& b : values) {
      const OptionalEntityId oa = a;
      const OptionalEntityId ob = b;
      // The loops visit all 36 ordered pairs, a value with itself included. std::optional puts
      // nothing before every id, while comparing raw values would put kNothing after 0, so the
      // ordering checks below need nothing handled apart.
      EXPECT_EQ(oa == ob, a == b);
      EXPECT_EQ(oa == b, a == b);
      EXPECT_EQ(b == oa, a == b);
      EXPECT_EQ(oa != b, a != b);
      // A bare id exists only when b holds one; nothing cannot be dereferenced.
      if (b) {
        EXPECT_EQ(oa == *b, a == *b);
        EXPECT_EQ(*b == oa, a == *b);
      }
      EXPECT_EQ(oa < ob, a < b);
      EXPECT_EQ(oa <= ob, a <= b);
      EXPECT_EQ(oa > ob, a > b);
    }
    // The hashes must be the same number, not merely consistent within each type.
    EXPECT_EQ(std::hash<OptionalEntityId>{}(OptionalEntityId(a)), std::hash<Std>{}(a));
  }
}

// Each step starts from the state the last one left, so nothing is reached from a held id by
// nullopt, by reset and by an empty std::optional.
TEST(OptionalEntityId, AssignmentResetAndEmplace) {
  OptionalEntityId id;
  id = EntityId(3);
  EXPECT_EQ(id, EntityId(3));
  id = std::nullopt;
  EXPECT_FALSE(id.has_value());
  id = Std(EntityId::Invalid());
  EXPECT_EQ(id, EntityId::Invalid());
  id.reset();
  EXPECT_EQ(id, std::nullopt);
  EXPECT_EQ(id.emplace(EntityId(9)), EntityId(9));
  EXPECT_EQ(id, EntityId(9));
  id = Std();
  EXPECT_EQ(id, std::nullopt);
}

TEST(OptionalEntityIdDeathTest, TheReservedPatternIsRefusedAsAValue) {
  // Making the plain id is allowed; the refusal comes when it enters the optional, by conversion,
  // through std::optional or by emplace.
  const EntityId reserved(kNothing);
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        OptionalEntityId id = reserved;
        (void)id;
      },
      "beyond any entity table");
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        OptionalEntityId id = Std(reserved);
        (void)id;
      },
      "beyond any entity table");
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        OptionalEntityId id;
        id.emplace(reserved);
      },
      "beyond any entity table");
}

}  // namespace
}  // namespace model
