// The box tree's two builds: node invariants and queries against a scan of every box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "model/detail/BoxTree.h"

namespace model::detail {
namespace {

using Box = cgmath::BBox3<double>;
using P3 = cgmath::Point3<double>;

enum class Builder { Median, CurveOrder };

BoxTree BuildTree(Builder builder, const std::vector<Box>& boxes) {
  BoxTree tree;
  if (builder == Builder::Median) {
    tree.Build(boxes);
  } else {
    tree.BuildInCurveOrder(boxes);
  }
  return tree;
}

bool Contains(const Box& outer, const Box& inner) {
  for (int axis = 0; axis < 3; ++axis) {
    if (inner.min[axis] > inner.max[axis]) return true;  // empty
    if (inner.min[axis] < outer.min[axis] || inner.max[axis] > outer.max[axis]) return false;
  }
  return true;
}

// Pre-order, ranges that split into their children's, leaves of at most eight, node boxes
// that hold their items, and an order that is a permutation.
void ExpectWellFormed(const BoxTree& tree) {
  const std::uint64_t n = tree.boxes.size();
  ASSERT_EQ(tree.order.size(), n);
  std::vector<int> seen(n, 0);
  for (const std::uint64_t position : tree.order) {
    ASSERT_LT(position, n);
    ++seen[position];
  }
  for (std::uint64_t i = 0; i < n; ++i) EXPECT_EQ(seen[i], 1) << "position " << i;
  if (n == 0) {
    EXPECT_TRUE(tree.nodes.empty());
    return;
  }
  ASSERT_FALSE(tree.nodes.empty());
  EXPECT_EQ(tree.nodes[0].begin, 0U);
  EXPECT_EQ(tree.nodes[0].end, n);
  for (std::uint64_t index = 0; index < tree.nodes.size(); ++index) {
    const BoxTree::Node& node = tree.nodes[index];
    ASSERT_LT(node.begin, node.end);
    for (std::uint64_t k = node.begin; k < node.end; ++k) {
      EXPECT_TRUE(Contains(node.box, tree.boxes[tree.order[k]])) << "node " << index;
    }
    if (node.left == 0) {
      EXPECT_LE(node.end - node.begin, 8U);
      continue;
    }
    ASSERT_EQ(node.left, index + 1);
    ASSERT_LT(node.right, tree.nodes.size());
    const BoxTree::Node& left = tree.nodes[node.left];
    const BoxTree::Node& right = tree.nodes[node.right];
    EXPECT_EQ(left.begin, node.begin);
    EXPECT_EQ(left.end, right.begin);
    EXPECT_EQ(right.end, node.end);
  }
}

std::vector<std::uint64_t> Scan(const std::vector<Box>& boxes, const Box& query) {
  std::vector<std::uint64_t> found;
  for (std::uint64_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].Overlaps(query)) found.push_back(i);
  }
  return found;
}

struct BoxSet {
  const char* name;
  std::vector<Box> boxes;
};

std::vector<BoxSet> BoxSets() {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> position(-50, 50);
  std::uniform_real_distribution<double> size(0.0, 4);
  std::vector<BoxSet> sets;

  BoxSet scattered{"scattered in space", {}};
  for (int i = 0; i < 3000; ++i) {
    const P3 low{position(random), position(random), position(random)};
    scattered.boxes.push_back({low, low + cgmath::Vector3<double>{size(random), size(random), size(random)}});
  }
  sets.push_back(scattered);

  // All in one plane: the flat axis has no extent to divide.
  BoxSet flat{"flat grid", {}};
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 45; ++x) flat.boxes.push_back({{double(x), double(y), 2}, {x + 1.0, y + 1.0, 2}});
  }
  sets.push_back(flat);

  // A dense cluster far from a few large boxes, several identical boxes, and boxes that hold
  // no point at all.
  BoxSet mixed{"clusters, repeats and empty boxes", {}};
  for (int i = 0; i < 500; ++i) {
    const P3 low{1e6 + position(random) * 1e-4, position(random) * 1e-4, 0};
    mixed.boxes.push_back({low, low + cgmath::Vector3<double>{1e-5, 1e-5, 1e-5}});
    if (i % 50 == 0) mixed.boxes.push_back({{-1e6, -1e6, -1e6}, {-1e6 + 10, -1e6 + 10, 1}});
    if (i % 7 == 0) mixed.boxes.push_back({{3, 3, 3}, {4, 4, 4}});
    if (i % 31 == 0) mixed.boxes.push_back(Box{});
  }
  sets.push_back(mixed);

  BoxSet tiny{"fewer boxes than a leaf holds", {{{0, 0, 0}, {1, 1, 1}}, Box{}, {{5, 0, 0}, {6, 1, 1}}}};
  sets.push_back(tiny);
  sets.push_back({"no boxes", {}});
  return sets;
}

