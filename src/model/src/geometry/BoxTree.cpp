// Static bounding-box hierarchy: build by median split, query by explicit-stack descent.
#include "model/detail/BoxTree.h"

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
[[gnu::always_inline]] inline void Unite(cgmath::BBox3<double>& into, const cgmath::BBox3<double>& box) {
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

// The 7 low bits of `v` spread to every `stride`-th bit.
constexpr std::array<std::uint64_t, 128> SpreadTable(int stride) {
  std::array<std::uint64_t, 128> table{};
  for (std::uint64_t v = 0; v < 128; ++v) {
    for (int bit = 0; bit < 7; ++bit) table[v] |= ((v >> bit) & 1) << (bit * stride);
  }
  return table;
}
constexpr std::array<std::uint64_t, 128> kSpreadBy2 = SpreadTable(2);
constexpr std::array<std::uint64_t, 128> kSpreadBy3 = SpreadTable(3);

// The 21 low bits of `v` spread to every `Stride`-th bit (1, 2 or 3).
template <int Stride>
std::uint64_t SpreadBits(std::uint64_t v) {
  if constexpr (Stride == 1) {
    return v & (kCurveCells - 1);
  } else {
    const std::array<std::uint64_t, 128>& table = Stride == 2 ? kSpreadBy2 : kSpreadBy3;
    return table[v & 127] | table[(v >> 7) & 127] << (7 * Stride) | table[(v >> 14) & 127] << (14 * Stride);
  }
}

// The cell of the finite `value` among kCurveCells equal steps from `low` (`scale` cells per
// unit); a NaN step (an infinite scale at the low end) is cell 0.
std::uint64_t CurveCell(double value, double low, double scale) {
  const double cell = std::max(0.0, (value - low) * scale);  // NaN becomes 0
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::min(cell, static_cast<double>(kCurveCells - 1))));
}

