// What the renderer keeps of a render scene's meshes and textures on the GPU: the buffers of
// one mesh, decoded textures, and the cache that decodes each distinct image once.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "document/DocumentError.h"
#include "render/MeshResource.h"
#include "render/RenderScene.h"
#include "render/gpu/Gpu.h"

namespace render::detail {

/// A decoded texture; all handles 0 when the image did not decode. Destroys its objects.
struct GpuTexture {
  gpu::Image image;
  gpu::View view;
  bool has_transparency = false;

  GpuTexture() = default;
  GpuTexture(const GpuTexture&) = delete;
  GpuTexture& operator=(const GpuTexture&) = delete;
  ~GpuTexture();
};

/// A buffer that GPU meshes share: destroyed with the last of them.
struct SharedBuffer {
  gpu::Buffer buffer;

  explicit SharedBuffer(gpu::Buffer made) : buffer(made) {}
  SharedBuffer(const SharedBuffer&) = delete;
  SharedBuffer& operator=(const SharedBuffer&) = delete;
  ~SharedBuffer();
};

/// A run of a mesh's edge lines, `count` segments in a buffer of their own.
struct LinePiece {
  std::shared_ptr<const SharedBuffer> buffer;
  std::uint32_t count = 0;
};

/// A mesh's line list on the GPU: the pieces together hold its segments in order. A mesh
/// whose list starts with an earlier mesh's shares that mesh's pieces and uploads a piece of
/// the lines after them.
struct GpuLines {
  std::vector<LinePiece> pieces;
  std::uint32_t count = 0;  ///< segments in all pieces
};

/// The GPU buffers of one mesh, shared by every upload that reuses it. A mesh made from an
/// earlier one by appending lines shares the earlier one's surface buffers and line pieces.
struct GpuMesh {
  std::shared_ptr<const drawing::MeshResource> source;  ///< its address is the reuse key
  gpu::Buffer vertex_buffer;                            ///< kept alive by `surface_buffers`
  gpu::Buffer index_buffer;
  /// The owners of vertex_buffer and index_buffer.
  std::array<std::shared_ptr<const SharedBuffer>, 2> surface_buffers;
  GpuLines edges;
  GpuLines hidden_edges;
  std::uint32_t edge_count = 0;         ///< edges.count
  std::uint32_t hidden_edge_count = 0;  ///< hidden_edges.count
  /// The source's ranges, translucent where their texture has transparency.
  std::vector<drawing::SurfaceRange> submeshes;
  /// Per source texture; view 0 where it did not decode.
  std::vector<std::shared_ptr<const GpuTexture>> textures;

  GpuMesh() = default;
  GpuMesh(const GpuMesh&) = delete;
  GpuMesh& operator=(const GpuMesh&) = delete;
};

/// Decodes `bytes` into an immutable RGBA8 image and its view.
[[nodiscard]] std::shared_ptr<GpuTexture> CreateGpuTexture(std::span<const std::uint8_t> bytes);

/// `vertices` as the surface vertex buffer holds them, written into `out` (as many as fit):
/// those without a material of their own white, so that only the inherited colour changes
/// them.
void WriteSurfaceVertices(std::span<const drawing::RenderVertex> vertices, std::span<std::byte> out);

/// The pairs of `ends` (an unpaired last end is ignored) as they stand in an immutable
/// "model-edge-ends" buffer, drawn with `LineLayout::Ends`; nothing for no pairs.
void UploadEdgeEnds(std::span<const drawing::EdgeEnd> ends, gpu::Buffer& buffer, std::uint32_t& count);

/// GPU textures by image content, kept across uploads so that each distinct image is decoded
/// once. Keyed by a hash of the bytes; a hit compares the length, then the bytes.
class GpuTextureCache {
 public:
  /// The texture of `bytes`, decoded now when no entry holds the same bytes. `owner` keeps
  /// the bytes alive for later comparisons.
  [[nodiscard]] std::shared_ptr<const GpuTexture> Find(std::shared_ptr<const void> owner,
                                                       std::span<const std::uint8_t> bytes);
  /// Drops the entries not found since the last call (after an upload commits).
  void DropUnused();
  void Clear() { entries_.clear(); }
  [[nodiscard]] std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const void> owner;
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const GpuTexture> texture;
    bool used = true;
  };
  std::unordered_multimap<std::size_t, Entry> entries_;
};

/// A GPU mesh for `source`, its textures through `textures`; code 2 "failed to upload a model
/// mesh" when a buffer it needs could not be made (nothing of it stays). With `earlier` (a
/// mesh of the previous upload), surface buffers of lists that read the same buffer as its
/// source's are shared, and line lists that start with its source's share its pieces and
/// upload only the lines after them; whatever else differs is uploaded whole.
[[nodiscard]] std::expected<std::shared_ptr<const GpuMesh>, document::DocumentError> CreateGpuMesh(
    const std::shared_ptr<const drawing::MeshResource>& source, GpuTextureCache& textures,
    const GpuMesh* earlier = nullptr);

}  // namespace render::detail
