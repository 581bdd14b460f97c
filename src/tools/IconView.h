// The form in which a tool's descriptor carries a picture: borrowed RGBA pixels, their size
// and, for a pointer, its hot spot.
#pragma once

#include <cstdint>

namespace tools {

/// All zero when there is no picture. Rows top to bottom, four bytes a pixel.
struct IconView {
  const std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t hotSpotX = 0;
  std::int32_t hotSpotY = 0;
};

}  // namespace tools
