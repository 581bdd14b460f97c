// Box edges: the eight corners by their bits, each edge once from its lower corner.
#include "scene/BoxEdges.h"

#include <array>

namespace scene {

void CollectEdgeSegments(std::vector<cgmath::Point3<double>>& segments, const cgmath::BBox3<double>& box,
                         const cgmath::Affine3<double>& transformation) {
  std::array<cgmath::Point3<double>, 8> corners;
  for (int i = 0; i < 8; ++i) corners[i] = transformation.ApplyPoint(box.Corner(i));
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) {
      const int j = i ^ (1 << k);
      if (i < j) {
        segments.push_back(corners[i]);
        segments.push_back(corners[j]);
      }
    }
  }
}

}  // namespace scene
