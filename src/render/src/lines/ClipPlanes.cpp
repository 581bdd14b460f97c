// Section planes turned into shader plane vectors.
#include "render/ClipPlanes.h"

#include <algorithm>
#include <cmath>

namespace render::detail {

ClipPlaneVectors ClipPlaneBlock(std::span<const drawing::ClipPlane> planes) {
  // Entries past the given planes stay all zero, which DrawLineSegments reads as no plane; planes
  // beyond the block's size are dropped.
  ClipPlaneVectors block{};
  const std::size_t used = std::min<std::size_t>(block.size(), planes.size());
  for (std::size_t i = 0; i < used; ++i) {
    const drawing::ClipPlane& plane = planes[i];
    const double d = cgmath::Dot(plane.normal, plane.point.AsVector());
    // The slack keeps points on the plane slightly positive despite float rounding; it grows with
    // distance: for d = 100, w is −99.99989.
    block[i] = {static_cast<float>(plane.normal.x), static_cast<float>(plane.normal.y),
                static_cast<float>(plane.normal.z), static_cast<float>(1e-5 - d + 1e-6 * std::abs(d))};
  }
  return block;
}

}  // namespace render::detail
