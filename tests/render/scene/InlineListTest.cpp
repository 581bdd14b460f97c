// Short lists held inline: contents, copies and order, at the inline limit and past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "render/InlineList.h"

namespace {

using List = drawing::InlineList<std::uint64_t, 2>;

// Copying through begin() and end() lets the tests compare plain vectors, apart from the list's
// own operator==.
std::vector<std::uint64_t> Items(const List& list) { return {list.begin(), list.end()}; }

TEST(InlineList, KeepsItsItemsInOrderBelowAtAndPastTheInlineCount) {
  // With an inline count of 2, the sizes 0, 1, 2, 3 and 6 cover empty, partly filled, exactly
  // full, one past and well past.
  for (const std::vector<std::uint64_t>& items :
       {std::vector<std::uint64_t>{}, {7}, {7, 8}, {7, 8, 9}, {1, 2, 3, 4, 5, 6}}) {
    SCOPED_TRACE(items.size());
    List pushed;
    for (const std::uint64_t item : items) pushed.push_back(item);
    const List fromVector(items);
    EXPECT_EQ(Items(pushed), items);
    EXPECT_EQ(Items(fromVector), items);
    EXPECT_EQ(pushed.size(), items.size());
    EXPECT_EQ(pushed.empty(), items.empty());
    EXPECT_TRUE(pushed == fromVector);
    EXPECT_TRUE(pushed == std::span<const std::uint64_t>(items));
    // With no items, front() and back() have nothing to return and items.size() - 1 would wrap
    // around.
    if (!items.empty()) {
      EXPECT_EQ(pushed.front(), items.front());
      EXPECT_EQ(pushed.back(), items.back());
      EXPECT_EQ(pushed[items.size() - 1], items.back());
    }
  }
}

TEST(InlineList, CopiesAreIndependentOfTheirSource) {
  for (const std::vector<std::uint64_t>& items : {std::vector<std::uint64_t>{1, 2}, {1, 2, 3}}) {
    SCOPED_TRACE(items.size());
    List source(items);
    const List copy = source;
    // From two items this push crosses the inline count; from three the list is already past it.
    source.push_back(99);
    EXPECT_EQ(Items(copy), items);
    source.clear();
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(Items(copy), items);
    List assigned;
    assigned = copy;
    EXPECT_EQ(Items(assigned), items);
  }
}

TEST(InlineList, OrdersAsItsItemsDoSoItCanKeyAMap) {
  // A prefix sorts before its extension (a < b), and the first differing item outweighs length: b
  // < c because 2 < 3.
  const List a{1, 2}, b{1, 2, 0}, c{1, 3}, d{2};
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  EXPECT_FALSE(a < a);
  EXPECT_FALSE((List{1, 2, 3} == List{1, 2}));
  // Entries go in out of order, each value being its key's expected rank, so iteration must yield
  // 0, 1, 2, 3.
  std::map<List, int> byPath{{b, 1}, {a, 0}, {d, 3}, {c, 2}};
  int expected = 0;
  for (const auto& [key, value] : byPath) EXPECT_EQ(value, expected++);
  EXPECT_EQ(byPath.at(List{1, 2, 0}), 1);
}

}  // namespace
