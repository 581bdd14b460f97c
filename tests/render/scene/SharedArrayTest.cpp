// Arrays that copies share: copies read one buffer, the first copy to append takes the room
// after the elements, and an append from any other copy leaves what the first wrote alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "render/SharedArray.h"

namespace {

using Array = drawing::SharedArray<std::uint32_t>;

std::vector<std::uint32_t> Items(const Array& array) { return {array.begin(), array.end()}; }

/// An array of `count` elements 0, 1, ... in a buffer with room for `room` more.
Array WithRoom(std::uint32_t count, std::size_t room) {
  std::vector<std::uint32_t> items;
  items.reserve(count + room);
  for (std::uint32_t i = 0; i < count; ++i) items.push_back(i);
  return Array(std::move(items));
}

TEST(SharedArray, CopiesShareOneBufferAndAppendsFromThemNeverWriteOverEachOther) {
  const Array base = WithRoom(4, 8);
  ASSERT_EQ(base.capacity(), 12u);
  Array first = base;
  Array second = base;
  EXPECT_EQ(first.data(), base.data()) << "a copy copied the elements";

  const std::vector<std::uint32_t> firstMore{10, 11};
  first.Append(firstMore);
  EXPECT_EQ(Items(first), (std::vector<std::uint32_t>{0, 1, 2, 3, 10, 11}));
  EXPECT_TRUE(first.StartsWithBufferOf(base)) << "the room after the elements was not used";

  // The room after `base` is the first copy's now: this append must copy.
  const std::vector<std::uint32_t> secondMore{20, 21, 22};
  second.Append(secondMore);
  EXPECT_EQ(Items(second), (std::vector<std::uint32_t>{0, 1, 2, 3, 20, 21, 22}));
  EXPECT_FALSE(second.StartsWithBufferOf(base));
  EXPECT_EQ(Items(first), (std::vector<std::uint32_t>{0, 1, 2, 3, 10, 11})) << "another copy wrote over these";
  EXPECT_EQ(Items(base), (std::vector<std::uint32_t>{0, 1, 2, 3}));

  // A copy of the first goes on in place; the first itself, no longer at the end, copies.
  Array third = first;
  third.push_back(30);
  EXPECT_TRUE(third.StartsWithBufferOf(first));
  first.push_back(40);
  EXPECT_EQ(Items(third), (std::vector<std::uint32_t>{0, 1, 2, 3, 10, 11, 30}));
  EXPECT_EQ(Items(first), (std::vector<std::uint32_t>{0, 1, 2, 3, 10, 11, 40}));
  EXPECT_FALSE(first.StartsWithBufferOf(third));
}

TEST(SharedArray, AppendsPastTheRoomAndOfItsOwnElementsCopyAndGrow) {
  Array array = WithRoom(3, 1);
  const Array before = array;
  array.Append(std::span<const std::uint32_t>(before).first(2));  // more than the room
  EXPECT_EQ(Items(array), (std::vector<std::uint32_t>{0, 1, 2, 0, 1}));
  EXPECT_FALSE(array.StartsWithBufferOf(before));
  EXPECT_GT(array.capacity(), array.size()) << "a copy made to append has no room to grow";
  array.Append(std::span<const std::uint32_t>(array).first(3));  // its own elements
  EXPECT_EQ(Items(array), (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 0, 1, 2}));
  EXPECT_EQ(Items(before), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(SharedArray, EqualityIsByContentAndEmptyArraysReadAsEmpty) {
  const Array empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(empty, Array(std::vector<std::uint32_t>{}));
  EXPECT_TRUE(Array{}.StartsWithBufferOf(empty));
  const Array a{1, 2, 3};
  const Array b(std::vector<std::uint32_t>{1, 2, 3});
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a.StartsWithBufferOf(b)) << "equal arrays of two buffers read as one";
  EXPECT_NE(a, (Array{1, 2}));
  EXPECT_TRUE(a == (std::vector<std::uint32_t>{1, 2, 3}));
  Array moved = a;
  const Array taken = std::move(moved);
  EXPECT_EQ(taken, a);
  EXPECT_EQ(moved.size(), 0u);  // NOLINT: a moved-from array is empty
}

}  // namespace
