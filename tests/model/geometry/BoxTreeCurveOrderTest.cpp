// The curve-order build against a plain reference of the same rules: identical order and
// nodes for every kind of input, at sizes that reach every step of the sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/detail/BoxTree.h"

namespace model::detail {
namespace {

using Box = cgmath::BBox3<double>;
using P3 = cgmath::Point3<double>;

// The rules the curve-order build follows, written as directly as they read: codes of 21
// bits per spread axis interleaved, a stable sort by code, splits at the highest dividing
// plane that leaves each side a quarter.
namespace reference {

constexpr std::uint64_t kCells = std::uint64_t{1} << 21;

void Unite(Box& into, const Box& box) {
  into.min = {std::min(into.min.x, box.min.x), std::min(into.min.y, box.min.y), std::min(into.min.z, box.min.z)};
  into.max = {std::max(into.max.x, box.max.x), std::max(into.max.y, box.max.y), std::max(into.max.z, box.max.z)};
}

std::uint64_t Spread(std::uint64_t v, int stride) {
  std::uint64_t spread = 0;
  for (int bit = 0; bit < 21; ++bit) spread |= ((v >> bit) & 1) << (bit * stride);
  return spread;
}

std::uint64_t Cell(double value, double low, double scale) {
  const double cell = (value - low) * scale;
  if (!(cell > 0.0)) return 0;
  if (cell >= static_cast<double>(kCells - 1)) return kCells - 1;
  return static_cast<std::uint64_t>(cell);
}

P3 Centre(const Box& box) {
  return {(box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5, (box.min.z + box.max.z) * 0.5};
}

bool Finite(const P3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::uint64_t Split(const std::vector<std::uint64_t>& codes, std::uint64_t begin, std::uint64_t end) {
  const std::uint64_t quarter = (end - begin) / 4;
  std::uint64_t low = begin;
  std::uint64_t high = end;
  while (codes[low] != codes[high - 1]) {
    const int bit = 63 - std::countl_zero(codes[low] ^ codes[high - 1]);
    std::uint64_t split = low;
    while (split < high && (codes[split] >> bit & 1) == 0) ++split;
    if (split - begin < quarter) {
      low = split;
    } else if (end - split < quarter) {
      high = split;
    } else {
      return split;
    }
  }
  return begin + (end - begin) / 2;
}

std::uint64_t BuildRange(BoxTree& tree, const std::vector<std::uint64_t>& codes, std::uint64_t begin,
                         std::uint64_t end) {
  const std::uint64_t index = tree.nodes.size();
  tree.nodes.push_back({Box{}, begin, end, 0, 0});
  if (end - begin <= 8) {
    Box box;
    for (std::uint64_t k = begin; k < end; ++k) Unite(box, tree.boxes[tree.order[k]]);
    tree.nodes[index].box = box;
    return index;
  }
  const std::uint64_t mid = Split(codes, begin, end);
  const std::uint64_t left = BuildRange(tree, codes, begin, mid);
  const std::uint64_t right = BuildRange(tree, codes, mid, end);
  Box box = tree.nodes[left].box;
  Unite(box, tree.nodes[right].box);
  tree.nodes[index].box = box;
  tree.nodes[index].left = left;
  tree.nodes[index].right = right;
  return index;
}

BoxTree Build(const std::vector<Box>& boxes) {
  BoxTree tree;
  tree.boxes = boxes;
  const std::uint64_t n = boxes.size();
  if (n == 0) return tree;
  Box bounds;
  for (const Box& box : boxes) {
    const P3 c = Centre(box);
    if (Finite(c)) Unite(bounds, Box{c, c});
  }
  std::vector<int> axes;
  std::vector<double> scale(3, 0.0);
  for (int axis = 0; axis < 3; ++axis) {
    const double extent = bounds.max[axis] - bounds.min[axis];
    if (extent > 0.0 && std::isfinite(extent)) {
      axes.push_back(axis);
      scale[axis] = static_cast<double>(kCells) / extent;
    }
  }
  const int count = static_cast<int>(axes.size());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> items;
  for (std::uint64_t i = 0; i < n; ++i) {
    const P3 c = Centre(boxes[i]);
    std::uint64_t code = ~std::uint64_t{0};
    if (Finite(c)) {
      code = 0;
      for (int a = 0; a < count; ++a) {
        const int axis = axes[a];
        code |= Spread(Cell(c[axis], bounds.min[axis], scale[axis]), count) << (count - 1 - a);
      }
    }
    items.emplace_back(code, i);
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint64_t> codes;
  for (const auto& [code, position] : items) {
    tree.order.push_back(position);
    codes.push_back(code);
  }
  BuildRange(tree, codes, 0, n);
  return tree;
}

}  // namespace reference

bool SameBits(const Box& a, const Box& b) {
  for (int axis = 0; axis < 3; ++axis) {
    if (std::bit_cast<std::uint64_t>(a.min[axis]) != std::bit_cast<std::uint64_t>(b.min[axis])) return false;
    if (std::bit_cast<std::uint64_t>(a.max[axis]) != std::bit_cast<std::uint64_t>(b.max[axis])) return false;
  }
  return true;
}

void ExpectSameTree(const BoxTree& built, const BoxTree& expected) {
  ASSERT_EQ(built.boxes.size(), expected.boxes.size());
  for (std::size_t i = 0; i < expected.boxes.size(); ++i) ASSERT_TRUE(SameBits(built.boxes[i], expected.boxes[i])) << i;
  ASSERT_EQ(built.order, expected.order);
  ASSERT_EQ(built.nodes.size(), expected.nodes.size());
  for (std::size_t k = 0; k < expected.nodes.size(); ++k) {
    const BoxTree::Node& a = built.nodes[k];
    const BoxTree::Node& b = expected.nodes[k];
    ASSERT_TRUE(a.begin == b.begin && a.end == b.end && a.left == b.left && a.right == b.right) << "node " << k;
    ASSERT_TRUE(SameBits(a.box, b.box)) << "node " << k;
  }
}

struct Case {
  std::string name;
  std::vector<Box> boxes;
};

Box Around(const P3& c, double half) { return {{c.x - half, c.y - half, c.z - half}, {c.x + half, c.y + half, c.z + half}}; }

std::vector<Case> Cases() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Case> cases;

  // Scattered in space at sizes below a leaf, below an insertion run, and far above.
  for (const int n : {5, 60, 700, 20000}) {
    Case c{"scattered " + std::to_string(n), {}};
    for (int i = 0; i < n; ++i) c.boxes.push_back(Around({unit(random) * 100, unit(random) * 100, unit(random) * 100}, unit(random)));
    cases.push_back(c);
  }

  // A grid of unit faces listed row by row, and the same grid shuffled.
  Case grid{"grid 200 x 200", {}};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) grid.boxes.push_back({{double(x), double(y), 0}, {x + 1.0, y + 1.0, 0}});
  }
  cases.push_back(grid);
  Case shuffled{"grid shuffled", grid.boxes};
  std::shuffle(shuffled.boxes.begin(), shuffled.boxes.end(), random);
  cases.push_back(shuffled);

