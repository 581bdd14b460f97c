#include "scene/BoxEdges.h"

namespace scene {

void CollectEdgeSegments(std::vector<cgmath::Point3<double>>&, const cgmath::BBox3<double>&,
                         const cgmath::Affine3<double>&) {}

}  // namespace scene
