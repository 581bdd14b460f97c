// Clipping lines and edges against face polygons, and the test whether one segment lies
// along another; every tolerance is the distance 1e-9.
#pragma once

#include <utility>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/src/intersection/FaceOccurrencePolygons.h"

namespace model::detail {

/// A straight piece from `start` to `end`.
struct Segment3 {
  cgmath::Point3<double> start;
  cgmath::Point3<double> end;
};

/// A parameter range [first, second] along a line, first <= second.
using LineInterval = std::pair<double, double>;

/// The parts of the line o + t·u (u of unit length, in the polygon's plane) inside the
/// polygon or on its boundary, ascending and more than 1e-9 apart. A polygon without loops
/// gives none.
[[nodiscard]] std::vector<LineInterval> LineIntervals(const FacePolygon& polygon,
                                                      const cgmath::Point3<double>& o,
                                                      const cgmath::Vector3<double>& u);

/// Appends to `out` the pieces, longer than 1e-9, of the edges of `loops` (each loop closed)
/// that lie inside `other`, loop by loop, edge by edge, in the edges' directions.
void ClipLoopsToPolygon(const std::vector<std::vector<cgmath::Point3<double>>>& loops,
                        const FacePolygon& other, std::vector<Segment3>& out);

/// Both ends of `e` lie within 1e-9 of `s`; false when `s` has zero length.
[[nodiscard]] bool SegmentLiesOnSegment(const Segment3& e, const Segment3& s);

}  // namespace model::detail
