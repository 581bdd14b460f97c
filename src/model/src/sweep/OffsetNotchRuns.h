// Shortening the union of notched working loops: a long run of notched corners, whose notch
// edges cross one another, goes back along its contour and a convex loop covers its bands.
#pragma once

#include <span>
#include <vector>

#include "model/src/sweep/OffsetClipper.h"
#include "model/src/sweep/OffsetCurves.h"
#include "model/src/sweep/OffsetWorkingLoop.h"

namespace model::detail {

/// Loops whose union under the fill of the first of `contours` is that of the closed
/// `working` loops (one per contour, built with notches from contours with no arc). Along
/// each run of four or more consecutive notched corners the working loop follows the contour
/// instead, which takes the run's segment bands out of its winding, and the convex hull of
/// those bands comes after all the loops, turning as they do. A run is shortened only when
/// every point of its hull lies nearer than `distance` (less a margin) to one of the
/// contour's segments: such points are inside a growing offset and outside a shrinking one,
/// so the hull never reaches the union's boundary. Nothing is shortened unless the contours
/// are an outline followed by holes that turn the other way, every segment at least 1e-6
/// long. The contours are taken to be the loops of a valid face. The proof's work is bounded
/// per corner of the run. The united contours have the same points in the same order, but
/// where the union meets lowest points of equal height in an order of its own, a contour may
/// start at another of its points or come in another place among the others.
[[nodiscard]] std::vector<PlaneLoop> ShortcutNotchRuns(std::span<const PlaneContour> contours,
                                                       std::span<const WorkingLoop> working, double distance);

}  // namespace model::detail
