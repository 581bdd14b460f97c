// Static bounding-box hierarchy: build by median split, query by explicit-stack descent.
#include "model/src/geometry/BoxTree.h"

#include <algorithm>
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

}  // namespace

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
