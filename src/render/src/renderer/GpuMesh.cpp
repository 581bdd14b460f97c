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
  if (gpu::IsValid()) {
    if (view.id) gpu::Destroy(view);
    if (image.id) gpu::Destroy(image);
  }
}

GpuMesh::~GpuMesh() {
  if (gpu::IsValid()) {
    for (gpu::Buffer buffer : {vertex_buffer, index_buffer, edge_buffer, hidden_edge_buffer}) {
      if (buffer.id) gpu::Destroy(buffer);
    }
  }
  textures.clear();
}

std::shared_ptr<GpuTexture> CreateGpuTexture(std::span<const std::uint8_t> bytes) {
  auto texture = std::make_shared<GpuTexture>();
  auto decoded = drawing::DecodeImage(bytes);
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
  const std::size_t count = std::min(vertices.size(), out.size() / sizeof(drawing::RenderVertex));
  std::byte* const first = out.data();
  model::ParallelRanges(count, [&](std::uint64_t begin, std::uint64_t end) {
    constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (std::uint64_t i = begin; i < end; ++i) {
      drawing::RenderVertex v = vertices[i];
      if ((v.appearance_mask & 1u) == 0) std::memcpy(v.color, kWhite, sizeof kWhite);
      std::memcpy(first + i * sizeof v, &v, sizeof v);
    }
  });
}

void UploadEdgeEnds(std::span<const drawing::EdgeEnd> ends, gpu::Buffer& buffer, std::uint32_t& count) {
  const std::size_t segments = ends.size() / 2;
  if (segments == 0) return;
  buffer = gpu::MakeBuffer({.type = gpu::BufferType::Vertex,
                            .usage = gpu::BufferUsage::Immutable,
                            .data = std::as_bytes(ends.first(2 * segments)),
                            .label = "model-edge-ends"});
  count = static_cast<std::uint32_t>(segments);
}

std::shared_ptr<const GpuTexture> GpuTextureCache::Find(std::shared_ptr<const void> owner,
                                                        std::span<const std::uint8_t> bytes) {
  const std::size_t hash =
      std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  auto [first, last] = entries_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    Entry& entry = it->second;
    if (entry.bytes.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), entry.bytes.begin())) {
      entry.used = true;
      return entry.texture;
    }
  }
  std::shared_ptr<const GpuTexture> texture = CreateGpuTexture(bytes);
  entries_.emplace(hash, Entry{std::move(owner), bytes, texture, true});
  return texture;
}

void GpuTextureCache::DropUnused() {
  std::erase_if(entries_, [](const auto& item) { return !item.second.used; });
  for (auto& [hash, entry] : entries_) entry.used = false;
}

std::expected<std::shared_ptr<const GpuMesh>, document::DocumentError> CreateGpuMesh(
    const std::shared_ptr<const drawing::MeshResource>& source, GpuTextureCache& textures) {
  auto mesh = std::make_shared<GpuMesh>();
  mesh->source = source;
  mesh->submeshes = source->ranges;
  for (const model::ImageTexture& texture : source->textures) {
    mesh->textures.push_back(textures.Find(source, texture.image));
  }
  for (drawing::SurfaceRange& range : mesh->submeshes) {
    const auto index = static_cast<std::size_t>(range.textureIndex);
    if (range.textureIndex >= 0 && index < mesh->textures.size() && mesh->textures[index]->has_transparency) {
      range.kind = drawing::SurfaceKind::Translucent;
    }
  }
  if (!source->vertices.empty()) {
    mesh->vertex_buffer = gpu::MakeFilledBuffer(
        gpu::BufferType::Vertex, source->vertices.size() * sizeof(drawing::RenderVertex),
        [&](std::span<std::byte> bytes) { WriteSurfaceVertices(source->vertices, bytes); }, "model-surface-vertices");
    mesh->index_buffer = gpu::MakeBuffer({.type = gpu::BufferType::Index,
                                          .data = std::as_bytes(std::span(source->indices)),
                                          .label = "model-surface-indices"});
  }
  UploadEdgeEnds(source->edgeVertices, mesh->edge_buffer, mesh->edge_count);
  UploadEdgeEnds(source->softEdgeVertices, mesh->hidden_edge_buffer, mesh->hidden_edge_count);
  const bool surfacesMissing = !source->vertices.empty() &&
                               (!gpu::IsValid(mesh->vertex_buffer) ||
                                (!source->indices.empty() && !gpu::IsValid(mesh->index_buffer)));
  const bool edgesMissing = mesh->edge_count > 0 && !gpu::IsValid(mesh->edge_buffer);
  const bool hiddenMissing = mesh->hidden_edge_count > 0 && !gpu::IsValid(mesh->hidden_edge_buffer);
  if (surfacesMissing || edgesMissing || hiddenMissing) {
    return std::unexpected(
        document::DocumentError{document::DocumentErrorCode::kUnavailable, "failed to upload a model mesh"});
  }
  return mesh;
}

}  // namespace render::detail
