// GPU meshes, textures and the texture cache.
#include "render/GpuMesh.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "model/ParallelRanges.h"
#include "render/ImageCodec.h"
#include "render/LineRendering.h"

namespace render::detail {

GpuTexture::~GpuTexture() {
  // Handles may outlive the graphics device; once it is gone there is nothing left to destroy them
  // with. The view goes before the image it was made from.
  if (gpu::IsValid()) {
    if (view.id) gpu::Destroy(view);
    if (image.id) gpu::Destroy(image);
  }
}

SharedBuffer::~SharedBuffer() {
  // Meshes share this object through shared pointers, so the buffer is destroyed when the last
  // mesh using it goes.
  if (gpu::IsValid() && buffer.id) gpu::Destroy(buffer);
}

std::shared_ptr<GpuTexture> CreateGpuTexture(std::span<const std::uint8_t> bytes) {
  auto texture = std::make_shared<GpuTexture>();
  auto decoded = drawing::DecodeImage(bytes);
  // A bad image yields an object without handles rather than null. The cache keeps it like any
  // other, so the same bytes are not decoded again while the entry lives.
  if (!decoded || !decoded->IsWellFormed()) return texture;
  texture->has_transparency = drawing::HasTransparency(*decoded);
  texture->image = gpu::MakeImage({.usage = gpu::ImageUsage::Texture,
                                   .width = static_cast<int>(decoded->width),
                                   .height = static_cast<int>(decoded->height),
                                   .format = gpu::PixelFormat::Rgba8,
                                   .sampleCount = 1,
                                   .data = std::as_bytes(std::span(decoded->pixels)),
                                   .label = "surface-texture"});
  if (gpu::IsValid(texture->image)) {
    texture->view = gpu::MakeView({.kind = gpu::ViewKind::Texture, .image = texture->image, .label = "surface-texture"});
  }
  return texture;
}

void WriteSurfaceVertices(std::span<const drawing::RenderVertex> vertices, std::span<std::byte> out) {
  // The smaller of the two sizes wins, so a short output is not overrun and vertices beyond it are
  // left out.
  const std::size_t count = std::min(vertices.size(), out.size() / sizeof(drawing::RenderVertex));
  std::byte* const first = out.data();
  // The ranges can run side by side without a lock, because a vertex is written at the offset
  // given by its own index.
  model::ParallelRanges(count, [&](std::uint64_t begin, std::uint64_t end) {
    constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (std::uint64_t i = begin; i < end; ++i) {
      // Works on a copy, as the source vertices are shared and must keep their colour. The copy
      // goes out through memcpy since the target is plain bytes.
      drawing::RenderVertex v = vertices[i];
      // A clear lowest bit replaces the vertex colour with white; a set one keeps it.
      if ((v.appearance_mask & 1u) == 0) std::memcpy(v.color, kWhite, sizeof kWhite);
      std::memcpy(first + i * sizeof v, &v, sizeof v);
    }
  });
}

void UploadEdgeEnds(std::span<const drawing::EdgeEnd> ends, gpu::Buffer& buffer, std::uint32_t& count) {
  // Two ends make a segment and an odd last end is dropped, so 5 ends give 2 segments. With no
  // segment, buffer and count stay as the caller set them.
  const std::size_t segments = ends.size() / 2;
  if (segments == 0) return;
  buffer = gpu::MakeBuffer({.type = gpu::BufferType::Vertex,
                            .usage = gpu::BufferUsage::Immutable,
                            .data = std::as_bytes(ends.first(2 * segments)),
                            .label = "model-edge-ends"});
  count = static_cast<std::uint32_t>(segments);
}

// Textures are shared by content: equal image bytes give the same texture, whichever mesh they
// come from.
std::shared_ptr<const GpuTexture> GpuTextureCache::Find(std::shared_ptr<const void> owner,
                                                        std::span<const std::uint8_t> bytes) {
  const std::size_t hash =
      std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  auto [first, last] = entries_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    Entry& entry = it->second;
    // Different images can have the same hash, so the bytes themselves decide. A hit marks the
    // entry, which carries it through the next DropUnused.
    if (entry.bytes.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), entry.bytes.begin())) {
      entry.used = true;
      return entry.texture;
    }
  }
  std::shared_ptr<const GpuTexture> texture = CreateGpuTexture(bytes);
  // The entry stores a view of the bytes, not a copy, so it must hold the owner to keep them
  // readable for later comparisons.
  entries_.emplace(hash, Entry{std::move(owner), bytes, texture, true});
  return texture;
}

void GpuTextureCache::DropUnused() {
  // Entries not looked up since the previous call go first, then the marks are cleared for the
  // next round; the other way round would empty the cache. A texture still held by a mesh lives on
  // through its shared pointer.
  std::erase_if(entries_, [](const auto& item) { return !item.second.used; });
  for (auto& [hash, entry] : entries_) entry.used = false;
}

