// Lists held in shared blocks: contents and order however they are built, copies that share
// blocks until one is written, and block notes that travel with their blocks and are dropped
// when the values change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/BlockList.h"

namespace {

using List = drawing::BlockList<std::uint64_t, std::optional<int>>;

// The tests build short lists, change one holder and check three things: the values in order, the
// addresses of values, which show whether a block is still shared, and the block notes. Most start
// from TwoBlocks, which has one closed block with a note and one open block without. Values are
// compared through Items, which copies a list into a plain vector by way of its const iterators.
// Addresses are taken through const access, because writable access to a shared block gives the
// list its own copy.
std::vector<std::uint64_t> Items(const List& list) { return {list.begin(), list.end()}; }

/// [1 2 3] closed with note 7, then [4 5] open.
List TwoBlocks() {
  List list;
  for (std::uint64_t v : {1, 2, 3}) list.push_back(v);
  // Without this call 4 and 5 would join the first block.
  list.CloseBlock(7);
  for (std::uint64_t v : {4, 5}) list.push_back(v);
  return list;
}

TEST(BlockList, HoldsItsValuesInOrderAcrossBlocks) {
  static_assert(std::random_access_iterator<List::const_iterator>);
  static_assert(std::random_access_iterator<List::iterator>);
  const List list = TwoBlocks();
  ASSERT_EQ(list.BlockCount(), 2u);
  EXPECT_EQ(Items(list), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(list.front(), 1u);
  EXPECT_EQ(list.back(), 5u);
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], i + 1);
  // Index 2 is the last value of block 0 and index 3 the first of block 1. BlockBegin is inclusive
  // and BlockEnd exclusive, so block 1 is [3, 5).
  EXPECT_EQ(list.BlockOf(2), 0u);
  EXPECT_EQ(list.BlockOf(3), 1u);
  EXPECT_EQ(list.BlockBegin(1), 3u);
  EXPECT_EQ(list.BlockEnd(1), 5u);
  EXPECT_EQ(std::vector<std::uint64_t>(list.BlockValues(1).begin(), list.BlockValues(1).end()),
            (std::vector<std::uint64_t>{4, 5}));

  // Iterators jump across blocks both ways.
  auto it = list.begin() + 4;
  EXPECT_EQ(*it, 5u);
  // From index 4 back to index 2 crosses from the second block into the first.
  EXPECT_EQ(*(it - 2), 3u);
  --it;
  EXPECT_EQ(*it, 4u);
  // The iterator now stands at index 3, so an offset of -3 reaches the very first value.
  EXPECT_EQ(it[-3], 1u);
  EXPECT_EQ(list.end() - list.begin(), 5);
  EXPECT_EQ(std::ranges::count_if(list, [](std::uint64_t v) { return v % 2 == 1; }), 3);
  EXPECT_EQ(*std::ranges::lower_bound(list, 4u), 4u);

  EXPECT_EQ(Items(List{}), std::vector<std::uint64_t>{});
  EXPECT_TRUE(List{}.empty());
  EXPECT_EQ(Items(List{8, 9}), (std::vector<std::uint64_t>{8, 9}));
  EXPECT_EQ(Items(List(std::vector<std::uint64_t>{8, 9, 10})), (std::vector<std::uint64_t>{8, 9, 10}));
  // Equality goes by values and length: the split after 3 in `list` plays no part.
  EXPECT_TRUE(list == List({1, 2, 3, 4, 5}));
  EXPECT_FALSE(list == List({1, 2, 3, 4, 6}));
  EXPECT_FALSE(list == List({1, 2, 3, 4}));
}

