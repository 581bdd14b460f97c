// The drag bookkeeping that the Orbit and Pan tools share.
#pragma once

#include <cstdint>

namespace tools::detail {

inline constexpr std::uint32_t kLeftButton = 0;
inline constexpr std::uint32_t kMiddleButton = 1;

/// A release of the button that began the drag ends it and is handled; any other release
/// leaves the drag running and is not handled.
inline bool EndNavigationDrag(bool& dragging, std::uint32_t dragButton, std::uint32_t released) {
  if (!dragging || dragButton != released) return false;
  dragging = false;
  return true;
}

}  // namespace tools::detail
