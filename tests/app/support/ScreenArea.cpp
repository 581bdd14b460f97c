// Reading an area of the root window with XGetImage.
#include "app/support/ScreenArea.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace app_testing {

// Opens its own connection for each call and closes it on the single path out, so a call shares no
// X state with the application.
std::optional<std::vector<std::uint32_t>> ReadScreenArea(int x0, int y0, int x1, int y1) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const int screen = DefaultScreen(display);
  // XGetImage fails with BadMatch if the area leaves the root window, so clip first. The result
  // then starts at the clipped corner: x from -10 to 20 gives rows of 20 pixels, the first at x =
  // 0.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, DisplayWidth(display, screen));
  y1 = std::min(y1, DisplayHeight(display, screen));
  std::optional<std::vector<std::uint32_t>> result;
  if (x1 > x0 && y1 > y0) {
    const auto width = static_cast<unsigned>(x1 - x0);
    const auto height = static_cast<unsigned>(y1 - y0);
    if (XImage* image = XGetImage(display, RootWindow(display, screen), x0, y0, width, height, AllPlanes, ZPixmap)) {
      std::vector<std::uint32_t> pixels;
      pixels.reserve(static_cast<std::size_t>(width) * height);
      for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
          // The mask drops any bits above the low 24, so values compare equal as plain colours.
          pixels.push_back(
              static_cast<std::uint32_t>(XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF));
        }
      }
      XDestroyImage(image);
      result = std::move(pixels);
    }
  }
  XCloseDisplay(display);
  return result;
}

}  // namespace app_testing
