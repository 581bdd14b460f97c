/*
 * Decodes material textures in background tasks, shrinks them and hands out uploaded previews. A
 * caller asks for the same material repeatedly: one call starts the task, and a later one collects
 * the result and uploads it. Sync drops entries whose material has left the model. inFlight_
 * counts the entries that hold a task, so a task must end through DropTask to keep that count
 * right.
 */
#include "gui/ImagePreviews.h"

#include <algorithm>
#include <new>

#include "gui/Theme.h"

namespace gui {

// Works on the bytes alone and touches no ImagePreviews state, so it can run inside a task.
// Running out of memory is reported as TooLarge instead of escaping as an exception.
PreviewOutcome DecodePreview(std::span<const std::uint8_t> bytes) {
  try {
    auto decoded = drawing::DecodeImage(bytes);
    if (!decoded) return std::unexpected(decoded.error());
    DecodedPreview preview;
    preview.sourceWidth = static_cast<std::int32_t>(decoded->width);
    preview.sourceHeight = static_cast<std::int32_t>(decoded->height);
    preview.image = drawing::DownscaleToFit(*decoded, kPreviewSide);
    return preview;
  } catch (const std::bad_alloc&) {
    return std::unexpected(image::DecodeError::TooLarge);
  }
}

ImagePreviews::~ImagePreviews() { Clear(); }

void ImagePreviews::DropTask(Entry& entry) {
  if (!entry.task) return;
  entry.task.reset();
  --inFlight_;
}

void ImagePreviews::ReleaseEntry(Entry& entry) {
  DropTask(entry);
  if (entry.preview) ReleasePreview(*entry.preview);
  entry.preview.reset();
}

// Returns null while there is nothing to show. The pointer leads into the entry, so it must not be
// kept past a later call that replaces, syncs away or clears that entry.
const ImagePreview* ImagePreviews::GetMaterialPreview(const model::Material& material) {
  Entry& entry = entries_[material.Id().GetValue()];
  std::shared_ptr<const model::ImageTexture> texture = material.IsValid() ? material.Texture() : nullptr;
  // Compares texture pointers, not pixels. Clearing decoded lets the new image be tried, even if
  // the previous one failed.
  if (texture != entry.image) {
    DropTask(entry);
    entry.decoded = false;
    entry.image = std::move(texture);
    // A new image keeps the old preview on show until its own is ready.
    if (!entry.image && entry.preview) {
      ReleasePreview(*entry.preview);
      entry.preview.reset();
    }
  }
  if (entry.task) {
    if (std::optional<PreviewOutcome> outcome = entry.task->TakeResult()) {
      DropTask(entry);
      entry.decoded = true;
      if (entry.preview) ReleasePreview(*entry.preview);
      entry.preview.reset();
      if (*outcome) entry.preview = MakePreview(**outcome);
    }
  }
  // Materials over the kMaxDecodes limit wait for a later call. A failed decode leaves decoded
  // set, so the same image is not tried again.
  if (!entry.task && entry.image && !entry.decoded && inFlight_ < kMaxDecodes) {
    try {
      // The lambda shares ownership of the texture, so its bytes outlive a change of material
      // during decoding.
      entry.task.emplace([image = entry.image] { return DecodePreview(image->image); });
      ++inFlight_;
    } catch (const std::exception&) {
      entry.decoded = true;  // no thread: shown without a preview
    }
  }
  return entry.preview ? &*entry.preview : nullptr;
}

void ImagePreviews::Sync(const model::Model& model) {
  if (model.GetId() != modelId_) {
    Clear();
    modelId_ = model.GetId();
    revision_.reset();
  }
  if (revision_ && *revision_ == model.GetRevision()) return;
  revision_ = model.GetRevision();
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (model.FindMaterial(model::EntityId(it->first))) {
      ++it;
      continue;
    }
    // Must precede the erase, which alone would neither lower inFlight_ nor pass the texture to
    // Destroy.
    ReleaseEntry(it->second);
    it = entries_.erase(it);
  }
}

void ImagePreviews::Clear() {
  for (auto& [id, entry] : entries_) ReleaseEntry(entry);
  entries_.clear();
}

ImagePreview ImagePreviews::MakePreview(const DecodedPreview& decoded) {
  ImagePreview preview{decoded.sourceWidth, decoded.sourceHeight, static_cast<std::int32_t>(decoded.image.width),
                       static_cast<std::int32_t>(decoded.image.height), std::nullopt};
  if (uploader_ != nullptr) preview.texture = uploader_->Upload(decoded.image);
  return preview;
}

void ImagePreviews::ReleasePreview(ImagePreview& preview) {
  if (preview.texture && uploader_ != nullptr) uploader_->Destroy(*preview.texture);
  preview.texture.reset();
}

void DrawImagePreview(ImDrawList* drawList, const ImagePreview* preview, ImVec2 position, float size,
                      const std::array<float, 4>& tint) {
  const ImVec2 end{position.x + size, position.y + size};
  drawList->AddRectFilled(position, end, ThemeColorU32(3));
  if (preview != nullptr && preview->texture && preview->width > 0 && preview->height > 0) {
    // Fits the longer side and centres the other: a 64 by 32 preview in a size of 32 gets scale
    // 0.5, is drawn 32 by 16 and starts 8 down.
    const float scale = size / static_cast<float>(std::max(preview->width, preview->height));
    const float w = static_cast<float>(preview->width) * scale;
    const float h = static_cast<float>(preview->height) * scale;
    const ImVec2 min{position.x + (size - w) / 2, position.y + (size - h) / 2};
    drawList->AddImage(ToImTextureId(*preview->texture), min, {min.x + w, min.y + h}, {0, 0}, {1, 1},
                       ImGui::ColorConvertFloat4ToU32({tint[0], tint[1], tint[2], tint[3]}));
  }
  drawList->AddRect(position, end, ThemeColorU32(7), 0.0f, 0, 1.0f);
}

}  // namespace gui
