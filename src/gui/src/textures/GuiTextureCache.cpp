// The per-image texture cache and the viewport images drawn through it.
#include <algorithm>

#include "gui/GuiTextures.h"

namespace gui {

// Maps image objects to uploaded textures, so that an image is uploaded once and reused while it
// stays in use. Entries are keyed by address but hold only a weak reference, so the cache does not
// keep an image alive. Get marks an entry as used, DrawImages fetches its textures through Get,
// and EvictUnused drops what was not fetched since its previous call. The memory uploader stands
// behind the same handles with plain copies and counters.
std::optional<TextureHandle> GuiTextureCache::Get(const std::shared_ptr<const drawing::ImageBitmap>& image) {
  if (!image || image->width < 1 || image->height < 1) return std::nullopt;
  const auto found = entries_.find(image.get());
  if (found != entries_.end()) {
    // The address may now belong to another image: only a live reference to this very
    // object reuses the texture.
    if (found->second.image.lock() == image) {
      found->second.used = true;
      return found->second.handle;
    }
    // The handle is stored only in this entry, so the texture has to be destroyed before the entry
    // goes.
    if (uploader_ != nullptr) uploader_->Destroy(found->second.handle);
    entries_.erase(found);
  }
  if (uploader_ == nullptr) return std::nullopt;
  const std::optional<TextureHandle> handle = uploader_->Upload(*image);
  if (!handle) return std::nullopt;
  entries_.emplace(image.get(), Entry{image, *handle, true});
  return handle;
}

// An entry survives one call after its last Get: that call clears the mark, and the next one
// destroys the texture unless Get has set the mark again.
void GuiTextureCache::EvictUnused() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.used) {
      if (uploader_ != nullptr) uploader_->Destroy(it->second.handle);
      it = entries_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

void GuiTextureCache::Clear() {
  if (uploader_ != nullptr) {
    for (const auto& [address, entry] : entries_) uploader_->Destroy(entry.handle);
  }
  entries_.clear();
}

void GuiTextureCache::DrawImages(std::span<const ViewportImage> images, ImDrawList& drawList) {
  for (const ViewportImage& image : images) {
    const std::optional<TextureHandle> handle = Get(image.image);
    // An image without a texture is skipped and the rest are still drawn.
    if (!handle) continue;
    const float alpha = std::clamp(image.opacity, 0.0f, 1.0f) * 255.0f;
    // The cast truncates: opacity 0.5 gives 127.5 and so alpha 127.
    const ImU32 color = IM_COL32(255, 255, 255, static_cast<int>(alpha));
    for (const ViewportImageQuad& quad : image.quads) {
      drawList.AddImageQuad(ToImTextureId(*handle), quad.points[0], quad.points[1], quad.points[2], quad.points[3],
                            quad.uv[0], quad.uv[1], quad.uv[2], quad.uv[3], color);
    }
  }
}

std::optional<TextureHandle> MemoryTextureUploader::Upload(const drawing::ImageBitmap& image) {
  if (fail || !image.IsWellFormed()) {
    ++refused;
    return std::nullopt;
  }
  const TextureHandle handle = next_++;
  live_.emplace(handle, image);
  ++uploads;
  return handle;
}

void MemoryTextureUploader::Destroy(TextureHandle handle) {
  // Destroying an unknown or already destroyed handle changes nothing, so `destroyed` counts real
  // removals.
  if (live_.erase(handle) != 0) ++destroyed;
}

const drawing::ImageBitmap* MemoryTextureUploader::Find(TextureHandle handle) const {
  const auto found = live_.find(handle);
  return found == live_.end() ? nullptr : &found->second;
}

}  // namespace gui
