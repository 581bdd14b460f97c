// The twelve edges of a transformed box as line segments.
#pragma once

#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"

namespace scene {

/// Appends the twelve edges of `box` under `transformation`, two points each. Corner i takes
/// the maximum on x, y and z where bits 0, 1 and 2 of i are set; edges come in the order
/// (0,1) (0,2) (0,4) (1,3) (1,5) (2,3) (2,6) (3,7) (4,5) (4,6) (5,7) (6,7).
void CollectEdgeSegments(std::vector<cgmath::Point3<double>>& segments, const cgmath::BBox3<double>& box,
                         const cgmath::Affine3<double>& transformation);

}  // namespace scene
