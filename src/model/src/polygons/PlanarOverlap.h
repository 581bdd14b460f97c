// Planar boolean selection over polygon sets in one plane: overlap, coverage and the
// simplicity test of polygon boundaries.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/Point3.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/geometry/PlanarRegions.h"

namespace model::detail {

namespace extrusion {

/// One boundary segment a → b with the parameters at which it is split (0 at a, 1 at b).
struct SegmentSplits {
  cgmath::Point3<double> a;
  cgmath::Point3<double> b;
  std::vector<double> parameters{0.0, 1.0};
};

/// A point SelectRegions samples beside a boundary piece or inside a region: its position in
/// the 2D frame of the selection's plane and the input sets that contain it, found once per
/// sample by a locator over the input.
class RegionSample {
 public:
  /// `sets`: the positions of the containing sets, ascending.
  RegionSample(const cgmath::Point2<double>& point, std::vector<std::size_t> sets)
      : point_(point), sets_(std::move(sets)) {}

  /// The input set at position `set` contains the point, as PointInPolygonSet answers in the
  /// selection's plane; false for a position past the input.
  [[nodiscard]] bool Inside(std::size_t set) const;
  /// Some input set at a position in [first, last) contains the point.
  [[nodiscard]] bool InsideAny(std::size_t first, std::size_t last) const;
  /// For tests of what is not an input set (a solid, a face in another plane).
  [[nodiscard]] const cgmath::Point2<double>& Point() const { return point_; }

 private:
  cgmath::Point2<double> point_;
  std::vector<std::size_t> sets_;
};

/// Which area SelectRegions keeps, decided at one sample.
using RegionRule = std::function<bool(const RegionSample&)>;

/// Appends to each record the parameters where the other touches it: ends of one lying on the
/// other (within 1e-9, PointOnSegment), then a proper crossing (closest points of the lines
/// within the segments and within 1e-9 of each other). Parallel segments add no crossing.
void SplitSegmentPair(SegmentSplits& first, SegmentSplits& second);

/// The regions of the arrangement of every loop of `polygonSets` in which `keep` holds, each
/// as a polygon set counter-clockwise in `plane`'s 2D frame with clockwise holes. Boundary
/// pieces whose two sides `keep` answers alike are dropped, so neighbouring kept areas merge.
/// Every input must lie in `plane` (not checked). Degenerate input gives an empty result.
/// O((n + k) log n) for n segments and k contacts, plus `keep`'s calls: two per boundary piece
/// and one per region, each sample's membership found in logarithmic time.
[[nodiscard]] std::vector<PolygonSet> SelectRegions(std::span<const PolygonSet> polygonSets,
                                                    const Plane& plane, const RegionRule& keep);

/// A region's boundary as points (the vertex at which the cycle enters each edge), with points
/// that lie on the segment between their neighbours removed while more than three remain.
/// The region's edge ids are positions in `arrangement`.
[[nodiscard]] PointLoop RegionLoopPoints(std::span<const ArrangementEdge> arrangement,
                                         const PlanarRegion& region);

/// A and B share interior area.
[[nodiscard]] bool Overlap(const PolygonSet& a, const PolygonSet& b, const Plane& plane);

/// No part of A lies outside B.
[[nodiscard]] bool Covered(const PolygonSet& a, const PolygonSet& b, const Plane& plane);

}  // namespace extrusion

/// The boundaries neither touch nor cross: every edge longer than 1e-9, no edge folding back
/// onto its neighbour, no contact between other edges (also of different loops), every hole
/// inside the outer loop and outside every other hole. O(n log n) for n edges without contacts.
[[nodiscard]] bool IsSimplePolygonSet(const PolygonSet& polygons, const Plane& plane);

}  // namespace model::detail
