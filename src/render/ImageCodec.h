// Encoded images in and out: probing, decoding PNG, JPEG and uncompressed BMP within fixed limits, shrinking,
// and PNG encoding. Pure, reentrant functions.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/ImageBitmap.h"

namespace image {

/// Why DecodeImage refused its input. The numbers are stable.
enum class DecodeError : std::uint32_t {
  Unrecognised = 0,  ///< 0 or more than kMaxEncodedBytes bytes, or no PNG, JPEG or uncompressed 24- or 32-bit BMP header
  TooLarge = 1,      ///< a readable header whose width or height is above kMaxImageSide
  DecodeFailed = 2,  ///< the header was accepted but the pixels could not be decoded
};

}  // namespace image

namespace drawing {

/// Most bytes an encoded image may have.
inline constexpr std::uint64_t kMaxEncodedBytes = 0x7FFFFFFF;
/// Most pixels of a decoded image along either side (8192 · 8192 · 4 bytes is 256 MiB).
inline constexpr std::uint32_t kMaxImageSide = 8192;

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

/// Some alpha byte of a complete pixel is not 255; bytes of a trailing partial pixel are
/// not looked at.
[[nodiscard]] bool HasTransparency(const ImageBitmap& bitmap);

/// The size a PNG, JPEG or BMP header gives, without decoding pixels; empty for an empty or too
/// large span or a header that does not read.
[[nodiscard]] std::optional<ImageSize> ProbeImageSize(std::span<const std::uint8_t> bytes);

/// A PNG, JPEG or BMP as RGBA8 (BMP rows bottom-up or top-down; a 32-bit BMP whose fourth
/// bytes are all zero is opaque; grey, grey-alpha, palette and RGB sources expanded, 16-bit
/// samples cut to their high byte, no gamma applied). The size is checked from the header
/// before any pixel memory is taken. Running out of memory while copying the result raises
/// std::bad_alloc.
[[nodiscard]] std::expected<ImageBitmap, image::DecodeError> DecodeImage(
    std::span<const std::uint8_t> bytes);

/// `source` must be well formed (checked when it is shrunk). A copy of it when both sides are at most `maxSide`; otherwise the
/// image scaled to fit, aspect kept (each side at least 1), by a box filter that samples at
/// most about 8 source rows and columns per destination pixel.
[[nodiscard]] ImageBitmap DownscaleToFit(const ImageBitmap& source, int maxSide);

/// 8-bit RGBA PNG (zlib level 8, adaptive row filters). Fails with "the image has no
/// pixels, or not as many as its size needs" or "could not encode the image as PNG".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> EncodePng(
    const ImageBitmap& bitmap);

}  // namespace drawing
