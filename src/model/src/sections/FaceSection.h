// Cutting one face's world loops by a section plane into point pairs along the cut line.
#pragma once

#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"

namespace model::detail {

/// The segments (point pairs) where the plane (`point`, unit `normal`) crosses the face with
/// these loops (outer first). An edge crosses when exactly one end lies on the cut-away side;
/// its crossing is computed from its (x, y, z)-smaller end, so faces sharing the edge agree
/// bit for bit. Crossings are sorted along the cut line (ties by point) and paired in order;
/// a last odd one and pairs of two equal points are dropped. None for an outer loop of fewer
/// than three points or a face parallel to the plane.
[[nodiscard]] std::vector<cgmath::Point3<double>> CutFaceLoops(
    const std::vector<std::vector<cgmath::Point3<double>>>& loops, const cgmath::Point3<double>& point,
    const cgmath::Vector3<double>& normal);

}  // namespace model::detail