  // Every choice of the axes that spread: each alone, each pair, all three.
  for (unsigned axes = 1; axes < 8; ++axes) {
    Case c{"spread along axes " + std::to_string(axes), {}};
    for (int i = 0; i < 3000; ++i) {
      P3 p{5, -3, 7};
      for (int axis = 0; axis < 3; ++axis) {
        if ((axes >> axis & 1U) != 0) p[axis] = std::floor(unit(random) * 400) * 0.25;
      }
      c.boxes.push_back({p, p});
    }
    cases.push_back(c);
  }

  // Clusters inside clusters, six scales apart, so that buckets split again and again.
  Case nested{"nested clusters", {}};
  for (int i = 0; i < 6000; ++i) {
    const double scale = std::pow(1e-3, i % 6);
    nested.boxes.push_back(Around({unit(random) * scale, unit(random) * scale, unit(random) * scale}, scale * 1e-3));
  }
  cases.push_back(nested);

  // A dense cluster far from everything else, many copies of a few boxes, and boxes with no
  // centre: empty, NaN, infinite.
  Case mixed{"cluster, repeats and boxes without a centre", {}};
  for (int i = 0; i < 4000; ++i) {
    mixed.boxes.push_back(Around({1e6 + unit(random) * 1e-3, unit(random) * 1e-3, 0}, 1e-6));
    if (i % 3 == 0) mixed.boxes.push_back({{3, 3, 3}, {4, 4, 4}});
    if (i % 5 == 0) mixed.boxes.push_back({{-1e6, -1e6, -1e6}, {-1e6 + 10, -1e6 + 10, 1}});
    if (i % 17 == 0) mixed.boxes.push_back(Box{});
    if (i % 19 == 0) mixed.boxes.push_back({{kNaN, 0, 0}, {1, 1, 1}});
    if (i % 23 == 0) mixed.boxes.push_back({{0, 0, 0}, {kInf, 1, 1}});
  }
  cases.push_back(mixed);

