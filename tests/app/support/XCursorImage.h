// The pointer picture the X server shows, as another program reads it, kept apart from the
// tests: Xlib's macros clash with them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace app_testing {

/// The current pointer of the display: size, hot spot and ARGB pixels (alpha-premultiplied,
/// rows top first), with the server's serial of the cursor.
struct XCursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::uint64_t serial = 0;
  std::vector<std::uint32_t> argb;
};

/// The pointer shown on the current display now (XFixes); none without a display or the
/// extension.
std::optional<XCursorImage> ReadXCursorImage();

}  // namespace app_testing
