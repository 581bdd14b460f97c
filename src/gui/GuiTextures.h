// GUI textures: the uploader interface that turns RGBA images into textures ImGui draws
// (on OpenGL, and in memory for tests), and the cache that keeps one texture per shared
// image while it is drawn.
#pragma once

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/ImageBitmap.h"

namespace gui {

/// A texture as ImGui's draw commands name it.
using TextureHandle = std::uint64_t;
[[nodiscard]] inline ImTextureID ToImTextureId(TextureHandle handle) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(handle));
}

/// Makes and releases textures. Upload refuses (no handle) an image that is not well formed
/// (width × height × 4 bytes, counted in 64 bits, at least one pixel each way).
class TextureUploader {
 public:
  virtual ~TextureUploader() = default;
  [[nodiscard]] virtual std::optional<TextureHandle> Upload(const drawing::ImageBitmap& image) = 0;
  /// Releases a texture made by Upload; an unknown handle is ignored.
  virtual void Destroy(TextureHandle handle) = 0;
};

/// OpenGL textures (linear filtering, clamped to the edge; the handle is the GL name) on the
/// GPU layer's context. Destroyed textures stay alive until ReleaseQueued, after the frame
/// that may still draw them has been rendered.
class GlTextureUploader final : public TextureUploader {
 public:
  GlTextureUploader() = default;
  GlTextureUploader(const GlTextureUploader&) = delete;
  GlTextureUploader& operator=(const GlTextureUploader&) = delete;
  ~GlTextureUploader() override;

  /// No texture before the GPU layer is set up, or past its largest image side.
  [[nodiscard]] std::optional<TextureHandle> Upload(const drawing::ImageBitmap& image) override;
  void Destroy(TextureHandle handle) override;
  /// Deletes the textures destroyed since the last call.
  void ReleaseQueued();
  /// Destroys and deletes every texture.
  void DestroyAll();
  [[nodiscard]] std::size_t NumLive() const { return live_.size(); }

 private:
  std::unordered_set<std::uint32_t> live_;
  std::vector<std::uint32_t> queue_;
};

/// Textures kept in memory, for tests and benchmarks: counts what it is asked to do.
class MemoryTextureUploader final : public TextureUploader {
 public:
  [[nodiscard]] std::optional<TextureHandle> Upload(const drawing::ImageBitmap& image) override;
  void Destroy(TextureHandle handle) override;

  std::size_t uploads = 0;    ///< textures made
  std::size_t refused = 0;    ///< uploads refused
  std::size_t destroyed = 0;  ///< known handles destroyed
  bool fail = false;          ///< refuse every upload
  [[nodiscard]] std::size_t NumLive() const { return live_.size(); }
  [[nodiscard]] const drawing::ImageBitmap* Find(TextureHandle handle) const;

 private:
  std::unordered_map<TextureHandle, drawing::ImageBitmap> live_;
  TextureHandle next_ = 1;
};

/// An image the viewport shows: quads of four screen points and four texture coordinates.
struct ViewportImageQuad {
  std::array<ImVec2, 4> points;
  std::array<ImVec2, 4> uv;
};
struct ViewportImage {
  std::shared_ptr<const drawing::ImageBitmap> image;
  std::vector<ViewportImageQuad> quads;
  float opacity = 1.0f;
};

/// One texture per shared image while it is drawn: made on the first Get, released at the
/// first EvictUnused after a frame in which it was not asked for.
class GuiTextureCache {
 public:
  explicit GuiTextureCache(TextureUploader* uploader) : uploader_(uploader) {}
  GuiTextureCache(const GuiTextureCache&) = delete;
  GuiTextureCache& operator=(const GuiTextureCache&) = delete;
  ~GuiTextureCache() { Clear(); }

  /// The texture of `image` for this frame; none for no image, an empty or malformed one, or
  /// a failed upload. A new image at a freed image's address gets a new texture.
  [[nodiscard]] std::optional<TextureHandle> Get(const std::shared_ptr<const drawing::ImageBitmap>& image);
  /// Releases the textures not asked for since the previous call.
  void EvictUnused();
  void Clear();
  /// Draws each image's quads, white at alpha opacity × 255 (clamped to 0..255).
  void DrawImages(std::span<const ViewportImage> images, ImDrawList& drawList);
  [[nodiscard]] std::size_t NumEntries() const { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<const drawing::ImageBitmap> image;
    TextureHandle handle = 0;
    bool used = false;
  };
  TextureUploader* uploader_;
  std::unordered_map<const drawing::ImageBitmap*, Entry> entries_;
};

}  // namespace gui