cgmath::Point3<double> CentreOf(const cgmath::BBox3<double>& box) {
  return {(box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5, (box.min.z + box.max.z) * 0.5};
}

bool IsFinite(const cgmath::Point3<double>& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Where the curve lies: the axes along which the finite centres spread (bit a of `axes` for
// axis a), with the low end and cells per unit along each.
struct CurveFrame {
  unsigned axes = 0;
  cgmath::Point3<double> low{0, 0, 0};
  cgmath::Point3<double> scale{0, 0, 0};
};

CurveFrame FrameOf(const std::vector<cgmath::BBox3<double>>& boxes) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  cgmath::Point3<double> low{kInf, kInf, kInf};
  cgmath::Point3<double> high{-kInf, -kInf, -kInf};
  for (const cgmath::BBox3<double>& box : boxes) {
    const cgmath::Point3<double> c = CentreOf(box);
    if (!IsFinite(c)) continue;
    low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
    high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
  }
  CurveFrame frame;
  for (int axis = 0; axis < 3; ++axis) {
    const double extent = high[axis] - low[axis];
    if (extent > 0.0 && std::isfinite(extent)) {
      frame.axes |= 1U << axis;
      frame.low[axis] = low[axis];
      frame.scale[axis] = static_cast<double>(kCurveCells) / extent;
    }
  }
  return frame;
}

// The code of a finite centre: the cells along the axes in `Axes`, interleaved bit by bit
// with the lowest axis in the highest bit of each group.
template <unsigned Axes>
std::uint64_t CurveCode(const cgmath::Point3<double>& c, const CurveFrame& frame) {
  constexpr int kCount = std::popcount(Axes);
  std::uint64_t code = 0;
  if constexpr ((Axes & 1U) != 0) {
    code |= SpreadBits<kCount>(CurveCell(c.x, frame.low.x, frame.scale.x)) << (kCount - 1);
  }
  if constexpr ((Axes & 2U) != 0) {
    code |= SpreadBits<kCount>(CurveCell(c.y, frame.low.y, frame.scale.y)) << (kCount - 1 - std::popcount(Axes & 1U));
  }
  if constexpr ((Axes & 4U) != 0) code |= SpreadBits<kCount>(CurveCell(c.z, frame.low.z, frame.scale.z));
  return code;
}

// A digit of the codes: the bits under `mask` after a shift right by `shift`.
struct Digit {
  unsigned shift = 0;
  std::uint64_t mask = 0;
  [[nodiscard]] std::uint64_t Of(std::uint64_t code) const { return (code >> shift) & mask; }
  [[nodiscard]] std::size_t Buckets() const { return static_cast<std::size_t>(mask) + 1; }
};

// Runs up to this long are sorted by insertion; longer ones are split by a digit of their
// highest differing bits into buckets averaging 10 to 20 items, with at most 8192 buckets.
constexpr std::size_t kInsertionMost = 64;
constexpr unsigned kMostDigitBits = 13;

unsigned DigitBits(std::size_t m) {
  return std::min(std::max(1U, static_cast<unsigned>(std::bit_width(m / 20))), kMostDigitBits);
}

// Writes every box's code (centres that are not finite take the highest code), counts the
// codes of each value of `digit` at next[value + 1], and returns the bits in which the codes
// differ.
template <unsigned Axes>
std::uint64_t WriteCodes(const std::vector<cgmath::BBox3<double>>& boxes, const CurveFrame& frame, Digit digit,
                         std::uint64_t* codes, std::size_t* next) {
  std::uint64_t any = 0;
  std::uint64_t all = ~std::uint64_t{0};
  for (std::uint64_t i = 0; i < boxes.size(); ++i) {
    const cgmath::Point3<double> centre = CentreOf(boxes[i]);
    const std::uint64_t code = IsFinite(centre) ? CurveCode<Axes>(centre, frame) : ~std::uint64_t{0};
    codes[i] = code;
    ++next[digit.Of(code) + 1];
    any |= code;
    all &= code;
  }
  return any ^ all;
}

std::uint64_t WriteCodes(const std::vector<cgmath::BBox3<double>>& boxes, const CurveFrame& frame, Digit digit,
                         std::uint64_t* codes, std::size_t* next) {
  switch (frame.axes) {
    case 0: return WriteCodes<0>(boxes, frame, digit, codes, next);
    case 1: return WriteCodes<1>(boxes, frame, digit, codes, next);
    case 2: return WriteCodes<2>(boxes, frame, digit, codes, next);
    case 3: return WriteCodes<3>(boxes, frame, digit, codes, next);
    case 4: return WriteCodes<4>(boxes, frame, digit, codes, next);
    case 5: return WriteCodes<5>(boxes, frame, digit, codes, next);
    case 6: return WriteCodes<6>(boxes, frame, digit, codes, next);
    default: return WriteCodes<7>(boxes, frame, digit, codes, next);
  }
}

// Turns the count of each digit value v at next[v + 1] (next[0] is 0) into where its group
// begins at next[v].
void StartGroups(Digit digit, std::size_t* next) {
  for (std::size_t b = 1; b <= digit.Buckets(); ++b) next[b] += next[b - 1];
}

// Stable insertion sort by code of the m codes at `codes`, moving the positions with them.
void InsertionSort(std::uint64_t* codes, std::uint64_t* positions, std::size_t m) {
  for (std::size_t i = 1; i < m; ++i) {
    const std::uint64_t code = codes[i];
    const std::uint64_t position = positions[i];
    std::size_t j = i;
    for (; j > 0 && codes[j - 1] > code; --j) {
      codes[j] = codes[j - 1];
      positions[j] = positions[j - 1];
    }
    codes[j] = code;
    positions[j] = position;
  }
}

void SortRun(std::uint64_t* codes, std::uint64_t* positions, std::size_t m, BoxTree::CurveScratch& scratch);

// Sorts each group of a run just grouped by a digit, whose ends are at next[0, buckets).
void SortGroups(std::uint64_t* codes, std::uint64_t* positions, std::size_t next, std::size_t buckets,
                BoxTree::CurveScratch& scratch) {
  std::size_t begin = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t end = scratch.buckets[next + b];
    SortRun(codes + begin, positions + begin, end - begin, scratch);
    begin = end;
  }
}

// Sorts the m codes at `codes`, and the positions at `positions` with them, by code, stably:
// by insertion when they are few, else grouped by a digit of their highest differing bits
// and each group sorted the same way while it is in cache. Each level takes bits below those
// of the level that grouped it, so there are at most 64 levels.
void SortRun(std::uint64_t* codes, std::uint64_t* positions, std::size_t m, BoxTree::CurveScratch& scratch) {
  if (m <= kInsertionMost) {
    InsertionSort(codes, positions, m);
    return;
  }
  std::uint64_t any = 0;
  std::uint64_t all = ~std::uint64_t{0};
  for (std::size_t k = 0; k < m; ++k) {
    any |= codes[k];
    all &= codes[k];
  }
  if (any == all) return;
  const unsigned high = 63U - static_cast<unsigned>(std::countl_zero(any ^ all));
  const unsigned bits = std::min(DigitBits(m), high + 1);
  const Digit digit{high + 1 - bits, (std::uint64_t{1} << bits) - 1};
  std::vector<std::size_t>& stack = scratch.buckets;
  const std::size_t base = stack.size();
  stack.resize(base + digit.Buckets() + 1, 0);
  std::size_t* const next = stack.data() + base;
  for (std::size_t k = 0; k < m; ++k) ++next[digit.Of(codes[k]) + 1];
  StartGroups(digit, next);
  if (scratch.spareCodes.size() < m) scratch.spareCodes.resize(m);
  if (scratch.sparePositions.size() < m) scratch.sparePositions.resize(m);
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t slot = next[digit.Of(codes[k])]++;
    scratch.spareCodes[slot] = codes[k];
    scratch.sparePositions[slot] = positions[k];
  }
  std::copy(scratch.spareCodes.begin(), scratch.spareCodes.begin() + static_cast<std::ptrdiff_t>(m), codes);
  std::copy(scratch.sparePositions.begin(), scratch.sparePositions.begin() + static_cast<std::ptrdiff_t>(m),
            positions);
  SortGroups(codes, positions, base, digit.Buckets(), scratch);
  stack.resize(base);
}

