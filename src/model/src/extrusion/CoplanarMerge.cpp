// The coplanar merge: shared boundary pieces, then the union by region selection.
#include "model/src/extrusion/CoplanarMerge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "cgmath/BBox3.h"
#include "cgmath/Tolerance.h"
#include "model/detail/BoxTree.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/polygons/PlanarOverlap.h"

namespace model::detail::extrusion {

namespace {

// Finds where two planar outlines run along each other and joins them into one outline when they
// lie side by side. MergeCoplanar screens the pair with cheap plane tests, then asks
// CollinearOverlaps for a shared piece of boundary, and only then pays for the overlap test and
// the region union. A pair that does not qualify gives an empty optional, while a union that fails
// gives an error, so callers must tell the two apart.
constexpr double kTolerance = cgmath::kDistanceTolerance;

// PlaneOfPolygon is called only after this has passed for both sets. Only the first loop, the
// outer one, decides.
bool HasPlane(const PolygonSet& polygons) {
  return !polygons.empty() && NewellNormal(polygons.front()).has_value();
}

// The largest finite coordinate magnitude of the set's points.
double LargestMagnitude(const PolygonSet& polygons) {
  double largest = 0.0;
  for (const PointLoop& loop : polygons) {
    for (const cgmath::Point3<double>& p : loop) {
      for (const double v : {p.x, p.y, p.z}) {
        if (std::isfinite(v)) largest = std::max(largest, std::abs(v));
      }
    }
  }
  return largest;
}

}  // namespace

std::vector<Segment3> CollinearOverlaps(const PolygonSet& a, const PolygonSet& b) {
  // B's edges in loop order under a box tree: a pair gives a piece only where B's edge comes
  // within 1e-9 of A's edge, so only B's edges meeting A's box grown by that are tested.
  std::vector<std::pair<cgmath::Point3<double>, cgmath::Point3<double>>> edgesB;
  std::vector<cgmath::BBox3<double>> boxes;
  for (const PointLoop& loopB : b) {
    const std::size_t m = loopB.size();
    for (std::size_t j = 0; j < m; ++j) {
      edgesB.emplace_back(loopB[j], loopB[(j + 1) % m]);
      cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(edgesB.back().first);
      box.Extend(edgesB.back().second);
      boxes.push_back(box);
    }
  }
  if (edgesB.empty()) return {};
  BoxTree tree;
  tree.Build(std::move(boxes));
  // The margin also covers the rounding of the line tests at the outlines' size.
  const double pad = cgmath::kBoxPad + 1e-12 * std::max(LargestMagnitude(a), LargestMagnitude(b));

  std::vector<Segment3> pieces;
  for (const PointLoop& loopA : a) {
    const std::size_t n = loopA.size();
    for (std::size_t i = 0; i < n; ++i) {
      const cgmath::Point3<double>& start = loopA[i];
      const cgmath::Point3<double>& end = loopA[(i + 1) % n];
      const double length = cgmath::Distance(start, end);
      // Written as a negated comparison so that a NaN length is skipped too, before the division
      // below.
      if (!(length > kTolerance)) continue;
      const cgmath::Vector3<double> u = (end - start) / length;
      cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(start);
      box.Extend(end);
      for (const std::uint64_t k : tree.Overlapping(box.Widened(pad))) {
        const auto& [c, d] = edgesB[k];
        // u has unit length, so each cross product's length is the distance of B's end from A's
        // line. Both ends must be near, or a crossing edge would pass.
        if (cgmath::Length(cgmath::Cross(c - start, u)) > kTolerance ||
            cgmath::Length(cgmath::Cross(d - start, u)) > kTolerance) {
          continue;
        }
        // Positions along A's edge, measured from its start. For length 4, tc = 6 and td = 1 give
        // low 1 and high 4, a piece running in A's direction although B's edge runs the other way.
        // Edges that only touch end to end give zero and are dropped.
        const double tc = cgmath::Dot(c - start, u);
        const double td = cgmath::Dot(d - start, u);
        const double low = std::max(std::min(tc, td), 0.0);
        const double high = std::min(std::max(tc, td), length);
        if (high - low > kTolerance) pieces.push_back({start + u * low, start + u * high});
      }
    }
  }
  return pieces;
}

std::expected<std::optional<PolygonSet>, ModelError> MergeCoplanar(const PolygonSet& a,
                                                                   const PolygonSet& b) {
  if (!HasPlane(a) || !HasPlane(b)) return std::nullopt;
  const Plane planeA = PlaneOfPolygon(a);
  const Plane planeB = PlaneOfPolygon(b);
  if (!planeA.IsCoplanar(planeB)) return std::nullopt;
  if (cgmath::Dot(planeA.normal, planeB.normal) < 0.0) return std::nullopt;
  // Faces that meet only at a corner stop here, since a point yields no piece.
  if (CollinearOverlaps(a, b).empty()) return std::nullopt;
  if (Overlap(a, b, planeA)) return std::nullopt;

  const std::vector<PolygonSet> outlines{a, b};
  // The sample indices follow the order of outlines: 0 is a, 1 is b. Unit squares over x from 0 to
  // 1 and from 1 to 2 become one two-by-one region without the shared edge.
  const RegionRule either = [](const RegionSample& s) { return s.Inside(0) || s.Inside(1); };
  std::expected<std::vector<PolygonSet>, ModelError> regions =
      MakeValidPolygons(outlines, planeA, either);
  if (!regions) return std::unexpected(std::move(regions.error()));
  if (regions->size() != 1) {
    return std::unexpected(GeometryError("extrusion cannot reconstruct a connected coplanar face"));
  }
  return std::optional<PolygonSet>(std::move(regions->front()));
}

}  // namespace model::detail::extrusion
