// Clipping to the kept side of a section plane, shared by the element filter and the fills.
#pragma once

#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/SectionPlanes.h"

namespace model::detail {

/// A plane as a point and a unit normal toward its kept side.
struct SectionClipPlane {
  cgmath::Point3<double> point;
  cgmath::Vector3<double> normal;
};

/// The closed polygon clipped to the kept side of the plane (Sutherland–Hodgman; a point on
/// the plane is kept). Empty when nothing of it is kept.
[[nodiscard]] std::vector<cgmath::Point3<double>> ClipPolygonToKeptSide(
    const std::vector<cgmath::Point3<double>>& polygon, const cgmath::Point3<double>& point,
    const cgmath::Vector3<double>& normal);

}  // namespace model::detail
