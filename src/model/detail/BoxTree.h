// A static bounding-box hierarchy answering which stored boxes overlap a query box; shared by
// the model and the layers above that index geometry of their own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cgmath/BBox3.h"

namespace model::detail {

/// Built once over a vector of boxes; answers with positions in that vector, ascending.
struct BoxTree {
  struct Node {
    /// Union of the boxes of the node's items.
    cgmath::BBox3<double> box;
    /// The node covers positions [begin, end) of `order`.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    /// Child node indexes; 0 in a leaf (node 0, the root, is never a child).
    std::uint64_t left = 0;
    std::uint64_t right = 0;
  };

  std::vector<cgmath::BBox3<double>> boxes;
  /// A permutation of the box positions; every node covers a contiguous range of it.
  std::vector<std::uint64_t> order;
  /// Pre-order: a node, its left subtree, its right subtree. Empty for no boxes.
  std::vector<Node> nodes;

  /// Replaces everything the tree held. Leaves hold at most 8 boxes; inner nodes split their
  /// range at the middle along the longest extent of the items' centres.
  void Build(std::vector<cgmath::BBox3<double>> newBoxes);

  /// Replaces everything the tree held, in time linear in the boxes: `order` follows the
  /// boxes' centres along a Z-order curve (21 bits for each axis along which the centres
  /// spread, over their bounds; ties in position order; centres that are not finite last).
  /// A range splits where the curve crosses the highest plane dividing it, if each side keeps
  /// a quarter of the range; else at the first such plane inside its larger part that does;
  /// else at its middle. Leaves hold at most 8 boxes, the nodes are laid out as Build lays
  /// them out, and queries find the same positions.
  void BuildInCurveOrder(std::vector<cgmath::BBox3<double>> newBoxes);

  /// Working storage of BuildInCurveOrder, for a caller that rebuilds often: each build with
  /// the same scratch reuses what the last one left.
  struct CurveScratch {
    /// The codes in position order.
    std::vector<std::uint64_t> unsorted;
    /// The codes in curve order, read while the nodes are built.
    std::vector<std::uint64_t> codes;
    /// Where the sort groups a long run of codes that begin alike.
    std::vector<std::uint64_t> spareCodes;
    std::vector<std::uint64_t> sparePositions;
    /// The group ends of the sort's levels in progress.
    std::vector<std::size_t> buckets;
  };
  void BuildInCurveOrder(std::vector<cgmath::BBox3<double>> newBoxes, CurveScratch& scratch);

  /// Positions whose boxes overlap `query` (touching counts; NaN never separates), ascending.
  [[nodiscard]] std::vector<std::uint64_t> Overlapping(const cgmath::BBox3<double>& query) const;

  /// Positions, ascending, whose boxes pass `meets`, found by a depth-first descent (left
  /// child first) into the nodes whose boxes pass it.
  template <typename Meets>
  [[nodiscard]] std::vector<std::uint64_t> Matching(const Meets& meets) const {
    std::vector<std::uint64_t> found;
    std::vector<std::uint64_t> stack;
    Matching(meets, found, stack);
    return found;
  }

  /// Overlapping into `found`, with `stack` as the descent's storage: both are cleared first
  /// and keep their storage for a caller that asks often.
  void Overlapping(const cgmath::BBox3<double>& query, std::vector<std::uint64_t>& found,
                   std::vector<std::uint64_t>& stack) const {
    Matching([&](const cgmath::BBox3<double>& box) { return box.Overlaps(query); }, found, stack);
  }

  /// Matching into `found`, with `stack` as the descent's storage (both cleared first).
  template <typename Meets>
  void Matching(const Meets& meets, std::vector<std::uint64_t>& found, std::vector<std::uint64_t>& stack) const {
    found.clear();
    AnyMatching(
        meets,
        [&](std::uint64_t position) {
          found.push_back(position);
          return false;
        },
        stack);
    std::sort(found.begin(), found.end());
  }

  /// Whether `accept(position)` is true for some position whose box passes `meets`, asked in
  /// the descent's order (left child first) and stopping at the first; `stack` is the
  /// descent's storage (cleared first).
  template <typename Meets, typename Accept>
  bool AnyMatching(const Meets& meets, const Accept& accept, std::vector<std::uint64_t>& stack) const {
    return AnyMatchingInOrder(
        meets, [](const cgmath::BBox3<double>&, const cgmath::BBox3<double>&) { return false; }, accept, stack);
  }

  /// AnyMatching with a node's children asked in the order `rightFirst(leftBox, rightBox)`
  /// picks (true: the right child's subtree first), for a caller whose `accept` is likelier
  /// to answer in one part of space. The answer does not depend on the order.
  template <typename Meets, typename RightFirst, typename Accept>
  bool AnyMatchingInOrder(const Meets& meets, const RightFirst& rightFirst, const Accept& accept,
                          std::vector<std::uint64_t>& stack) const {
    return AnyMatchingInOrder(meets, meets, rightFirst, accept, stack);
  }

  /// Matching with the nodes' boxes asked of `nodeMeets` and the stored boxes of `meets`, for
  /// a caller with a cheaper node test that holds for every node around a box `meets` takes.
  template <typename NodeMeets, typename Meets>
  void Matching(const NodeMeets& nodeMeets, const Meets& meets, std::vector<std::uint64_t>& found,
                std::vector<std::uint64_t>& stack) const {
    found.clear();
    AnyMatchingInOrder(
        nodeMeets, meets, [](const cgmath::BBox3<double>&, const cgmath::BBox3<double>&) { return false; },
        [&](std::uint64_t position) {
          found.push_back(position);
          return false;
        },
        stack);
    std::sort(found.begin(), found.end());
  }

  /// AnyMatchingInOrder with the nodes' boxes asked of `nodeMeets` and the stored boxes of
  /// `meets`, as Matching with two tests.
  template <typename NodeMeets, typename Meets, typename RightFirst, typename Accept>
  bool AnyMatchingInOrder(const NodeMeets& nodeMeets, const Meets& meets, const RightFirst& rightFirst,
                          const Accept& accept, std::vector<std::uint64_t>& stack) const {
    stack.clear();
    if (nodes.empty()) return false;
    stack.push_back(0);
    while (!stack.empty()) {
      const Node& node = nodes[stack.back()];
      stack.pop_back();
      if (!nodeMeets(node.box)) continue;
      if (node.left == 0) {
        for (std::uint64_t k = node.begin; k < node.end; ++k) {
          if (meets(boxes[order[k]]) && accept(order[k])) return true;
        }
        continue;
      }
      if (rightFirst(nodes[node.left].box, nodes[node.right].box)) {
        stack.push_back(node.left);
        stack.push_back(node.right);
      } else {
        stack.push_back(node.right);
        stack.push_back(node.left);
      }
    }
    return false;
  }
};

}  // namespace model::detail
