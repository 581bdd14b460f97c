// The slot iterator the chunked sequence and the id lists' slot views share: its arithmetic
// and comparisons against a vector's own iterator, reading through a pointer or a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "model/src/state/ChunkedVector.h"
#include "model/src/state/IdList.h"
#include "model/src/state/IndexIterator.h"

namespace model::detail {
namespace {

static_assert(std::random_access_iterator<ChunkedVector<int>::iterator>);
static_assert(std::random_access_iterator<ChunkedVector<int>::const_iterator>);
static_assert(std::random_access_iterator<IdSlots::Iterator>);
static_assert(std::is_same_v<std::iterator_traits<ChunkedVector<int>::iterator>::pointer, int*>);
static_assert(std::is_same_v<std::iterator_traits<ChunkedVector<int>::const_iterator>::reference, const int&>);
static_assert(std::is_same_v<std::iterator_traits<IdSlots::Iterator>::reference, EntityId>);
static_assert(std::output_iterator<ChunkedVector<int>::iterator, int>);
static_assert(!std::output_iterator<ChunkedVector<int>::const_iterator, int>);

using VectorSlots = IndexIterator<std::vector<int>*, int&>;

// Every operation, taken in a random order from a random place, moves the slot iterator as
// it moves the vector's own, and reads what that one reads.
TEST(IndexIterator, MovesAndComparesAsAVectorsIterator) {
  std::vector<int> values(40);
  for (int i = 0; i < 40; ++i) values[static_cast<std::size_t>(i)] = 100 + i * i;
  const VectorSlots first(&values, 0);
  std::mt19937 rng(5);
  VectorSlots it(&values, 20);
  auto reference = values.begin() + 20;
  for (int step = 0; step < 2000; ++step) {
    const std::ptrdiff_t at = reference - values.begin();
    // An offset that keeps both inside [begin, end].
    const std::ptrdiff_t n = std::uniform_int_distribution<std::ptrdiff_t>(-at, 40 - at)(rng);
    SCOPED_TRACE(testing::Message() << "step " << step << " at " << at << " n " << n);
    switch (rng() % 9) {
      case 0:
        if (at < 40) {
          ASSERT_EQ(*it++, *reference++);
        }
        break;
      case 1:
        if (at > 0) {
          ASSERT_EQ(*--it, *--reference);
        }
        break;
      case 2:
        if (at > 0 && at < 40) {
          ASSERT_EQ(*it--, *reference--);
        }
        break;
      case 3:
        if (at < 39) {
          ASSERT_EQ(*++it, *++reference);
        }
        break;
      case 4:
        it += n;
        reference += n;
        break;
      case 5:
        it -= -n;
        reference -= -n;
        break;
      case 6:
        it = n % 2 == 0 ? it + n : n + it;
        reference += n;
        break;
      case 7:
        it = it - -n;
        reference = reference - -n;
        break;
      default:
        if (at + n < 40) {
          ASSERT_EQ(it[n], reference[n]);
        }
    }
    ASSERT_EQ(it - first, reference - values.begin());
    ASSERT_EQ(first - it, values.begin() - reference);
    const VectorSlots other = first + (n + at);
    const auto otherReference = values.begin() + (n + at);
    ASSERT_EQ(it == other, reference == otherReference);
    ASSERT_EQ(it != other, reference != otherReference);
    ASSERT_EQ(it < other, reference < otherReference);
    ASSERT_EQ(it <= other, reference <= otherReference);
    ASSERT_EQ(it > other, reference > otherReference);
    ASSERT_EQ(it >= other, reference >= otherReference);
  }
}

struct Point {
  int x = 0;
  int y = 0;
};

// Reading through a pointer reaches the elements themselves: written through `*`, `->` and
// `[]`, and seen as the container holds them, also after it grows.
TEST(IndexIterator, ThroughAPointerReachesTheElementsThemselves) {
  std::vector<Point> points(6);
  using Slots = IndexIterator<std::vector<Point>*, Point&>;
  const Slots it(&points, 2);
  it->x = 7;
  (*it).y = 8;
  it[3].x = 9;
  it[-2].y = 4;
  EXPECT_EQ(points[2].x, 7);
  EXPECT_EQ(points[2].y, 8);
  EXPECT_EQ(points[5].x, 9);
  EXPECT_EQ(points[0].y, 4);
  points.resize(100);
  points[50].x = 3;
  EXPECT_EQ((it + 48)->x, 3);
  EXPECT_EQ(&*(it + 48), &points[50]);
}

/// Slot k reads as `scale * k`, computed as it is read.
struct Multiples {
  int scale = 1;
  int operator[](std::size_t k) const { return scale * static_cast<int>(k); }
};

// A view held by value is read as it was when the iterator was made, and a search runs over
// the values it computes.
TEST(IndexIterator, ThroughAViewReadsItsOwnCopy) {
  Multiples threes{3};
  using Slots = IndexIterator<Multiples, int>;
  const Slots begin(threes, 0);
  const Slots end(threes, 50);
  threes.scale = 5;
  EXPECT_EQ(begin[7], 21);
  EXPECT_EQ(*(end - 1), 147);
  EXPECT_EQ(std::lower_bound(begin, end, 99) - begin, 33);
  EXPECT_EQ(std::upper_bound(begin, end, 99) - begin, 34);
  std::vector<int> read(begin + 45, end);
  EXPECT_EQ(read, (std::vector<int>{135, 138, 141, 144, 147}));
  std::vector<int> backward(std::make_reverse_iterator(end), std::make_reverse_iterator(end - 3));
  EXPECT_EQ(backward, (std::vector<int>{147, 144, 141}));
}

}  // namespace
}  // namespace model::detail
