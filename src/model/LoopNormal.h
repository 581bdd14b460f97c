// The unit normal of a closed loop of points, for faces, previews and picking.
#pragma once

#include <optional>
#include <span>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"

namespace model {

/// Unit normal of a closed loop (the last point joins the first, which is not repeated) by
/// Newell's method, oriented by its winding: counter-clockwise seen from the normal's side.
/// Empty for fewer than three points, a zero or non-finite sum, or a sum at most 1e-12 long
/// that is also at most 1e-9 times the loop's perimeter (closing edge included).
[[nodiscard]] std::optional<cgmath::Vector3<double>> NewellNormal(
    std::span<const cgmath::Point3<double>> loop);

}  // namespace model
