// One face as triangles: its loop points in its own context's coordinates, triangle indices
// into them and its unit normal; and the texture coordinate of one render vertex.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/UvTransform.h"
#include "scene/SceneError.h"

namespace scene {

struct FaceRenderVertices {
  /// Outer loop first, then the holes, each in loop order after spike removal.
  std::vector<cgmath::Point3<double>> positions;
  /// Three per triangle, into `positions`; the first triangle turns toward `normal`.
  std::vector<std::uint32_t> indices;
  /// Unit Newell normal of the outer loop as read from the model.
  cgmath::Vector3<double> normal{};
};

/// Triangles of one projection of some loops.
struct LoopTriangulation {
  /// The loops' points concatenated, loop by loop.
  std::vector<cgmath::Point3<double>> positions;
  /// Into `positions`; empty when nothing could be triangulated.
  std::vector<std::uint32_t> indices;
};

/// Triangulates `face` (which must resolve). Fails with code 0 for a loop of fewer than three
/// points, a degenerate normal or no projection basis, and code 1 when neither the loops as
/// read nor loops rebuilt from the face's topology triangulate; messages name the face id.
/// Reads only.
[[nodiscard]] std::expected<FaceRenderVertices, SceneError> BuildFaceRenderVertices(
    const model::Face& face);

/// Projects the loops (outer first, then holes) onto the unit axes `u`, `v` and triangulates
/// them: a lone non-degenerate triangle directly, anything else with earcut.
[[nodiscard]] LoopTriangulation TriangulateLoops(
    std::span<const std::vector<cgmath::Point3<double>>> loops, const cgmath::Vector3<double>& u,
    const cgmath::Vector3<double>& v);

/// The texture coordinates of a render position under the face's optional placement,
/// divided by the texture size (metres per repeat), narrowed to float.
[[nodiscard]] cgmath::Point2<float> FaceTextureCoordinate(
    const cgmath::Point3<double>& position, const cgmath::Vector3<double>& normal,
    const cgmath::Point2<double>& textureSize, const std::optional<model::UvTransform>& placement);

}  // namespace scene
