// The working loop of one contour of a planar offset: each segment moved by the distance,
// its corners mitred or notched back through the contour's point.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "cgmath/Point3.h"
#include "model/ModelError.h"
#include "model/src/sweep/OffsetCurves.h"

namespace model::detail {

/// How the corners of the working loops are formed.
struct CornerRule {
  double distance = 0.0;
  /// Closed boundary without overlaps: corners turning against the offset get a notch.
  bool notchReflexCorners = false;
};

/// A working loop and, per point of its contour, whether that corner was notched: it gave
/// the three points (incoming offset, the contour's point, outgoing offset), where any other
/// corner of a closed contour without arcs gave one.
struct WorkingLoop {
  PlaneContour loop;
  std::vector<bool> notched;
};

/// The working loop of `contour`, one identifier per point; arcs are the centres of the
/// identifiers that name circles. Refuses a zero-length edge or a corner turning back.
[[nodiscard]] std::expected<WorkingLoop, ModelError> OffsetContour(
    const PlaneContour& contour, const std::map<std::uint64_t, cgmath::Point2<double>>& arcs,
    const CornerRule& rule);

}  // namespace model::detail
