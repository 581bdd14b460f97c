// What the navigation tools share: the drag bookkeeping and their handled-only results.
#pragma once

#include <cstdint>

#include "tools/Tool.h"

namespace tools::detail {

/// A result carrying only the handled flag.
inline ToolResult Handled(bool handled) {
  ToolResult result;
  result.handled = handled;
  return result;
}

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
