// The chunked sequence: elements keep their place while it grows past its first chunk,
// cutting it back keeps the first ones, and sorting and merging work across chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "model/src/state/ChunkedVector.h"

namespace model::detail {
namespace {

// A walk chunk by chunk from any place shows the elements from there on in order, and stops
// at the first the visitor refuses.
TEST(ChunkedVector, AllFromWalksOnInOrderAndStopsAtARefusal) {
  ChunkedVector<int, 3 * sizeof(int)> numbers;  // three to a chunk
  for (int i = 0; i < 11; ++i) numbers.emplace_back(i);
  for (std::size_t first = 0; first <= 12; ++first) {
    SCOPED_TRACE(first);
    std::vector<int> seen;
    EXPECT_TRUE(numbers.AllFrom(first, [&](int n) {
      seen.push_back(n);
      return true;
    }));
    std::vector<int> expected;
    for (int i = static_cast<int>(first); i < 11; ++i) expected.push_back(i);
    EXPECT_EQ(seen, expected);
    for (int refused : {4, 6, 10}) {
      seen.clear();
      EXPECT_EQ(numbers.AllFrom(first, [&](int n) {
        seen.push_back(n);
        return n != refused;
      }), static_cast<int>(first) > refused);
      if (static_cast<int>(first) <= refused) EXPECT_EQ(seen.back(), refused);
    }
  }
}

TEST(ChunkedVector, GrowsAcrossChunksWithoutMovingAndCutsBack) {
  ChunkedVector<std::string, 3 * sizeof(std::string)> strings;  // three to a chunk
  for (int i = 0; i < 4; ++i) strings.emplace_back(std::to_string(i));
  std::vector<const std::string*> places;
  for (int i = 0; i < 4; ++i) places.push_back(&strings[i]);
  for (int i = 4; i < 10; ++i) places.push_back(&strings.emplace_back(std::to_string(i)));
  ASSERT_EQ(strings.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(&strings[i], places[i]);  // once the first chunk is full, appends move nothing
    EXPECT_EQ(strings[i], std::to_string(i));
  }
  EXPECT_EQ(std::vector<std::string>(strings.begin(), strings.end()),
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  strings.Truncate(4);
  strings.emplace_back("x");
  EXPECT_EQ(std::vector<std::string>(strings.begin(), strings.end()),
            (std::vector<std::string>{"0", "1", "2", "3", "x"}));
  EXPECT_EQ(strings.back(), "x");
  strings.Truncate(3);  // exactly one full chunk
  EXPECT_EQ(strings.size(), 3u);
  strings.emplace_back("y");
  EXPECT_EQ(strings[3], "y");
  strings.Truncate(0);
  EXPECT_TRUE(strings.empty());
  EXPECT_EQ(strings.begin(), strings.end());
}

// Resizing appends value-initialised elements across chunks, moving none already there, and
// cutting back then growing again gives fresh elements, not the ones cut off.
TEST(ChunkedVector, ResizeGrowsWithFreshElementsAndCutsBack) {
  ChunkedVector<std::string, 3 * sizeof(std::string)> strings;  // three to a chunk
  struct Step {
    std::size_t size;
    bool fill;  // give every element its index after the resize
  };
  // Growing inside a chunk, to a chunk's end, over several chunks; cutting inside a chunk, at
  // a chunk's end and to nothing; and growing again.
  const Step steps[] = {{2, true}, {3, false}, {11, true}, {12, false}, {5, false},
                        {6, false}, {13, false}, {3, false}, {0, false}, {7, true}};
  std::vector<std::string> reference;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.size);
    std::vector<const std::string*> places;
    for (std::size_t i = 3; i < std::min(reference.size(), step.size); ++i) places.push_back(&strings[i]);
    strings.Resize(step.size);
    reference.resize(step.size);
    if (step.fill) {
      for (std::size_t i = 0; i < step.size; ++i) strings[i] = reference[i] = std::to_string(i);
    }
    ASSERT_EQ(strings.size(), step.size);
    EXPECT_EQ(std::vector<std::string>(strings.begin(), strings.end()), reference);
    for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(&strings[i + 3], places[i]);
  }
  strings.emplace_back("x");
  EXPECT_EQ(strings[7], "x");
  EXPECT_EQ(strings.size(), 8u);
}

// A resize whose whole new chunks are filled range by range gives what the plain resize gives,
// whatever ranges the caller splits the slots into and in whatever order it runs them; when
// the ranges throw, the sequence is left as it was and grows on as before.
TEST(ChunkedVector, ResizeInRangesGivesThePlainResize) {
  using Strings = ChunkedVector<std::string, 3 * sizeof(std::string)>;  // three to a chunk
  // Ranges of `width` slots, not on chunk bounds, run from the last to the first.
  const auto backwards = [](std::size_t width) {
    return [width](std::size_t n, const auto& body) {
      for (std::size_t end = n; end > 0;) {
        const std::size_t begin = end > width ? end - width : 0;
        body(begin, end);
        end = begin;
      }
    };
  };
  struct Case {
    std::size_t from;
    std::size_t to;
    std::size_t width;
  };
  // From nothing, from inside a chunk, from a chunk's end; to inside a chunk and to a chunk's
  // end; growing by less than a chunk; cutting back.
  const Case cases[] = {{0, 14, 2}, {4, 20, 1}, {6, 18, 4}, {7, 9, 3}, {2, 30, 30}, {13, 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from * 100 + c.to);
    Strings strings;
    Strings plain;
    for (std::size_t i = 0; i < c.from; ++i) {
      strings.emplace_back(std::to_string(i));
      plain.emplace_back(std::to_string(i));
    }
    std::vector<const std::string*> places;
    for (std::size_t i = 3; i < std::min(c.from, c.to); ++i) places.push_back(&strings[i]);
    strings.Resize(c.to, backwards(c.width));
    plain.Resize(c.to);
    ASSERT_EQ(strings.size(), c.to);
    EXPECT_EQ(std::vector<std::string>(strings.begin(), strings.end()),
              std::vector<std::string>(plain.begin(), plain.end()));
    for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(&strings[i + 3], places[i]);
    for (std::size_t i = 0; i < c.to; ++i) strings[i] = std::to_string(i);  // every slot is there
    strings.emplace_back("x");
    EXPECT_EQ(strings[c.to], "x");
    EXPECT_EQ(strings.size(), c.to + 1);
  }

  Strings strings;
  for (int i = 0; i < 4; ++i) strings.emplace_back(std::to_string(i));
  EXPECT_THROW(strings.Resize(40, [](std::size_t, const auto&) { throw std::bad_alloc(); }), std::bad_alloc);
  // The first chunks are kept, the partial one made whole by the plain resize.
  ASSERT_EQ(strings.size(), 6u);
  for (int i = 0; i < 3; ++i) strings.emplace_back("y" + std::to_string(i));
  EXPECT_EQ(std::vector<std::string>(strings.begin(), strings.end()),
            (std::vector<std::string>{"0", "1", "2", "3", "", "", "y0", "y1", "y2"}));
}

TEST(ChunkedVector, SortsAndMergesAcrossChunksAsAVectorDoes) {
  ChunkedVector<int, 4 * sizeof(int)> values;  // four to a chunk
  std::vector<int> reference;
  for (int i = 0; i < 23; ++i) {
    const int value = (i * 7) % 23;
    values.emplace_back(value);
    reference.push_back(value);
  }
  // Two sorted halves merged in place, as a journal's runs are.
  std::sort(values.begin(), values.begin() + 11);
  std::sort(values.begin() + 11, values.end());
  std::inplace_merge(values.begin(), values.begin() + 11, values.end());
  std::sort(reference.begin(), reference.end());
  EXPECT_EQ(std::vector<int>(values.begin(), values.end()), reference);
  EXPECT_EQ(values.end() - values.begin(), 23);
  EXPECT_EQ(values.begin()[17], 17);
  EXPECT_EQ(*(values.end() - 1), 22);
  EXPECT_LT(values.begin() + 3, values.begin() + 5);
  const auto found = std::lower_bound(values.begin(), values.end(), 9);
  EXPECT_EQ(found - values.begin(), 9);
}

}  // namespace
}  // namespace model::detail
