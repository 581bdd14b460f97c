// Reading one area of the screen straight from the X server: fast enough to sample a blink
// many times a period, and it never wakes the application.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace app_testing {

/// The pixels (0xRRGGBB, row by row) of the root window's area from (x0, y0) to (x1, y1),
/// clipped to the screen; none without a display or for an empty area.
std::optional<std::vector<std::uint32_t>> ReadScreenArea(int x0, int y0, int x1, int y1);

}  // namespace app_testing
