// The window icon: seven square RGBA images, drawn at build time.
#pragma once

#include <cstdint>
#include <span>

/// One icon image: 8-bit RGBA, rows top first, not premultiplied.
struct WindowIconImage {
  int width;
  int height;
  std::span<const std::uint8_t> pixels;
};

/// The icon at 16, 24, 32, 48, 64, 128 and 256 pixels square, smallest first.
[[nodiscard]] std::span<const WindowIconImage> WindowIconImages();
