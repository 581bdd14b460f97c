// The point query over the query scene's element indexes: the elements whose boxes, grown by
// a small tolerance or a radius, contain a point.
#pragma once

#include <cstdint>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/detail/BoxTree.h"
#include "viewport/QueryScene.h"

namespace viewport::detail {

struct QuerySphere {
  cgmath::Point3<double> centre{};
  double radius = 0.0;
};

/// A sphere in world space against boxes in an occurrence's local space.
struct TransformedSphere {
  cgmath::Affine3<double> transform;
  QuerySphere sphere;
};

/// Scene-wide element numbers of the index whose boxes contain the sphere's centre, grown by
/// max(1e-7 × max(diagonal, 1), radius); by occurrence, ascending within each.
[[nodiscard]] std::vector<std::uint64_t> QueryPoint(const ElementIndex& index, const QuerySphere& sphere);
/// Item numbers of the tree whose boxes contain the sphere as above, ascending.
[[nodiscard]] std::vector<std::uint64_t> WalkHierarchyAtPoint(const model::detail::BoxTree& tree,
                                                              const QuerySphere& sphere);
/// As WalkHierarchyAtPoint, each local box carried conservatively into world space first.
[[nodiscard]] std::vector<std::uint64_t> WalkTransformedHierarchyAtPoint(const model::detail::BoxTree& tree,
                                                                         const TransformedSphere& query);
/// The same two walks over a geometry block's two-level tree.
[[nodiscard]] std::vector<std::uint64_t> WalkHierarchyAtPoint(const PagedTree& tree, const QuerySphere& sphere);
[[nodiscard]] std::vector<std::uint64_t> WalkTransformedHierarchyAtPoint(const PagedTree& tree,
                                                                         const TransformedSphere& query);
[[nodiscard]] bool TransformedBoxContainsPoint(const TransformedSphere& query, const cgmath::BBox3<double>& localBox);

}  // namespace viewport::detail