  // Many equal codes in one run, longer than an insertion run, among others.
  Case repeats{"long runs of one box", {}};
  for (int i = 0; i < 3000; ++i) repeats.boxes.push_back(i % 2 == 0 ? Box{{1, 1, 1}, {2, 2, 2}} : Around({unit(random), 5, 5}, 0.1));
  cases.push_back(repeats);

  // Nothing to order: all equal, all without a centre, equal centres with some without one.
  cases.push_back({"all the same box", std::vector<Box>(500, Box{{0, 0, 0}, {1, 2, 3}})});
  cases.push_back({"all empty", std::vector<Box>(300, Box{})});
  Case oneCentre{"one centre and no centre", std::vector<Box>(400, Box{{1, 1, 1}, {3, 3, 3}})};
  for (std::size_t i = 0; i < oneCentre.boxes.size(); i += 7) oneCentre.boxes[i] = Box{};
  cases.push_back(oneCentre);

  // Extents too wide to divide (infinite) and so narrow that the scale overflows.
  Case wide{"infinite extent", {}};
  for (int i = 0; i < 500; ++i) wide.boxes.push_back(Around({i % 2 == 0 ? -1.5e308 : 1.5e308, double(i), 0}, 0));
  cases.push_back(wide);
  Case narrow{"denormal extent", {}};
  for (int i = 0; i < 500; ++i) narrow.boxes.push_back(Around({(i % 3) * 4.9e-324, double(i % 11), 0}, 0));
  cases.push_back(narrow);

  // Signed zeros, where the order of a union decides the sign it keeps.
  Case zeros{"signed zeros", {}};
  for (int i = 0; i < 200; ++i) {
    const double z = i % 2 == 0 ? 0.0 : -0.0;
    zeros.boxes.push_back({{z, double(i % 10), z}, {-z, double(i % 10) + 1, -z}});
  }
  cases.push_back(zeros);
  cases.push_back({"no boxes", {}});
  return cases;
}

TEST(BoxTreeCurveOrder, BuildsTheReferenceTreeForEveryKindOfInput) {
  BoxTree::CurveScratch scratch;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const BoxTree expected = reference::Build(c.boxes);
    BoxTree fresh;
    fresh.BuildInCurveOrder(c.boxes);
    ExpectSameTree(fresh, expected);
    // The same scratch through every case, so that what one build leaves cannot matter.
    BoxTree reused;
    reused.BuildInCurveOrder(c.boxes, scratch);
    ExpectSameTree(reused, expected);
  }
}

}  // namespace
}  // namespace model::detail
