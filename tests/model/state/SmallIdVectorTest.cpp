// The vector surface the in-place id lists share: ranges read from the other kind of list,
// swaps, checked reads, erase_if and ordering, each against a vector, in place and on the heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/src/state/CompactIds.h"
#include "model/src/state/EntityRecordIds.h"

namespace model::detail {
namespace {

template <typename Ids>
std::vector<EntityId> Contents(const Ids& ids) {
  return std::vector<EntityId>(ids.begin(), ids.end());
}

// Lists short enough to sit in place and long enough to need the heap, with the invalid id and
// the largest compact id among them.
std::vector<std::vector<EntityId>> Lists() {
  const EntityId largest(CompactEntityId::kLimit - 1);
  std::vector<std::vector<EntityId>> lists = {{},
                                              {EntityId(3)},
                                              {EntityId(), EntityId(8)},
                                              {EntityId(1), largest, EntityId(2)},
                                              {EntityId(9), EntityId(4), EntityId(), EntityId(6)}};
  std::vector<EntityId> longer;
  for (std::uint64_t i = 0; i < 9; ++i) longer.push_back(i == 4 ? largest : EntityId(20 - i));
  lists.push_back(longer);
  return lists;
}

// `Ids` built, assigned and inserted into from the ranges of a `Source` list, whose elements
// are of the other kind (full ids for a compact list, compact ids for a full one).
template <typename Ids, typename Source>
void CheckReadsFrom() {
  for (const std::vector<EntityId>& values : Lists()) {
    SCOPED_TRACE(::testing::Message() << values.size() << " ids");
    const Source source(values);
    EXPECT_EQ(Contents(Ids(source.begin(), source.end())), values);
    Ids assigned(values.size() + 2, EntityId(7));
    assigned.assign(source.begin(), source.end());
    EXPECT_EQ(Contents(assigned), values);
    const std::vector<EntityId> start{EntityId(100), EntityId(101), EntityId(102)};
    for (std::size_t at = 0; at <= start.size(); ++at) {
      SCOPED_TRACE(::testing::Message() << "insert at " << at);
      Ids ids(start);
      const auto first = ids.insert(ids.begin() + at, source.begin(), source.end());
      EXPECT_EQ(static_cast<std::size_t>(first - ids.begin()), at);
      std::vector<EntityId> expected = start;
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), values.begin(), values.end());
      EXPECT_EQ(Contents(ids), expected);
    }
  }
}

TEST(SmallIdVectorTest, ListsReadRangesOfTheOtherKindOfList) {
  CheckReadsFrom<InlineIds<1>, CompactIds<4>>();
  CheckReadsFrom<InlineIds<2>, CompactIds<3>>();
  CheckReadsFrom<InlineIds<4>, CompactIds<4>>();
  CheckReadsFrom<CompactIds<4>, InlineIds<4>>();
  CheckReadsFrom<CompactIds<3>, InlineIds<1>>();
}

template <typename Ids>
void CheckSurface() {
  const std::vector<std::vector<EntityId>> lists = Lists();
  for (const std::vector<EntityId>& a : lists) {
    SCOPED_TRACE(::testing::Message() << a.size() << " ids");
    const Ids ids(a);
    EXPECT_THROW((void)ids.at(a.size()), std::out_of_range);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(EntityId(ids.at(i)), a[i]);
    Ids written(a);
    EXPECT_THROW(written.at(a.size()) = EntityId(1), std::out_of_range);
    if (!a.empty()) {
      written.at(a.size() - 1) = EntityId(77);
      EXPECT_EQ(EntityId(written.back()), EntityId(77));
    }

    Ids kept(a);
    const auto even = [](EntityId id) { return id.IsValid() && id.GetValue() % 2 == 0; };
    std::vector<EntityId> expectedKept = a;
    EXPECT_EQ(erase_if(kept, [&](EntityId id) { return even(id); }), std::erase_if(expectedKept, even));
    EXPECT_EQ(Contents(kept), expectedKept);

    for (const std::vector<EntityId>& b : lists) {
      SCOPED_TRACE(::testing::Message() << "against " << b.size() << " ids");
      const Ids other(b);
      EXPECT_EQ(ids == other, a == b);
      EXPECT_EQ(ids <=> other, a <=> b);
      Ids left(a);
      Ids right(b);
      left.swap(right);
      EXPECT_EQ(Contents(left), b);
      EXPECT_EQ(Contents(right), a);
      // Each holds its new ids after the other changes.
      right.push_back(EntityId(50));
      EXPECT_EQ(Contents(left), b);
    }
  }
}

TEST(SmallIdVectorTest, SwapsCheckedReadsErasureAndOrderingAreAVectors) {
  CheckSurface<InlineIds<1>>();
  CheckSurface<InlineIds<2>>();
  CheckSurface<InlineIds<4>>();
  CheckSurface<CompactIds<3>>();
  CheckSurface<CompactIds<4>>();
}

}  // namespace
}  // namespace model::detail
