// A polygon set's containment locator and edge box tree.
#include "model/src/extrusion/IndexedPolygon.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cgmath/Tolerance.h"

namespace model::detail::extrusion {

// Loops close implicitly, so each has as many edges as points: a square with a triangular hole
// gives 4 + 3 = 7.
std::size_t EdgeCount(const PolygonSet& set) {
  std::size_t count = 0;
  for (const PointLoop& loop : set) count += loop.size();
  return count;
}

double ReachPad(const cgmath::BBox3<double>& box) {
  const double magnitude = std::max({std::abs(box.min.x), std::abs(box.min.y), std::abs(box.min.z),
                                     std::abs(box.max.x), std::abs(box.max.y), std::abs(box.max.z)});
  // The second term grows with the coordinates, whose rounding does too: at magnitude 1e6 it adds
  // about 1.4e-8.
  return 4.0 * cgmath::kDistanceTolerance + 64.0 * std::numeric_limits<double>::epsilon() * magnitude;
}

IndexedPolygon::IndexedPolygon(const PolygonSet& set, const Plane& plane) : inside_(set, plane) {
  std::vector<cgmath::BBox3<double>> boxes;
  for (const PointLoop& loop : set) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      const cgmath::Point3<double>& a = loop[i];
      // The modulo adds the closing edge from the last point to the first.
      const cgmath::Point3<double>& b = loop[(i + 1) % n];
      cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(a);
      box.Extend(b);
      boxes.push_back(box.Widened(ReachPad(box)));
      // Boxes and segments are appended in step, so the number the tree reports for a box is also
      // its edge's index in `segments_`.
      segments_.emplace_back(a, b);
    }
  }
  edges_.Build(std::move(boxes));
}

// The boxes only rule edges out; PointOnSegment decides, so a point inside a widened box but off
// its edge does not count.
bool IndexedPolygon::OnBoundary(const cgmath::Point3<double>& point) const {
  std::vector<std::uint64_t> stack;
  return edges_.AnyMatching([&](const cgmath::BBox3<double>& box) { return box.Contains(point); },
                            [&](std::uint64_t e) { return PointOnSegment(point, segments_[e].first, segments_[e].second); },
                            stack);
}

}  // namespace model::detail::extrusion
