// What the Measure and Dimension tools read of an input point: whether it is a point
// feature, and the world ends of the edge it lies on.
#pragma once

#include <optional>
#include <utility>

#include "cgmath/Point3.h"
#include "viewport/InputPoint.h"

namespace tools::measure {

/// Endpoint, Midpoint, Arc Midpoint, Intersection, Center, Guide Point, Origin or Component
/// Origin holds at the point.
[[nodiscard]] bool IsPointFeature(const viewport::InputPoint& point);

/// The start and end of the point's edge (`InputPoint::Edge`) in world coordinates, through
/// the transform of the inference that names the edge; none without an edge.
[[nodiscard]] std::optional<std::pair<cgmath::Point3<double>, cgmath::Point3<double>>> EdgeWorldEnds(
    const viewport::InputPoint& point);

}  // namespace tools::measure