TEST(BoxTree, BothBuildsAreWellFormedAndAnswerAsAScan) {
  std::mt19937_64 random(5);
  for (const BoxSet& set : BoxSets()) {
    SCOPED_TRACE(set.name);
    Box bounds;
    for (const Box& box : set.boxes) bounds.Extend(box);
    for (const Builder builder : {Builder::Median, Builder::CurveOrder}) {
      SCOPED_TRACE(builder == Builder::Median ? "median" : "curve order");
      const BoxTree tree = BuildTree(builder, set.boxes);
      ExpectWellFormed(tree);
      if (set.boxes.empty()) {
        EXPECT_TRUE(tree.Overlapping(Box{{-1e9, -1e9, -1e9}, {1e9, 1e9, 1e9}}).empty());
        continue;
      }
      // Queries over the whole extent, and small ones around random boxes' corners.
      std::vector<Box> queries{bounds, Box{{-1e300, -1e300, -1e300}, {1e300, 1e300, 1e300}}};
      std::uniform_int_distribution<std::size_t> pick(0, set.boxes.size() - 1);
      for (int q = 0; q < 200; ++q) {
        const Box& near = set.boxes[pick(random)];
        if (near.min.x > near.max.x) continue;
        const double reach = (near.max.x - near.min.x + 1e-6) * (q % 4 + 1);
        queries.push_back(
            {near.min - cgmath::Vector3<double>{reach, 0, reach}, near.min + cgmath::Vector3<double>{reach, reach, 0}});
      }
      for (const Box& query : queries) EXPECT_EQ(tree.Overlapping(query), Scan(set.boxes, query));
    }
  }
}

TEST(BoxTree, AWalkWithANodeTestOfItsOwnAsksTheItemTestOfTheStoredBoxes) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> position(0.0, 100.0);
  std::vector<Box> boxes;
  for (int i = 0; i < 2000; ++i) {
    const P3 low{position(random), position(random), position(random)};
    boxes.push_back({low, low + cgmath::Vector3<double>{1, 2, 0.5}});
  }
  const Box query{{40, 40, 40}, {55, 50, 60}};
  const Box grown = query.Widened(5);
  const auto overlaps = [&](const Box& box) { return box.Overlaps(query); };
  const auto overlapsGrown = [&](const Box& box) { return box.Overlaps(grown); };
  const auto everything = [](const Box&) { return true; };
  const auto nothing = [](const Box&) { return false; };
  const std::vector<std::uint64_t> inQuery = Scan(boxes, query);
  ASSERT_FALSE(inQuery.empty());
  for (const Builder builder : {Builder::Median, Builder::CurveOrder}) {
    SCOPED_TRACE(builder == Builder::Median ? "median" : "curve order");
    const BoxTree tree = BuildTree(builder, boxes);
    std::vector<std::uint64_t> found;
    std::vector<std::uint64_t> stack;
    // A looser node test prunes less and finds the same boxes.
    tree.Matching(overlapsGrown, overlaps, found, stack);
    EXPECT_EQ(found, inQuery);
    tree.Matching(everything, overlaps, found, stack);
    EXPECT_EQ(found, inQuery);
    // The node test alone decides whether the walk goes down: the root's refusal ends it.
    tree.Matching(nothing, everything, found, stack);
    EXPECT_TRUE(found.empty());
    tree.Matching(overlaps, everything, found, stack);
    EXPECT_GE(found.size(), inQuery.size());
    EXPECT_LT(found.size(), boxes.size());
  }
}

TEST(BoxTree, CurveOrderFollowsSpaceAndKeepsTiesInPositionOrder) {
  // A 4 x 4 grid listed row by row: the curve visits each 2 x 2 quarter before the next one.
  std::vector<Box> grid;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) grid.push_back({{double(x), double(y), 0}, {x + 1.0, y + 1.0, 0}});
  }
  BoxTree tree;
  tree.BuildInCurveOrder(grid);
  std::vector<std::uint64_t> quarter(tree.order.begin(), tree.order.begin() + 4);
  std::sort(quarter.begin(), quarter.end());
  EXPECT_EQ(quarter, (std::vector<std::uint64_t>{0, 1, 4, 5}));
  ASSERT_EQ(tree.nodes.size(), 3U);
  EXPECT_EQ(tree.nodes[1].end, 8U) << "the first split falls between the curve's halves";

  // Equal centres keep their positions' order; an empty box (no centre) comes last.
  std::vector<Box> ties(12, Box{{0, 0, 0}, {1, 1, 1}});
  ties.insert(ties.begin() + 3, Box{});
  tree.BuildInCurveOrder(ties);
  EXPECT_EQ(tree.order.back(), 3U);
  for (std::size_t k = 1; k + 1 < tree.order.size(); ++k) EXPECT_LT(tree.order[k - 1], tree.order[k]);
}

