// The polygon library's side of the planar offset: a mitred inflation of closed loops and the
// union that cleans working loops, on plane points scaled to integers.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/ModelError.h"

namespace model::detail {

using PlaneLoop = std::vector<cgmath::Point2<double>>;

/// Plane coordinates are scaled by this and rounded to integers for the library.
inline constexpr double kOffsetScale = 1e8;

/// Which windings of the united loops count as inside.
enum class OffsetFill { Positive, Negative };

/// The signed area of the loop after scaling and rounding, positive counter-clockwise.
[[nodiscard]] double ScaledArea(const PlaneLoop& loop);

/// Closed `loops` moved by `distance` (positive to the right of each loop's direction on the
/// outline whose lowest point comes first) with mitred corners (limit 1e6 times the
/// distance), self-overlaps united. A scaled coordinate outside the library's range fails with
/// "Offset is outside the supported coordinate range.".
[[nodiscard]] std::expected<std::vector<PlaneLoop>, ModelError> InflateLoops(
    std::span<const PlaneLoop> loops, double distance);

/// The union of closed `loops` under `fill`, outlines counter-clockwise and holes clockwise;
/// the coordinate range refusal as InflateLoops'.
[[nodiscard]] std::expected<std::vector<PlaneLoop>, ModelError> UniteLoops(std::span<const PlaneLoop> loops,
                                                                           OffsetFill fill);

}  // namespace model::detail
