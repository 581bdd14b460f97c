// A grid cell's entry list against a plain vector under the same edits: entries kept in place
// up to a few, then in a block whose address takes their room; copies and moves either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/src/state/SpatialGrid.h"

namespace model::detail {
namespace {

using grid_detail::CellList;
using grid_detail::CoarseEntry;

EntityId IdAt(int i) { return EntityId(static_cast<std::uint64_t>(i) * 7 + 3); }
CoarseEntry EntryAt(int i) {
  CoarseEntry entry{IdAt(i), {}};
  entry.cells.low = {i, -i, 2 * i};
  entry.cells.more = {1, 0, static_cast<std::uint8_t>(i % 3)};
  entry.cells.level = static_cast<std::uint8_t>(1 + i % 5);
  return entry;
}
template <typename Entry>
Entry Make(int i) {
  if constexpr (std::is_same_v<Entry, CoarseEntry>) {
    return EntryAt(i);
  } else {
    return IdAt(i);
  }
}

// Erase as the list does it: the last entry takes the dropped one's place.
template <typename Entry>
void EraseLikeTheList(std::vector<Entry>& model, const Entry& entry) {
  for (std::size_t i = 0; i < model.size(); ++i) {
    if (!(model[i] == entry)) continue;
    model[i] = model.back();
    model.pop_back();
    return;
  }
}

template <typename List>
std::vector<typename std::remove_cvref_t<decltype(std::declval<List>().Ids()[0])>> Entries(const List& list) {
  const auto ids = list.Ids();
  return {ids.begin(), ids.end()};
}

template <typename Entry, std::uint32_t InPlace>
void CheckList() {
  using List = CellList<Entry, InPlace>;
  SCOPED_TRACE(testing::Message() << "in place " << InPlace << ", entry of " << sizeof(Entry) << " bytes");
  // Counts about the room in place and past it, each then edited, copied and moved.
  for (const int count :
       {0, 1, static_cast<int>(InPlace), static_cast<int>(InPlace) + 1, 2 * static_cast<int>(InPlace) + 3, 40}) {
    SCOPED_TRACE(testing::Message() << count << " entries");
    List list;
    std::vector<Entry> model;
    for (int i = 0; i < count; ++i) {
      list.push_back(Make<Entry>(i));
      model.push_back(Make<Entry>(i));
    }
    ASSERT_EQ(Entries(list), model);
    // Drop every third and one not held, then add a few back: a list grown to a block keeps
    // it when it shrinks, and grows on from it.
    for (int i = 0; i < count; i += 3) {
      list.Erase(Make<Entry>(i));
      EraseLikeTheList(model, Make<Entry>(i));
    }
    list.Erase(Make<Entry>(count + 100));
    ASSERT_EQ(Entries(list), model);
    ASSERT_EQ(list.empty(), model.empty());
    for (int i = 0; i < 3; ++i) {
      list.push_back(Make<Entry>(1000 + i));
      model.push_back(Make<Entry>(1000 + i));
    }
    ASSERT_EQ(Entries(list), model);

    List copy(list);
    EXPECT_EQ(Entries(copy), model);
    copy.push_back(Make<Entry>(2000));
    EXPECT_EQ(Entries(list), model) << "a copy stands apart";
    List assigned;
    for (int i = 0; i < 2 * static_cast<int>(InPlace) + 1; ++i) assigned.push_back(Make<Entry>(3000 + i));
    assigned = list;
    EXPECT_EQ(Entries(assigned), model);
    const List& self = assigned;
    assigned = self;
    EXPECT_EQ(Entries(assigned), model);

    List moved(std::move(copy));
    std::vector<Entry> copied = model;
    copied.push_back(Make<Entry>(2000));
    EXPECT_EQ(Entries(moved), copied);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    copy.push_back(Make<Entry>(4000));
    EXPECT_EQ(Entries(copy), std::vector<Entry>{Make<Entry>(4000)});
    List target;
    for (int i = 0; i < 2 * static_cast<int>(InPlace) + 1; ++i) target.push_back(Make<Entry>(5000 + i));
    target = std::move(moved);
    EXPECT_EQ(Entries(target), copied);
    // Tables move their slots about as they grow and shift: a list moved into itself is kept.
    List& alias = target;
    target = std::move(alias);
    EXPECT_EQ(Entries(target), copied);
  }
}

TEST(CellListTest, KeepsItsEntriesInPlaceAndInABlockAsAVectorWould) {
  CheckList<EntityId, 1>();
  CheckList<EntityId, 2>();
  CheckList<EntityId, 5>();
  CheckList<CoarseEntry, 1>();
  CheckList<CoarseEntry, 3>();
}

TEST(CellListTest, TheFineIndexCellsAreSmallerThanTheFinestLevels) {
  // The block's address shares the room of the entries in place.
  EXPECT_EQ(sizeof(grid_detail::FineCellIds), 8 + 2 * sizeof(EntityId));
  EXPECT_EQ(sizeof(grid_detail::CellIds), 8 + 5 * sizeof(EntityId));
  EXPECT_LT(sizeof(grid_detail::FineCellSlot), sizeof(grid_detail::CellSlot));
}

}  // namespace
}  // namespace model::detail
