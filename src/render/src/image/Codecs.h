// The PNG, JPEG and BMP readers and the PNG writer behind the image codec functions.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/ImageBitmap.h"
#include "render/ImageCodec.h"

namespace drawing::detail {

enum class ImageFormat { Png, Jpeg, Bmp };

/// The format the signature at the start of `bytes` names.
[[nodiscard]] std::optional<ImageFormat> DetectFormat(std::span<const std::uint8_t> bytes);

/// Both sides at most kMaxImageSide.
[[nodiscard]] inline bool IsWithinSizeLimits(const ImageSize& size) {
  return size.width <= kMaxImageSide && size.height <= kMaxImageSide;
}

// PngCodec.cpp
[[nodiscard]] std::optional<ImageSize> ReadPngSize(std::span<const std::uint8_t> bytes);
/// Unrecognised when the header does not read, TooLarge past the limits, DecodeFailed after.
[[nodiscard]] std::expected<ImageBitmap, image::DecodeError> DecodePng(
    std::span<const std::uint8_t> bytes);
/// `bitmap` is well formed and its width at most 0x1FFFFFFF; the error says nothing more
/// than that libpng failed.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> WritePng(const ImageBitmap& bitmap);

// JpegCodec.cpp
[[nodiscard]] std::optional<ImageSize> ReadJpegSize(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::expected<ImageBitmap, image::DecodeError> DecodeJpeg(
    std::span<const std::uint8_t> bytes);

// BmpCodec.cpp: uncompressed 24- and 32-bit bitmaps; other kinds do not read.
[[nodiscard]] std::optional<ImageSize> ReadBmpSize(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::expected<ImageBitmap, image::DecodeError> DecodeBmp(std::span<const std::uint8_t> bytes);

}  // namespace drawing::detail