TEST(BlockList, CopiesShareBlocksUntilOneIsWritten) {
  List original = TwoBlocks();
  const std::uint64_t* first = &std::as_const(original)[0];
  List copy = original;
  EXPECT_EQ(&std::as_const(copy)[0], first) << "a copy holds the same values";

  // Index 1 lies in the first block, so only that block is copied before the write.
  copy[1] = 20;
  EXPECT_EQ(Items(copy), (std::vector<std::uint64_t>{1, 20, 3, 4, 5}));
  EXPECT_EQ(Items(original), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_NE(&std::as_const(copy)[0], first) << "the written block is the copy's own";
  EXPECT_EQ(&std::as_const(copy)[3], &std::as_const(original)[3]) << "the other block is still shared";

  // A list alone with its block writes in place.
  const std::uint64_t* own = &std::as_const(copy)[0];
  // The write above left this block with `copy` alone, so a second write needs no new block and
  // the address stays.
  copy[0] = 10;
  EXPECT_EQ(&std::as_const(copy)[0], own);

  // Appending to a shared open block starts a block instead of writing into it.
  List grown = original;
  // The open block [4 5] is held by both lists, so 6 goes into a third block and `original` cannot
  // see it.
  grown.push_back(6);
  EXPECT_EQ(Items(grown), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Items(original), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(grown.BlockCount(), 3u);

  // Writable iteration and front/back write copies too.
  List iterated = original;
  // Doubling gives 2, 4, 6, 8, 10; the writes to front and back then replace the 2 and the 10.
  for (std::uint64_t& v : iterated) v *= 2;
  iterated.front() = 0;
  iterated.back() = 99;
  EXPECT_EQ(Items(iterated), (std::vector<std::uint64_t>{0, 4, 6, 8, 99}));
  EXPECT_EQ(Items(original), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

TEST(BlockList, AChangeToOneCopyLeavesTheOtherAsItWas) {
  const List other = TwoBlocks();
  struct Change {
    const char* name;
    // The second argument is an unrelated list, used only by the change that appends a block from
    // elsewhere.
    void (*apply)(List&, const List&);
    std::vector<std::uint64_t> after;
  };
  const Change changes[] = {
      {"push_back", [](List& l, const List&) { l.push_back(6); }, {1, 2, 3, 4, 5, 6}},
      {"reserve and push_back",
       [](List& l, const List&) {
         // Reserving room must not turn the shared open block into one this list may append to.
         l.reserve(9);
         l.push_back(6);
       },
       {1, 2, 3, 4, 5, 6}},
      {"AppendBlock of another list", [](List& l, const List& o) { l.AppendBlock(o, 0); }, {1, 2, 3, 4, 5, 1, 2, 3}},
      {"AppendBlock of itself", [](List& l, const List&) { l.AppendBlock(l, 1); }, {1, 2, 3, 4, 5, 4, 5}},
      {"CloseBlock and push_back",
       [](List& l, const List&) {
         // The open block is shared here, so closing it must not put the note 3 where the other
         // list would see it.
         l.CloseBlock(3);
         l.push_back(6);
       },
       {1, 2, 3, 4, 5, 6}},
      {"clear and push_back",
       [](List& l, const List&) {
         l.clear();
         l.push_back(6);
       },
       {6}},
      {"index", [](List& l, const List&) { l[4] = 50; }, {1, 2, 3, 4, 50}},
      {"back", [](List& l, const List&) { l.back() = 50; }, {1, 2, 3, 4, 50}},
  };
  for (const Change& change : changes) {
    // Sharing has no owner: a change through the original has to leave the copy alone just as much
    // as the other way round.
    for (const bool changeTheCopy : {true, false}) {
      SCOPED_TRACE(std::string(change.name) + (changeTheCopy ? " on the copy" : " on the original"));
      List original = TwoBlocks();
      List copy = original;
      List& changed = changeTheCopy ? copy : original;
      const List& kept = changeTheCopy ? original : copy;
      change.apply(changed, other);
      EXPECT_EQ(Items(changed), change.after);
      EXPECT_EQ(changed.size(), change.after.size());
      EXPECT_EQ(Items(kept), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
      ASSERT_EQ(kept.BlockCount(), 2u);
      EXPECT_EQ(kept.BlockEnd(1), 5u);
      EXPECT_EQ(kept.BlockNote(0), 7);
      EXPECT_EQ(kept.BlockNote(1), std::nullopt);
      // This leaves out the clear case, whose first value is 6. The other changes append or write
      // index 4, so none of them touches block 0.
      if (change.after.front() == 1) {
        EXPECT_EQ(&changed.BlockValues(0)[0], &kept.BlockValues(0)[0]) << "an unchanged block stays shared";
      }
    }
  }
}

TEST(BlockList, AppendedBlocksAreSharedWithTheirNotes) {
  const List source = TwoBlocks();
  List built;
  built.push_back(0);
  built.CloseBlock(1);
  built.AppendBlock(source, 0);
  // The appended block is shared with `source`, so 9 starts a block of its own instead of joining
  // it.
  built.push_back(9);
  EXPECT_EQ(Items(built), (std::vector<std::uint64_t>{0, 1, 2, 3, 9}));
  ASSERT_EQ(built.BlockCount(), 3u);
  EXPECT_EQ(built.BlockNote(0), 1);
  EXPECT_EQ(built.BlockNote(1), 7) << "the note comes with the block";
  EXPECT_EQ(built.BlockNote(2), std::nullopt) << "an open block has no note yet";
  EXPECT_EQ(&built.BlockValues(1)[0], &source.BlockValues(0)[0]);

  // Closing with nothing open does nothing; closing the open block notes it.
  List closed = built;
  closed.CloseBlock(5);
  EXPECT_EQ(closed.BlockNote(2), std::nullopt) << "the block was shared, so not open to this copy";
  built.CloseBlock(4);
  EXPECT_EQ(built.BlockNote(2), std::nullopt) << "still shared with `closed`";
  List alone;
  alone.push_back(1);
  alone.CloseBlock(4);
  // The first call already closed the block, so this one finds nothing open and the note stays 4.
  alone.CloseBlock(5);
  EXPECT_EQ(alone.BlockNote(0), 4);
}

TEST(BlockList, WritingABlockDropsItsNote) {
  List list = TwoBlocks();
  const List before = list;
  // The write goes to this list's own copy of block 0, which starts without the note, since a note
  // holds only for the values it was given for.
  list[0] = 11;
  EXPECT_EQ(list.BlockNote(0), std::nullopt) << "written after being shared";
  EXPECT_EQ(before.BlockNote(0), 7) << "the other holder's note stands";

  List alone = TwoBlocks();
  // No other list holds this block, so there is no copy to lose the note along the way: the write
  // itself has to drop it.
  alone[2] = 12;
  EXPECT_EQ(alone.BlockNote(0), std::nullopt) << "written in place";

  List cleared = TwoBlocks();
  cleared.clear();
  EXPECT_TRUE(cleared.empty());
  EXPECT_EQ(cleared.BlockCount(), 0u);
  // After clear no block is left to append to, so this value starts a new one.
  cleared.push_back(3);
  EXPECT_EQ(Items(cleared), std::vector<std::uint64_t>{3});
}

}  // namespace
