// An RGBA8 image: rows from the top, four bytes a pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace drawing {

struct ImageBitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  ///< width · height · 4 bytes when well formed

  /// At least one pixel each way, and pixels present.
  [[nodiscard]] bool IsUsable() const { return width >= 1 && height >= 1 && !pixels.empty(); }
  /// Usable and holding exactly width · height · 4 bytes.
  [[nodiscard]] bool IsWellFormed() const {
    return IsUsable() &&
           pixels.size() == static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  }

  friend bool operator==(const ImageBitmap&, const ImageBitmap&) = default;
};

}  // namespace drawing
