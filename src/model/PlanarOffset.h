// Moving a planar boundary sideways within its plane: the loops of a face or one open chain of
// edges, with arcs kept concentric and each segment's curve identifier carried along.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/ModelError.h"

namespace model {

/// A segment that belongs to no curve.
inline constexpr std::uint64_t kNoCurve = ~std::uint64_t{0};

/// One contour of a planar boundary. A closed contour does not repeat its first point; its
/// last segment runs back to it.
struct Contour {
  std::vector<cgmath::Point3<double>> points;
  bool closed = false;
  /// Empty, or one identifier per segment (as many as points when closed, one fewer when
  /// open); kNoCurve for a segment of no curve. Only compared for equality.
  std::vector<std::uint64_t> curves;

  friend bool operator==(const Contour&, const Contour&) = default;
};

/// Offsets `boundary` (closed loops, or one open chain) by `distance` metres within the plane
/// through its first point with normal `normal`, which is normalised in place. Positive moves
/// each segment to its right seen from the normal's tip: a counter-clockwise outline grows and
/// its clockwise holes shrink. Straight runs meet at mitred corners; segments of one curve
/// identifier that lie on a circle move along its radius. Unless `allowOverlaps`, the result
/// neither overlaps nor crosses itself. Every result contour has the input's closed flag and,
/// when some input segment names a curve, one identifier per segment. Refusals are code 1
/// sentences ("The offset collapses this boundary. Use a smaller distance." and others).
[[nodiscard]] std::expected<std::vector<Contour>, ModelError> OffsetPlanarBoundary(
    const std::vector<Contour>& boundary, cgmath::Vector3<double>& normal, double distance,
    bool allowOverlaps);

}  // namespace model
