// Uncompressed Windows bitmaps: 24-bit and 32-bit rows, bottom-up or top-down.
#include <cstring>

#include "render/src/image/Codecs.h"

namespace drawing::detail {
namespace {

constexpr std::uint64_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

/// What the headers say, for the kinds we decode.
struct BmpLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool topDown = false;
  std::uint32_t bytesPerPixel = 3;
  std::uint64_t pixelOffset = 0;
  std::uint64_t stride = 0;
};

/// The layout of an uncompressed 24- or 32-bit bitmap (32-bit bit fields only in the usual
/// BGRA order); empty for any other kind or a header cut short.
std::optional<BmpLayout> ReadLayout(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFileHeaderBytes + kInfoHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const std::uint32_t infoSize = U32(bytes, 14);
  if (infoSize < kInfoHeaderBytes || kFileHeaderBytes + infoSize > bytes.size()) return std::nullopt;
  const auto width = static_cast<std::int32_t>(U32(bytes, 18));
  const auto height = static_cast<std::int32_t>(U32(bytes, 22));
  const std::uint16_t planes = U16(bytes, 26);
  const std::uint16_t bits = U16(bytes, 28);
  const std::uint32_t compression = U32(bytes, 30);
  if (planes != 1 || (bits != 24 && bits != 32)) return std::nullopt;
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  if (compression == kBitFields) {
    // The masks follow a 40-byte header, or lie inside a longer one.
    if (bits != 32 || kFileHeaderBytes + kInfoHeaderBytes + 12 > bytes.size()) return std::nullopt;
    const std::size_t masks = kFileHeaderBytes + kInfoHeaderBytes;
    if (U32(bytes, masks) != 0x00FF0000u || U32(bytes, masks + 4) != 0x0000FF00u ||
        U32(bytes, masks + 8) != 0x000000FFu) {
      return std::nullopt;
    }
  } else if (compression != kRgb) {
    return std::nullopt;
  }
  BmpLayout layout;
  layout.width = static_cast<std::uint32_t>(width);
  layout.topDown = height < 0;
  layout.height = static_cast<std::uint32_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
  layout.bytesPerPixel = bits / 8u;
  layout.pixelOffset = U32(bytes, 10);
  layout.stride = (static_cast<std::uint64_t>(layout.width) * bits + 31) / 32 * 4;
  return layout;
}

}  // namespace

std::optional<ImageSize> ReadBmpSize(std::span<const std::uint8_t> bytes) {
  const std::optional<BmpLayout> layout = ReadLayout(bytes);
  if (!layout) return std::nullopt;
  return ImageSize{layout->width, layout->height};
}

std::expected<ImageBitmap, image::DecodeError> DecodeBmp(std::span<const std::uint8_t> bytes) {
  const std::optional<BmpLayout> layout = ReadLayout(bytes);
  if (!layout) return std::unexpected(image::DecodeError::Unrecognised);
  if (!IsWithinSizeLimits({layout->width, layout->height})) return std::unexpected(image::DecodeError::TooLarge);
  // Every row must be there before any pixel memory is taken.
  const std::uint64_t needed = layout->stride * layout->height;
  if (layout->pixelOffset < kFileHeaderBytes + kInfoHeaderBytes || layout->pixelOffset > bytes.size() ||
      bytes.size() - layout->pixelOffset < needed) {
    return std::unexpected(image::DecodeError::DecodeFailed);
  }
  ImageBitmap bitmap;
  bitmap.width = layout->width;
  bitmap.height = layout->height;
  bitmap.pixels.resize(static_cast<std::size_t>(layout->width) * layout->height * 4);
  bool anyAlpha = false;
  for (std::uint32_t y = 0; y < layout->height; ++y) {
    const std::uint32_t sourceRow = layout->topDown ? y : layout->height - 1 - y;
    const std::uint8_t* in = bytes.data() + layout->pixelOffset + sourceRow * layout->stride;
    std::uint8_t* out = bitmap.pixels.data() + static_cast<std::size_t>(y) * layout->width * 4;
    for (std::uint32_t x = 0; x < layout->width; ++x, in += layout->bytesPerPixel, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = layout->bytesPerPixel == 4 ? in[3] : 0xFF;
      anyAlpha = anyAlpha || out[3] != 0;
    }
  }
  // Many writers leave the fourth byte of 32-bit pixels zero: such an image is opaque.
  if (layout->bytesPerPixel == 4 && !anyAlpha) {
    for (std::size_t i = 3; i < bitmap.pixels.size(); i += 4) bitmap.pixels[i] = 0xFF;
  }
  return bitmap;
}

}  // namespace drawing::detail