// The first position of [low, high) of the sorted `codes` whose code has the `mask` bit;
// every code before it lacks the bit.
std::uint64_t FirstWithBit(const std::uint64_t* codes, std::uint64_t low, std::uint64_t high, std::uint64_t mask) {
  if (high - low <= 32) {
    std::uint64_t lacking = 0;
    for (std::uint64_t k = low; k < high; ++k) lacking += (codes[k] & mask) == 0 ? 1 : 0;
    return low + lacking;
  }
  return static_cast<std::uint64_t>(
      std::partition_point(codes + low, codes + high, [&](std::uint64_t code) { return (code & mask) == 0; }) -
      codes);
}

// Where [begin, end) of the sorted `codes` splits: where the highest bit in which its codes
// differ turns from 0 to 1, a plane through the cells, as long as each side keeps a quarter
// of the range; otherwise the same within the larger side, and the middle when its codes are
// all equal. Sorted codes always narrow the range; codes out of order end the search.
std::uint64_t SplitPoint(const std::uint64_t* codes, std::uint64_t begin, std::uint64_t end) {
  const std::uint64_t quarter = (end - begin) / 4;
  std::uint64_t low = begin;
  std::uint64_t high = end;
  while (codes[low] != codes[high - 1]) {
    const int bit = 63 - std::countl_zero(codes[low] ^ codes[high - 1]);
    const std::uint64_t split = FirstWithBit(codes, low, high, std::uint64_t{1} << bit);
    if (split == low || split == high) break;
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
class OrderedBuilder {
 public:
  OrderedBuilder(BoxTree& tree, const std::uint64_t* codes) : tree_(tree), codes_(codes) {}

  std::uint64_t BuildRange(std::uint64_t begin, std::uint64_t end) {
    const std::uint64_t index = tree_.nodes.size();
    tree_.nodes.push_back({cgmath::BBox3<double>{}, begin, end, 0, 0});
    if (end - begin <= kLeafSize) {
      // Leaves come in order: fetch the boxes the next ones unite.
      constexpr std::uint64_t kAhead = 40;
      const std::uint64_t* const order = tree_.order.data();
      const cgmath::BBox3<double>* const boxes = tree_.boxes.data();
      const std::uint64_t n = tree_.order.size();
      cgmath::BBox3<double> box;
      for (std::uint64_t k = begin; k < end; ++k) {
        if (k + kAhead < n) {
          const char* ahead = reinterpret_cast<const char*>(boxes + order[k + kAhead]);
          __builtin_prefetch(ahead);
          __builtin_prefetch(ahead + sizeof(cgmath::BBox3<double>) - 1);
        }
        Unite(box, boxes[order[k]]);
      }
      tree_.nodes[index].box = box;
      return index;
    }
    const std::uint64_t mid = SplitPoint(codes_, begin, end);
    const std::uint64_t left = BuildRange(begin, mid);
    const std::uint64_t right = BuildRange(mid, end);
    cgmath::BBox3<double> box = tree_.nodes[left].box;
    Unite(box, tree_.nodes[right].box);
    BoxTree::Node& node = tree_.nodes[index];
    node.box = box;
    node.left = left;
    node.right = right;
    return index;
  }

 private:
  BoxTree& tree_;
  const std::uint64_t* codes_;
};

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
  const CurveFrame frame = FrameOf(boxes);
  // The first digit is the highest bits of the finite codes; codes that are not finite have
  // every bit set, so they fall in the last bucket with the highest finite codes.
  const unsigned codeBits = static_cast<unsigned>(kCurveBits * std::popcount(frame.axes));
  const unsigned bits = std::min(DigitBits(n), std::max(codeBits, 1U));
  const Digit top{codeBits == 0 ? 63U : codeBits - bits, (std::uint64_t{1} << bits) - 1};
  std::vector<std::size_t>& next = scratch.buckets;
  next.assign(top.Buckets() + 1, 0);
  std::vector<std::uint64_t>& unsorted = scratch.unsorted;
  std::vector<std::uint64_t>& codes = scratch.codes;
  unsorted.resize(n);
  codes.resize(n);
  const std::uint64_t varying = WriteCodes(boxes, frame, top, unsorted.data(), next.data());
  if (varying == 0) {
    codes.swap(unsorted);
    for (std::uint64_t i = 0; i < n; ++i) order[i] = i;
  } else {
    // Grouped by the first digit straight into the order, then each group sorted.
    StartGroups(top, next.data());
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::size_t slot = next[top.Of(unsorted[i])]++;
      codes[slot] = unsorted[i];
      order[slot] = i;
    }
    SortGroups(codes.data(), order.data(), 0, top.Buckets(), scratch);
  }
  nodes.reserve(n / 2 + 1);
  OrderedBuilder(*this, codes.data()).BuildRange(0, n);
}

void BoxTree::Build(std::vector<cgmath::BBox3<double>> newBoxes) {
  boxes = std::move(newBoxes);
  const std::uint64_t n = boxes.size();
  order.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) order[i] = i;
  nodes.clear();
  if (n == 0) return;
  // A leaf holds at least half of kLeafSize items (a longer range splits in halves), so the
  // nodes, twice the leaves less one, fit in n / 2 + 1.
  nodes.reserve(n / 2 + 1);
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
