// Small previews of material images: decoded off the GUI thread, at most 256 pixels on their
// longer side, uploaded once as GUI textures and kept per material while its image stays the
// same; and the square swatch that shows one.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "gui/BackgroundTask.h"
#include "gui/GuiTextures.h"
#include "model/Entity.h"
#include "model/ImageTexture.h"
#include "model/Model.h"
#include "render/ImageCodec.h"

namespace gui {

/// Longest side of a preview image.
inline constexpr int kPreviewSide = 256;

/// A decoded image: its full size, and a copy scaled to at most kPreviewSide.
struct DecodedPreview {
  std::int32_t sourceWidth = 0;
  std::int32_t sourceHeight = 0;
  drawing::ImageBitmap image;
};

/// What callers show: the sizes, and the texture when an uploader made one.
struct ImagePreview {
  std::int32_t sourceWidth = 0;
  std::int32_t sourceHeight = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::optional<TextureHandle> texture;
};

using PreviewOutcome = std::expected<DecodedPreview, image::DecodeError>;

/// Decodes and scales down; running out of memory is DecodeError 1, as an oversized image.
[[nodiscard]] PreviewOutcome DecodePreview(std::span<const std::uint8_t> bytes);

/// The preview of each material of the open model, by entity id.
class ImagePreviews {
 public:
  /// Decodes in flight at once per cache.
  static constexpr std::uint64_t kMaxDecodes = 2;

  explicit ImagePreviews(TextureUploader* uploader) : uploader_(uploader) {}
  ~ImagePreviews();
  ImagePreviews(const ImagePreviews&) = delete;
  ImagePreviews& operator=(const ImagePreviews&) = delete;

  /// The ready preview, or null; starts a decode when one is due. Valid until the next Sync
  /// that prunes or Clear.
  [[nodiscard]] const ImagePreview* GetMaterialPreview(const model::Material& material);
  /// Once a frame while the panel is open: another model clears everything; a new revision
  /// drops the entries of materials that are gone.
  void Sync(const model::Model& model);
  void Clear();
  [[nodiscard]] ImagePreview MakePreview(const DecodedPreview& decoded);
  void ReleasePreview(ImagePreview& preview);

  [[nodiscard]] std::uint64_t DecodesInFlight() const { return inFlight_; }
  [[nodiscard]] std::size_t EntryCount() const { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const model::ImageTexture> image;
    std::optional<BackgroundTask<PreviewOutcome>> task;
    bool decoded = false;
    std::optional<ImagePreview> preview;
  };
  void DropTask(Entry& entry);
  void ReleaseEntry(Entry& entry);

  TextureUploader* uploader_;
  std::uint64_t modelId_ = 0;
  std::optional<std::uint64_t> revision_;
  std::uint64_t inFlight_ = 0;
  std::unordered_map<std::uint64_t, Entry> entries_;
};

/// A square swatch: the frame colour, the preview centred and tinted when it has a texture,
/// and an outline.
void DrawImagePreview(ImDrawList* drawList, const ImagePreview* preview, ImVec2 position, float size,
                      const std::array<float, 4>& tint);

}  // namespace gui
