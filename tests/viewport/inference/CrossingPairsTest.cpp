// The crossing-pair search against the pairwise definition, on random boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "cgmath/BBox3.h"
#include "viewport/CandidateLines.h"
#include "viewport/PointCandidates.h"

namespace viewport::detail {
namespace {

using Box = cgmath::BBox3<double>;

// Every pair by the definition: each position in list order, partners by ascending number.
std::vector<CrossingPair> PairwisePairs(const std::vector<std::uint64_t>& numbers, const std::vector<Box>& boxes) {
  std::vector<std::size_t> byNumber(numbers.size());
  std::iota(byNumber.begin(), byNumber.end(), std::size_t{0});
  std::sort(byNumber.begin(), byNumber.end(), [&](std::size_t x, std::size_t y) { return numbers[x] < numbers[y]; });
  std::vector<CrossingPair> pairs;
  for (std::size_t a = 0; a < numbers.size(); ++a) {
    for (const std::size_t b : byNumber) {
      if (numbers[b] > numbers[a] && BoxTouchesBox(boxes[b], boxes[a])) pairs.push_back({a, b});
    }
  }
  return pairs;
}

TEST(CrossingPairsTest, MatchesThePairwiseDefinitionOnRandomBoxes) {
  std::mt19937_64 random(63);
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
  std::uniform_real_distribution<double> extent(0.0, 4.0);
  const double inf = std::numeric_limits<double>::infinity();
  for (int scene = 0; scene < 40; ++scene) {
    const std::size_t count = 1 + random() % 300;
    std::vector<std::uint64_t> numbers(count);
    std::iota(numbers.begin(), numbers.end(), std::uint64_t{1000});
    for (std::uint64_t& n : numbers) n = n * 3 + random() % 3;  // distinct, with gaps
    std::shuffle(numbers.begin(), numbers.end(), random);
    std::vector<Box> boxes;
    for (std::size_t k = 0; k < count; ++k) {
      const cgmath::Point3<double> lo{coordinate(random), coordinate(random), coordinate(random)};
      Box box{lo, {lo.x + extent(random), lo.y + extent(random), lo.z + extent(random)}};
      switch (random() % 16) {
        case 0:  // a long diagonal across everything
          box = {{-60, -60, -60}, {60, 60, 60}};
          break;
        case 1:  // flat on one axis
          box.max.z = box.min.z;
          break;
        case 2:  // touching the previous box exactly
          if (!boxes.empty()) box.min.x = boxes.back().max.x;
          break;
        case 3:  // a gap within the tolerance after the previous box
          if (!boxes.empty()) box.min.x = boxes.back().max.x + 1e-9;
          break;
        case 4:  // an unbounded coordinate
          box.max.y = inf;
          break;
        case 5:  // a NaN coordinate, which meets nothing
          box.min.z = std::numeric_limits<double>::quiet_NaN();
          break;
        default:
          break;
      }
      boxes.push_back(box);
    }
    const std::vector<CrossingPair> expected = PairwisePairs(numbers, boxes);
    EXPECT_EQ(FindCrossingPairs(numbers, boxes), expected) << "scene " << scene << " of " << count << " boxes";
  }
}

TEST(CrossingPairsTest, FewerThanTwoEdgesHaveNoPairs) {
  const std::vector<std::uint64_t> one{7};
  const std::vector<Box> box{{{0, 0, 0}, {1, 1, 1}}};
  EXPECT_TRUE(FindCrossingPairs(one, box).empty());
  EXPECT_TRUE(FindCrossingPairs({}, {}).empty());
}

}  // namespace
}  // namespace viewport::detail