namespace {

/// Line lists of more pieces than this are uploaded again as one.
constexpr std::size_t kMostLinePieces = 16;

std::shared_ptr<const SharedBuffer> Own(gpu::Buffer buffer) {
  return buffer.id ? std::make_shared<const SharedBuffer>(buffer) : nullptr;
}

/// Both arrays hold the same elements of one buffer.
template <class T>
bool SameBuffer(const drawing::SharedArray<T>& a, const drawing::SharedArray<T>& b) {
  // Equal sizes and a common buffer start settle it without comparing any elements.
  return a.size() == b.size() && a.StartsWithBufferOf(b);
}

/// `ends` on the GPU: the earlier list's pieces and a piece of the ends after them when
/// `ends` starts with `earlierEnds` (whole segments of it), else one piece of all. False
/// when a buffer could not be made.
bool UploadLines(const drawing::SharedArray<drawing::EdgeEnd>& ends,
                 const drawing::SharedArray<drawing::EdgeEnd>* earlierEnds, const GpuLines* earlier, GpuLines& lines) {
  std::size_t from = 0;
  // The earlier pieces are kept only if they cover whole segments, match the earlier list in count
  // and are still below the piece limit. If 6 ends were uploaded and 10 are given now, only the
  // last 4 go up, as a piece of 2 segments, for a total of 5.
  if (earlier != nullptr && earlierEnds != nullptr && earlierEnds->size() % 2 == 0 &&
      earlier->count == earlierEnds->size() / 2 && earlier->pieces.size() < kMostLinePieces &&
      ends.StartsWithBufferOf(*earlierEnds)) {
    lines = *earlier;
    from = earlierEnds->size();
  }
  gpu::Buffer buffer;
  std::uint32_t count = 0;
  UploadEdgeEnds(std::span<const drawing::EdgeEnd>(ends).subspan(from), buffer, count);
  // Nothing to add is a success: the result is the earlier list as it was, or an empty one.
  if (count == 0) return true;
  if (!gpu::IsValid(buffer)) return false;
  lines.pieces.push_back(LinePiece{Own(buffer), count});
  lines.count += count;
  return true;
}

}  // namespace

std::expected<std::shared_ptr<const GpuMesh>, document::DocumentError> CreateGpuMesh(
    const std::shared_ptr<const drawing::MeshResource>& source, GpuTextureCache& textures, const GpuMesh* earlier) {
  auto mesh = std::make_shared<GpuMesh>();
  mesh->source = source;
  // This is a copy because the kinds are changed below, while the source is shared and constant.
  mesh->submeshes = source->ranges;
  for (const model::ImageTexture& texture : source->textures) {
    mesh->textures.push_back(textures.Find(source, texture.image));
  }
  for (drawing::SurfaceRange& range : mesh->submeshes) {
    const auto index = static_cast<std::size_t>(range.textureIndex);
    if (range.textureIndex >= 0 && index < mesh->textures.size() && mesh->textures[index]->has_transparency) {
      // Sends the range down the sorted, blended path in DrawSurfaces, whatever kind the source
      // gave it.
      range.kind = drawing::SurfaceKind::Translucent;
    }
  }
  const drawing::MeshResource* before = earlier != nullptr ? earlier->source.get() : nullptr;
  // Vertices and indices must both be unchanged, since they are reused as a pair.
  if (before != nullptr && !source->vertices.empty() && SameBuffer(source->vertices, before->vertices) &&
      SameBuffer(source->indices, before->indices)) {
    mesh->vertex_buffer = earlier->vertex_buffer;
    mesh->index_buffer = earlier->index_buffer;
    // The two handles above do not keep the buffers alive. Sharing these owners does, so the
    // buffers survive the earlier mesh.
    mesh->surface_buffers = earlier->surface_buffers;
  } else if (!source->vertices.empty()) {
    mesh->vertex_buffer = gpu::MakeFilledBuffer(
        gpu::BufferType::Vertex, source->vertices.size() * sizeof(drawing::RenderVertex),
        [&](std::span<std::byte> bytes) { WriteSurfaceVertices(source->vertices, bytes); }, "model-surface-vertices");
    mesh->index_buffer = gpu::MakeBuffer({.type = gpu::BufferType::Index,
                                          .data = std::as_bytes(std::span<const std::uint32_t>(source->indices)),
                                          .label = "model-surface-indices"});
    // Ownership is taken before the checks below, so on failure the buffers already made are
    // released together with the mesh.
    mesh->surface_buffers = {Own(mesh->vertex_buffer), Own(mesh->index_buffer)};
  }
  // A mesh without vertices is not a failure, and neither is a missing index buffer when there are
  // no indices.
  const bool surfacesMissing = !source->vertices.empty() &&
                               (!gpu::IsValid(mesh->vertex_buffer) ||
                                (!source->indices.empty() && !gpu::IsValid(mesh->index_buffer)));
  const bool edgesMissing = !UploadLines(source->edgeVertices, before ? &before->edgeVertices : nullptr,
                                         before ? &earlier->edges : nullptr, mesh->edges);
  const bool hiddenMissing = !UploadLines(source->softEdgeVertices, before ? &before->softEdgeVertices : nullptr,
                                          before ? &earlier->hidden_edges : nullptr, mesh->hidden_edges);
  // One failed part rejects the whole mesh, so the caller does not receive one with faces but no
  // edges.
  if (surfacesMissing || edgesMissing || hiddenMissing) {
    return std::unexpected(
        document::DocumentError{document::DocumentErrorCode::kUnavailable, "failed to upload a model mesh"});
  }
  mesh->edge_count = mesh->edges.count;
  mesh->hidden_edge_count = mesh->hidden_edges.count;
  return mesh;
}

}  // namespace render::detail
