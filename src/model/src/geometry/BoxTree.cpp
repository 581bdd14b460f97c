// Static bounding-box hierarchy: build by median split, query by explicit-stack descent.
#include "model/src/geometry/BoxTree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace model::detail {

namespace {

constexpr std::uint64_t kLeafSize = 8;

// Component-wise union, so that an empty item box leaves the node box as it is.
void Unite(cgmath::BBox3<double>& into, const cgmath::BBox3<double>& box) {
  into.min = {std::min(into.min.x, box.min.x), std::min(into.min.y, box.min.y),
              std::min(into.min.z, box.min.z)};
  into.max = {std::max(into.max.x, box.max.x), std::max(into.max.y, box.max.y),
              std::max(into.max.z, box.max.z)};
}

// The centre of an empty or NaN box has NaN coordinates; they sort last so that the
// selection's comparison stays a strict weak order.
double SortKey(double value) {
  return std::isnan(value) ? std::numeric_limits<double>::infinity() : value;
}

// The items travel with their centres while the ranges are selected, so that every pass over
// a range reads memory in order; the resulting order is the one a selection over the
// positions alone would give. A leaf's box unites its items' boxes, an inner node's box the
// boxes of its two children: the same union, without a pass over the boxes at every level.
class Builder {
 public:
  struct Item {
    cgmath::Point3<double> centre;
    std::uint64_t position;
  };

  Builder(BoxTree& tree, std::vector<Item> items) : tree_(tree), items_(std::move(items)) {}

  void Build() {
    BuildRange(0, items_.size());
    for (std::uint64_t k = 0; k < items_.size(); ++k) tree_.order[k] = items_[k].position;
  }

 private:
  // Recursion depth is log2(n / 8): every split halves the range.
  std::uint64_t BuildRange(std::uint64_t begin, std::uint64_t end) {
    const std::uint64_t index = tree_.nodes.size();
    tree_.nodes.push_back({cgmath::BBox3<double>{}, begin, end, 0, 0});
    if (end - begin <= kLeafSize) {
      cgmath::BBox3<double> box;
      for (std::uint64_t k = begin; k < end; ++k) Unite(box, tree_.boxes[items_[k].position]);
      tree_.nodes[index].box = box;
      return index;
    }

    cgmath::BBox3<double> centreBounds;
    for (std::uint64_t k = begin; k < end; ++k) {
      const cgmath::Point3<double>& c = items_[k].centre;
      Unite(centreBounds, cgmath::BBox3<double>{c, c});
    }
    const std::uint64_t mid = begin + (end - begin) / 2;
    const double ex = centreBounds.max.x - centreBounds.min.x;
    const double ey = centreBounds.max.y - centreBounds.min.y;
    const double ez = centreBounds.max.z - centreBounds.min.z;
    int axis = 2;
    if (ex > ey) {
      axis = ex > ez ? 0 : 2;
    } else {
      axis = ey > ez ? 1 : 2;
    }
    std::nth_element(items_.begin() + static_cast<std::ptrdiff_t>(begin),
                     items_.begin() + static_cast<std::ptrdiff_t>(mid),
                     items_.begin() + static_cast<std::ptrdiff_t>(end), [&](const Item& a, const Item& b) {
                       return SortKey(a.centre[axis]) < SortKey(b.centre[axis]);
                     });
    const std::uint64_t left = BuildRange(begin, mid);
    const std::uint64_t right = BuildRange(mid, end);
    cgmath::BBox3<double> box = tree_.nodes[left].box;
    Unite(box, tree_.nodes[right].box);
    Node& node = tree_.nodes[index];
    node.box = box;
    node.left = left;
    node.right = right;
    return index;
  }

