// The drawable mesh of one drawing context: GPU vertices batched into surface ranges, edge
// line lists, texture copies and counts. Immutable once built; shared as pointer to const.
// The vertex, index and line lists are shared arrays: a mesh made from another by appending
// lines shares the other's surfaces and lists without copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/ImageTexture.h"
#include "render/SharedArray.h"

namespace drawing {

/// The model pipeline's vertex, read by the GPU as it stands (stride 56, no padding).
struct RenderVertex {
  float position[3] = {0.0f, 0.0f, 0.0f};  ///< drawing-context coordinates
  float normal[3] = {0.0f, 0.0f, 1.0f};    ///< unit normal
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};  ///< the face's: every vertex of a triangle has the same
  /// Bit 0: the face has a material of its own.
  std::uint32_t appearance_mask = 0;
  /// Projective texture coordinates (s·q, t·q, q): the fragment stage samples (uv.x / uv.z,
  /// uv.y / uv.z), which interpolates perspective placements correctly.
  float uv[3] = {0.0f, 0.0f, 1.0f};

  friend bool operator==(const RenderVertex&, const RenderVertex&) = default;
};
static_assert(sizeof(RenderVertex) == 56);
static_assert(offsetof(RenderVertex, normal) == 12 && offsetof(RenderVertex, color) == 24 &&
              offsetof(RenderVertex, appearance_mask) == 40 && offsetof(RenderVertex, uv) == 44);

/// One end of an edge's line, read by the GPU as it stands (stride 12): the lists pair them,
/// start then end, and every line takes the edge colour.
struct EdgeEnd {
  float position[3] = {0.0f, 0.0f, 0.0f};  ///< drawing-context coordinates

  friend bool operator==(const EdgeEnd&, const EdgeEnd&) = default;
};
static_assert(sizeof(EdgeEnd) == 12);

/// How the faces of a range are drawn; the numbers are the shader's.
enum class SurfaceKind : std::uint32_t {
  Opaque = 0,       ///< own material, alpha at least 0.999
  Translucent = 1,  ///< own material, alpha below 0.999
  Inherited = 2,    ///< no material: the instance's inherited colour and texture apply
};

/// One batch of triangles drawn alike.
struct SurfaceRange {
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
  SurfaceKind kind = SurfaceKind::Opaque;
  /// Centre of the range's vertex box; translucent ranges are sorted by it.
  cgmath::Point3<double> center{};
  bool hidden = false;
  /// Into MeshResource::textures; -1 for none.
  std::int32_t textureIndex = -1;

  friend bool operator==(const SurfaceRange&, const SurfaceRange&) = default;
};

struct MeshResource {
  /// Triangle vertices, range after range.
  SharedArray<RenderVertex> vertices;
  SharedArray<std::uint32_t> indices;
  /// Opaque, translucent and inherited visible faces, then the same for hidden faces; by
  /// texture index (none first) within each.
  std::vector<SurfaceRange> ranges;
  /// The textures of the materials visible faces use, each once.
  std::vector<model::ImageTexture> textures;
  /// Two ends per edge that is neither soft nor hidden, start then end.
  SharedArray<EdgeEnd> edgeVertices;
  /// The soft and hidden edges, the same way.
  SharedArray<EdgeEnd> softEdgeVertices;
  /// Visible ranges and the ends of edgeVertices; empty when there is neither.
  std::optional<cgmath::BBox3<double>> bounds;
  /// Triangles of the faces on visible layers, hidden faces included.
  std::uint64_t triangleCount = 0;
  /// Edges in edgeVertices.
  std::uint64_t edgeCount = 0;
  /// Every edge of the context the mesh was built from had an id below this; unset when not
  /// known. A later mesh of the same context may then take these lists and append the lines
  /// of edges from this id on.
  std::optional<std::uint64_t> edgeIdLimit;

  /// Something to draw: triangles or edge lines of either kind.
  [[nodiscard]] bool HasDrawables() const {
    return !indices.empty() || !edgeVertices.empty() || !softEdgeVertices.empty();
  }
};

}  // namespace drawing
