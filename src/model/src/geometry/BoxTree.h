// A static bounding-box hierarchy answering which stored boxes overlap a query box.
#pragma once

#include <cstdint>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "model/Id.h"
#include "model/src/geometry/PlanarMeasures.h"

namespace model::detail {

struct FaceCache;
/// The per-context face cache (FaceCache.h).
using FaceCacheRecord = FaceCache;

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

  /// Positions whose boxes overlap `query` (touching counts; NaN never separates), ascending.
  [[nodiscard]] std::vector<std::uint64_t> Overlapping(const cgmath::BBox3<double>& query) const;

  /// Faces of `record` whose boxes meet `box` (given in the caller's frame, padded by 2e-9,
  /// corners sorted, then mapped by `toContext` into the context's frame), ascending by
  /// position, which is ascending face id.
  [[nodiscard]] static std::vector<EntityId> Query(const FaceCacheRecord& record,
                                                   const cgmath::BBox3<double>& box,
                                                   const cgmath::Affine3<double>& toContext);

  /// Faces of `record` whose boxes, mapped by `fromContext` into the caller's frame and seen
  /// along `plane`'s normal, meet the 2D bounding rectangle of `polygons` in `plane` (padded
  /// by 2e-9). An empty polygon set passes every face.
  [[nodiscard]] static std::vector<EntityId> QueryProjected(
      const FaceCacheRecord& record, const std::vector<std::vector<cgmath::Point3<double>>>& polygons,
      const Plane& plane, const cgmath::Affine3<double>& fromContext);
};

}  // namespace model::detail