// The curve never turns back along an axis: a box whose centre lies at or beyond another's
// along every axis, in another cell along each, comes later. Unit steps in a field a million
// wide are about two cells, so that the lowest bits of the code decide the order.
TEST(BoxTree, CurveOrderRisesWithEveryCoordinate) {
  std::vector<Box> boxes;
  constexpr int kSide = 70;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Listed against the curve: from the far corner back.
      const double px = kSide - 1 - x, py = kSide - 1 - y;
      boxes.push_back({{px, py, 0}, {px, py, 0}});
    }
  }
  boxes.push_back({{1e6, 1e6, 0}, {1e6, 1e6, 0}});
  BoxTree tree;
  tree.BuildInCurveOrder(boxes);
  std::vector<std::size_t> rank(boxes.size());
  for (std::size_t k = 0; k < tree.order.size(); ++k) rank[tree.order[k]] = k;
  const auto at = [&](int x, int y) {
    return rank[static_cast<std::size_t>((kSide - 1 - y) * kSide + (kSide - 1 - x))];
  };
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (x + 1 < kSide) EXPECT_LT(at(x, y), at(x + 1, y)) << x << ", " << y;
      if (y + 1 < kSide) EXPECT_LT(at(x, y), at(x, y + 1)) << x << ", " << y;
    }
  }
  EXPECT_EQ(rank.back(), boxes.size() - 1) << "the far box comes last";
}

// A caller that rebuilds often hands every build the same working storage; what one build
// leaves in it must not change the next one's tree.
TEST(BoxTree, ACurveBuildWithReusedScratchEqualsAFreshOne) {
  const std::vector<BoxSet> sets = BoxSets();
  BoxTree::CurveScratch scratch;
  BoxTree reused;
  // Large, small, empty and large again, so that the storage both shrinks and grows.
  for (const std::size_t which : {0, 3, 4, 2, 1, 0}) {
    const BoxSet& set = sets[which];
    SCOPED_TRACE(set.name);
    reused.BuildInCurveOrder(set.boxes, scratch);
    BoxTree fresh;
    fresh.BuildInCurveOrder(set.boxes);
    ExpectWellFormed(reused);
    EXPECT_EQ(reused.order, fresh.order);
    ASSERT_EQ(reused.nodes.size(), fresh.nodes.size());
    for (std::size_t k = 0; k < fresh.nodes.size(); ++k) {
      const BoxTree::Node& a = reused.nodes[k];
      const BoxTree::Node& b = fresh.nodes[k];
      EXPECT_TRUE(a.begin == b.begin && a.end == b.end && a.left == b.left && a.right == b.right) << k;
      EXPECT_TRUE(a.box.min == b.box.min && a.box.max == b.box.max) << k;
    }
  }
}

// A search that asks one side of each node first still reaches every box, and asks first
// the leaf the chosen side leads to: boxes one unit apart along x, so that every split is
// along x and each leaf holds eight neighbours.
TEST(BoxTree, AnOrderedSearchReachesEveryBoxAndAsksTheChosenSideFirst) {
  std::vector<Box> boxes;
  for (int k = 0; k < 64; ++k) boxes.push_back(Box{P3{double(k), 0, 0}, P3{k + 0.5, 1, 1}});
  const auto centre = [](const Box& b) { return 0.5 * (b.min.x + b.max.x); };
  struct Order {
    const char* name;
    double towards;  // the x the chosen side lies nearer to
    std::uint64_t lowestFirst;
    std::uint64_t highestFirst;
  };
  const Order orders[] = {{"left first", -1000.0, 0, 7}, {"right first", 1000.0, 56, 63}, {"towards 41", 41.0, 40, 47}};
  for (const Builder builder : {Builder::Median, Builder::CurveOrder}) {
    const BoxTree tree = BuildTree(builder, boxes);
    for (const Order& order : orders) {
      SCOPED_TRACE(order.name);
      const auto rightFirst = [&](const Box& left, const Box& right) {
        return std::abs(centre(right) - order.towards) < std::abs(centre(left) - order.towards);
      };
      const auto everything = [](const Box&) { return true; };
      std::vector<std::uint64_t> stack;
      std::vector<std::uint64_t> asked;
      EXPECT_FALSE(tree.AnyMatchingInOrder(
          everything, rightFirst,
          [&](std::uint64_t position) {
            asked.push_back(position);
            return false;
          },
          stack));
      ASSERT_EQ(asked.size(), boxes.size());
      EXPECT_GE(asked.front(), order.lowestFirst);
      EXPECT_LE(asked.front(), order.highestFirst);
      std::sort(asked.begin(), asked.end());
      EXPECT_EQ(std::adjacent_find(asked.begin(), asked.end()), asked.end()) << "a box asked twice";
      for (std::uint64_t k = 0; k < boxes.size(); ++k) {
        const Box query{P3{k + 0.25, 0.5, 0.5}, P3{k + 0.25, 0.5, 0.5}};
        EXPECT_TRUE(tree.AnyMatchingInOrder([&](const Box& b) { return b.Overlaps(query); }, rightFirst,
                                            [&](std::uint64_t position) { return position == k; }, stack))
            << k;
      }
    }
  }
}

}  // namespace
}  // namespace model::detail
