// Where a world point lands in a view's pixels, as the grip tools place their markers.
#pragma once

#include <optional>

#include "cgmath/Point3.h"

namespace viewport {
class View;
}  // namespace viewport

namespace tools {

/// The pixel of `point` in the view (y grows downward; pixels are square, scaled by the
/// height), from the camera alone: an orthographic camera takes the eye's distance to the
/// target as the depth. None when the point is not in front of the eye, the view has no
/// height or the field of view gives no extent.
[[nodiscard]] std::optional<cgmath::Point2<float>> ProjectToViewPixels(const viewport::View& view,
                                                                       const cgmath::Point3<double>& point);

}  // namespace tools
