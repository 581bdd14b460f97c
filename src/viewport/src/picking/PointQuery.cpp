// The point query: two-level walks of the element indexes by a point and a radius.
#include "viewport/PointQuery.h"

#include <algorithm>
#include <cmath>

#include "viewport/SceneLookups.h"

namespace viewport::detail {
namespace {

// The growth rule: the centre inside the box grown by max(1e-7 × max(diagonal, 1), radius).
bool GrownBoxContains(const cgmath::BBox3<double>& box, const QuerySphere& sphere) {
  // An empty box is refused before growing, since the margin could otherwise turn it into one that
  // holds points.
  if (box.IsEmpty()) return false;
  const double diagonal = cgmath::Length(box.max - box.min);
  // A box with diagonal 2000 has a margin of at least 2e-4, and a radius of 0.01 replaces it. The
  // margin applies to each axis on its own, so near a corner a centre farther away than the radius
  // can still pass.
  const double g = std::max(1e-7 * std::max(diagonal, 1.0), sphere.radius);
  const cgmath::Point3<double>& c = sphere.centre;
  return c.x >= box.min.x - g && c.x <= box.max.x + g && c.y >= box.min.y - g && c.y <= box.max.y + g &&
         c.z >= box.min.z - g && c.z <= box.max.z + g;
}

/// The tree's items whose boxes, and whose nodes' boxes, pass `contains`, ascending.
template <typename Tree, typename Contains>
std::vector<std::uint64_t> Walk(const Tree& tree, const Contains& contains) {
  // The test prunes whole nodes, so it must accept any box that encloses an accepted one. The
  // growth rule does, because an enclosing box has a diagonal, and so a margin, at least as large.
  return tree.Matching(contains);
}

// Compared exactly, without tolerance: a transform that is only nearly the identity takes the
// general path in QueryPoint.
bool IsIdentity(const cgmath::Affine3<double>& m) {
  return m.x_axis == cgmath::Vector3<double>{1, 0, 0} && m.y_axis == cgmath::Vector3<double>{0, 1, 0} &&
         m.z_axis == cgmath::Vector3<double>{0, 0, 1} && m.translation == cgmath::Vector3<double>{0, 0, 0};
}

}  // namespace

std::vector<std::uint64_t> WalkHierarchyAtPoint(const model::detail::BoxTree& tree, const QuerySphere& sphere) {
  return Walk(tree, [&](const cgmath::BBox3<double>& box) { return GrownBoxContains(box, sphere); });
}

// The boxes stay in local coordinates and are carried into world space one by one during the walk,
// so the radius keeps its world length even under a scaling transform.
std::vector<std::uint64_t> WalkTransformedHierarchyAtPoint(const model::detail::BoxTree& tree,
                                                           const TransformedSphere& query) {
  return Walk(tree, [&](const cgmath::BBox3<double>& box) { return TransformedBoxContainsPoint(query, box); });
}

std::vector<std::uint64_t> WalkHierarchyAtPoint(const PagedTree& tree, const QuerySphere& sphere) {
  return Walk(tree, [&](const cgmath::BBox3<double>& box) { return GrownBoxContains(box, sphere); });
}

std::vector<std::uint64_t> WalkTransformedHierarchyAtPoint(const PagedTree& tree, const TransformedSphere& query) {
  return Walk(tree, [&](const cgmath::BBox3<double>& box) { return TransformedBoxContainsPoint(query, box); });
}

bool TransformedBoxContainsPoint(const TransformedSphere& query, const cgmath::BBox3<double>& localBox) {
  if (localBox.IsEmpty()) return false;
  const cgmath::Affine3<double>& m = query.transform;
  const cgmath::Point3<double> c{(localBox.min.x + localBox.max.x) / 2, (localBox.min.y + localBox.max.y) / 2,
                                 (localBox.min.z + localBox.max.z) / 2};
  const cgmath::Vector3<double> h = (localBox.max - localBox.min) / 2.0;
  const cgmath::Point3<double> wc = m.ApplyPoint(c);
  const auto abs3 = [](const cgmath::Vector3<double>& v) {
    return cgmath::Vector3<double>{std::abs(v.x), std::abs(v.y), std::abs(v.z)};
  };
  // The half extents of the upright world box around the transformed one. A quarter turn about z
  // takes half extents (2, 1, 0) to (1, 2, 0).
  const cgmath::Vector3<double> wh = abs3(m.x_axis) * h.x + abs3(m.y_axis) * h.y + abs3(m.z_axis) * h.z;
  // The padding grows with the size of the coordinates, as rounding does: about 1e-6 at a distance
  // of 1e6. It keeps a box on the limit from being dropped.
  const double eps = 1e-12 * std::max({1.0, std::abs(wc.x) + wh.x, std::abs(wc.y) + wh.y, std::abs(wc.z) + wh.z});
  const cgmath::Vector3<double> grow = wh + cgmath::Vector3<double>{eps, eps, eps};
  return GrownBoxContains(cgmath::BBox3<double>{wc - grow, wc + grow}, query.sphere);
}

std::vector<std::uint64_t> QueryPoint(const ElementIndex& index, const QuerySphere& sphere) {
  std::vector<std::uint64_t> result;
  // A kind of 1 selects the face trees and records; any other value selects those of the edges.
  const bool faces = index.kind == 1;
  const auto select = [&](const model::detail::BoxTree& tree, std::vector<std::uint64_t>& found) {
    found = WalkHierarchyAtPoint(tree, sphere);
  };
  ForEachIndexedOccurrence(index, select, [&](const QueryOccurrence& occurrence, std::uint64_t first) {
    const QueryGeometry& geometry = *occurrence.geometry;
    const PagedTree& tree = faces ? geometry.faceTree : geometry.edgeTree;
    if (IsIdentity(occurrence.transform)) {
      // Under the identity the local boxes already are world boxes, so no second test is needed.
      // Adding first turns a local number into one of the whole index: local 3 of an occurrence
      // that starts at 100 is 103.
      for (const std::uint64_t local : WalkHierarchyAtPoint(tree, sphere)) result.push_back(first + local);
      return;
    }
    const TransformedSphere query{occurrence.transform, sphere};
    for (const std::uint64_t local : WalkTransformedHierarchyAtPoint(tree, query)) {
      // A transformed local box can be larger than the bounds of the transformed element, as under
      // a rotation, so each candidate is tested again with its own world bounds.
      const cgmath::BBox3<double> exact = faces ? WorldBounds(occurrence.transform, geometry.faces[local])
                                                : WorldBounds(occurrence.transform, geometry.edges[local]);
      if (GrownBoxContains(exact, sphere)) result.push_back(first + local);
    }
  });
  return result;
}

}  // namespace viewport::detail