  using Node = BoxTree::Node;
  BoxTree& tree_;
  std::vector<Item> items_;
};

// Each axis the centres spread along gets 21 bits of the curve code.
constexpr int kCurveBits = 21;
constexpr std::uint64_t kCurveCells = std::uint64_t{1} << kCurveBits;

// The 21 low bits of `v` spread to every `stride`-th bit (1, 2 or 3).
std::uint64_t SpreadBits(std::uint64_t v, int stride) {
  v &= kCurveCells - 1;
  if (stride == 2) {
    v = (v | (v << 16)) & 0x0000ffff0000ffffULL;
    v = (v | (v << 8)) & 0x00ff00ff00ff00ffULL;
    v = (v | (v << 4)) & 0x0f0f0f0f0f0f0f0fULL;
    v = (v | (v << 2)) & 0x3333333333333333ULL;
    v = (v | (v << 1)) & 0x5555555555555555ULL;
  } else if (stride == 3) {
    v = (v | (v << 32)) & 0x1f00000000ffffULL;
    v = (v | (v << 16)) & 0x1f0000ff0000ffULL;
    v = (v | (v << 8)) & 0x100f00f00f00f00fULL;
    v = (v | (v << 4)) & 0x10c30c30c30c30c3ULL;
    v = (v | (v << 2)) & 0x1249249249249249ULL;
  }
  return v;
}

// The cell of the finite `value` among kCurveCells equal steps from `low` (`scale` cells per
// unit).
std::uint64_t CurveCell(double value, double low, double scale) {
  const double cell = (value - low) * scale;
  if (!(cell > 0.0)) return 0;
  if (cell >= static_cast<double>(kCurveCells - 1)) return kCurveCells - 1;
  return static_cast<std::uint64_t>(cell);
}

cgmath::Point3<double> CentreOf(const cgmath::BBox3<double>& box) {
  return {(box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5, (box.min.z + box.max.z) * 0.5};
}

bool IsFinite(const cgmath::Point3<double>& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

using CurveItem = BoxTree::CurveScratch::Item;

// Stable least-significant-digit radix sort by code, passing over digits every code shares;
// `buffer` is working storage. The counts of every digit come from one pass.
void SortByCode(std::vector<CurveItem>& items, std::vector<CurveItem>& buffer) {
  constexpr unsigned kDigitBits = 11;
  constexpr unsigned kDigits = (64 + kDigitBits - 1) / kDigitBits;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  std::uint64_t any = 0;
  std::uint64_t all = ~std::uint64_t{0};
  for (const CurveItem& item : items) {
    any |= item.code;
    all &= item.code;
  }
  const std::uint64_t varying = any ^ all;
  std::array<bool, kDigits> sorts{};
  bool anySorts = false;
  for (unsigned d = 0; d < kDigits; ++d) {
    sorts[d] = ((varying >> (d * kDigitBits)) & (kBuckets - 1)) != 0;
    anySorts = anySorts || sorts[d];
  }
  if (!anySorts) return;
  std::vector<std::size_t> start(kDigits * kBuckets, 0);
  for (const CurveItem& item : items) {
    for (unsigned d = 0; d < kDigits; ++d) {
      if (sorts[d]) ++start[d * kBuckets + ((item.code >> (d * kDigitBits)) & (kBuckets - 1))];
    }
  }
  buffer.resize(items.size());
  for (unsigned d = 0; d < kDigits; ++d) {
    if (!sorts[d]) continue;
    std::size_t* const offsets = start.data() + d * kBuckets;
    std::size_t offset = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) offset += std::exchange(offsets[b], offset);
    const unsigned shift = d * kDigitBits;
    for (const CurveItem& item : items) buffer[offsets[(item.code >> shift) & (kBuckets - 1)]++] = item;
    items.swap(buffer);
  }
}

// Where [begin, end) of the sorted `codes` splits: where the highest bit in which its codes
// differ turns from 0 to 1, a plane through the cells, as long as each side keeps a quarter
// of the range; otherwise the same within the larger side, and the middle when its codes are
// all equal.
std::uint64_t SplitPoint(const std::vector<std::uint64_t>& codes, std::uint64_t begin, std::uint64_t end) {
  const std::uint64_t quarter = (end - begin) / 4;
  std::uint64_t low = begin;
  std::uint64_t high = end;
  while (codes[low] != codes[high - 1]) {
    const int bit = 63 - std::countl_zero(codes[low] ^ codes[high - 1]);
    const std::uint64_t mask = std::uint64_t{1} << bit;
    const auto first = codes.begin() + static_cast<std::ptrdiff_t>(low);
    const auto last = codes.begin() + static_cast<std::ptrdiff_t>(high);
    const std::uint64_t split =
        static_cast<std::uint64_t>(std::partition_point(first, last, [&](std::uint64_t code) {
                                     return (code & mask) == 0;
                                   }) - codes.begin());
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

// Pre-order over positions [begin, end) of the tree's order, whose curve codes are `codes`.
std::uint64_t BuildOrderedRange(BoxTree& tree, const std::vector<std::uint64_t>& codes, std::uint64_t begin,
                                std::uint64_t end) {
  const std::uint64_t index = tree.nodes.size();
  tree.nodes.push_back({cgmath::BBox3<double>{}, begin, end, 0, 0});
  if (end - begin <= kLeafSize) {
    // Leaves come in order: fetch the boxes the next ones unite.
    constexpr std::uint64_t kAhead = 16;
    cgmath::BBox3<double> box;
    for (std::uint64_t k = begin; k < end; ++k) {
      if (k + kAhead < tree.order.size()) __builtin_prefetch(&tree.boxes[tree.order[k + kAhead]]);
      Unite(box, tree.boxes[tree.order[k]]);
    }
    tree.nodes[index].box = box;
    return index;
  }
  const std::uint64_t mid = SplitPoint(codes, begin, end);
  const std::uint64_t left = BuildOrderedRange(tree, codes, begin, mid);
  const std::uint64_t right = BuildOrderedRange(tree, codes, mid, end);
  cgmath::BBox3<double> box = tree.nodes[left].box;
  Unite(box, tree.nodes[right].box);
  BoxTree::Node& node = tree.nodes[index];
  node.box = box;
  node.left = left;
  node.right = right;
  return index;
}

}  // namespace

void BoxTree::BuildInCurveOrder(std::vector<cgmath::BBox3<double>> newBoxes) {
  CurveScratch scratch;
  BuildInCurveOrder(std::move(newBoxes), scratch);
}

void BoxTree::BuildInCurveOrder(std::vector<cgmath::BBox3<double>> newBoxes, CurveScratch& scratch) {
  boxes = std::move(newBoxes);
  const std::uint64_t n = boxes.size();
  order.resize(n);
  nodes.clear();
  if (n == 0) return;
  cgmath::BBox3<double> bounds;
  for (const cgmath::BBox3<double>& box : boxes) {
    const cgmath::Point3<double> centre = CentreOf(box);
    if (IsFinite(centre)) Unite(bounds, cgmath::BBox3<double>{centre, centre});
  }
  // Only the axes along which the centres spread take part in the code.
  std::array<int, 3> axes{};
  int axisCount = 0;
  std::array<double, 3> scale{};
  for (int axis = 0; axis < 3; ++axis) {
    const double extent = bounds.max[axis] - bounds.min[axis];
    if (extent > 0.0 && std::isfinite(extent)) {
      axes[axisCount++] = axis;
      scale[axis] = static_cast<double>(kCurveCells) / extent;
    }
  }
  std::vector<CurveItem>& items = scratch.items;
  items.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const cgmath::Point3<double> centre = CentreOf(boxes[i]);
    std::uint64_t code = ~std::uint64_t{0};
    if (IsFinite(centre)) {
      code = 0;
      for (int a = 0; a < axisCount; ++a) {
        const int axis = axes[a];
        code |= SpreadBits(CurveCell(centre[axis], bounds.min[axis], scale[axis]), axisCount) << (axisCount - 1 - a);
      }
    }
    items[i] = {code, i};
  }
  SortByCode(items, scratch.buffer);
  std::vector<std::uint64_t>& codes = scratch.codes;
  codes.resize(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    order[k] = items[k].position;
    codes[k] = items[k].code;
  }
  nodes.reserve(n / 2 + 1);
  BuildOrderedRange(*this, codes, 0, n);
}

void BoxTree::Build(std::vector<cgmath::BBox3<double>> newBoxes) {
  boxes = std::move(newBoxes);
  const std::uint64_t n = boxes.size();
  order.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) order[i] = i;
  nodes.clear();
  if (n == 0) return;
  std::vector<Builder::Item> items;
  items.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const cgmath::BBox3<double>& box = boxes[i];
    items.push_back({{(box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5, (box.min.z + box.max.z) * 0.5},
                     i});
  }
  Builder(*this, std::move(items)).Build();
}

std::vector<std::uint64_t> BoxTree::Overlapping(const cgmath::BBox3<double>& query) const {
  return Matching([&](const cgmath::BBox3<double>& box) { return box.Overlaps(query); });
}

}  // namespace model::detail
