// The viewport environment: which backdrop the renderer draws, and the studio colour.
#pragma once

#include <cstdint>

namespace drawing {

enum class Backdrop : std::uint32_t { Studio = 0, Sky = 1, Plain = 2 };

struct StudioColor {
  std::uint8_t red = 0xC9;
  std::uint8_t green = 0xCC;
  std::uint8_t blue = 0xCF;

  friend bool operator==(const StudioColor&, const StudioColor&) = default;
};

struct Environment {
  Backdrop backdrop = Backdrop::Sky;
  StudioColor studio_color;

  friend bool operator==(const Environment&, const Environment&) = default;
};
static_assert(sizeof(Environment) == 8);

}  // namespace drawing
