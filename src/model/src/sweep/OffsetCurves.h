// Curve identities in the planar offset: which identifiers name circular arcs, and which
// identifier each output segment carries on from the working loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/PlanarOffset.h"
#include "model/src/sweep/OffsetClipper.h"

namespace model::detail {

/// A contour in plane coordinates: its points, closed flag and per-segment identifiers (empty,
/// or one per segment). Working loops use the same record with one identifier per point,
/// naming the segment that starts there.
struct PlaneContour {
  PlaneLoop points;
  bool closed = false;
  std::vector<std::uint64_t> curves;

  [[nodiscard]] std::size_t SegmentCount() const {
    return closed ? points.size() : (points.empty() ? 0 : points.size() - 1);
  }
};

/// The centre of every identifier whose three or more segments have all their ends on one
/// circle (within 1e-6 of its radius, relative); kNoCurve is never an arc.
[[nodiscard]] std::map<std::uint64_t, cgmath::Point2<double>> RecognizeArcs(
    std::span<const PlaneContour> contours);

/// Finds, for each segment of result paths, the working segment it lies on (both ends within
/// 1e-7), searching near the last match first: the loop matched last, alternately forward and
/// backward from the segment matched last, then every other loop from its first segment.
class CurveTracker {
 public:
  explicit CurveTracker(std::span<const PlaneContour> workingLoops) : loops_(workingLoops) {}

  /// One identifier per segment of `path` (kNoCurve where nothing contains it).
  [[nodiscard]] std::vector<std::uint64_t> Track(const PlaneLoop& path, bool closed);

 private:
  [[nodiscard]] bool Contains(std::size_t loop, std::size_t segment, const cgmath::Point2<double>& a,
                              const cgmath::Point2<double>& b) const;
  [[nodiscard]] std::uint64_t Match(const cgmath::Point2<double>& a, const cgmath::Point2<double>& b);

  std::span<const PlaneContour> loops_;
  std::size_t lastLoop_ = 0;
  std::size_t lastSegment_ = 0;
};

}  // namespace model::detail
