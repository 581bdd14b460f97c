// The input of adding a polygon mesh to a drawing context: polygons over a point list and
// the softening options.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/Entity.h"

namespace model {

/// One polygon: indices into the mesh's points, counter-clockwise around its front, and the
/// material painted on the faces made from it.
struct MeshPolygon {
  std::vector<std::uint32_t> corners;
  std::optional<Material> material;
};

struct MeshOptions {
  /// Radians; edges between faces meeting at less than this are softened and smoothed. Zero
  /// or less turns angle-based softening off.
  double smoothAngle = 0.0;
  /// Point-index pairs, in either order, naming sides softened where two faces share them.
  std::span<const std::pair<std::uint32_t, std::uint32_t>> softEdges;
  /// One flag per polygon, or empty; when given, angle-based softening needs both faces'
  /// polygons flagged.
  std::span<const bool> softening;
};

}  // namespace model
