// Reading the shown pointer through the XFixes extension.
#include "app/support/XCursorImage.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace app_testing {

// Each call opens its own connection to the default display and closes it before returning; a
// missing extension or a failed fetch leaves the result empty.
std::optional<XCursorImage> ReadXCursorImage() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  std::optional<XCursorImage> result;
  int eventBase = 0;
  int errorBase = 0;
  if (XFixesQueryExtension(display, &eventBase, &errorBase)) {
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
      XCursorImage cursor;
      cursor.width = image->width;
      cursor.height = image->height;
      cursor.hotX = image->xhot;
      cursor.hotY = image->yhot;
      cursor.serial = image->cursor_serial;
      // Xlib hands each 32-bit pixel in an unsigned long.
      const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
      cursor.argb.reserve(count);
      // Copied one by one because unsigned long is 8 bytes on 64-bit Linux: a block copy would put
      // padding between the pixels.
      for (std::size_t i = 0; i < count; ++i) cursor.argb.push_back(static_cast<std::uint32_t>(image->pixels[i]));
      // One free releases the pixels too, so they must be copied first.
      XFree(image);
      result = std::move(cursor);
    }
  }
  XCloseDisplay(display);
  return result;
}

}  // namespace app_testing
