// Image outputs: export options, size and path rules, and a frame adapted to an image size.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "render/FrameSnapshot.h"

enum class ImageFormat : std::uint32_t { Png = 0, Jpeg = 1 };

namespace application {

/// Options of Export Image and of any capture with a size of its own.
struct ImageExportOptions {
  std::int32_t width = 0;  ///< pixels
  std::int32_t height = 0;
  bool include_guides = false;
  bool transparent_background = false;
  ImageFormat format = ImageFormat::Png;
  std::int32_t quality = 90;  ///< JPEG quality

  friend bool operator==(const ImageExportOptions&, const ImageExportOptions&) = default;
};

}  // namespace application

/// A transparent background is kept only in PNG files.
[[nodiscard]] bool UsesTransparentBackground(const application::ImageExportOptions& options);
/// Both sides within 1..8192 pixels.
[[nodiscard]] bool IsValidImageSize(std::int32_t width, std::int32_t height);
/// ".jpg" for JPEG, ".png" otherwise.
[[nodiscard]] const char* DefaultImageExtension(ImageFormat format);
/// The format the extension names (case ignored): ".png", ".jpg" or ".jpeg"; none otherwise.
[[nodiscard]] std::optional<ImageFormat> ImageFormatFromPath(const std::filesystem::path& path);

struct ImageOutput {
  std::filesystem::path path;
  ImageFormat format = ImageFormat::Png;
};
/// `path` with `format`'s extension added when it has none, and the format its extension
/// names; "Image output must use the .png, .jpg or .jpeg extension." for any other.
[[nodiscard]] std::expected<ImageOutput, std::string> ResolveImageOutputPath(const std::filesystem::path& path,
                                                                             ImageFormat format);

/// `frame` drawn at the options' size: the logical width kept (pixel scale = width over the
/// view width, at least 0.01), no transient marks, guides only when included, no reference
/// axes, the sky left out for a transparent PNG.
[[nodiscard]] drawing::FrameSnapshot MakeSnapshotFrame(drawing::FrameSnapshot frame,
                                                       const application::ImageExportOptions& options);
