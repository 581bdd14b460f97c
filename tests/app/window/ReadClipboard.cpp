// Reading the clipboard through Xlib: a window of our own asks the owner to convert the
// selection into a property, then reads it.
#include "app/window/ReadClipboard.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

// Asks the clipboard's owner to convert its content to UTF-8 and polls up to five seconds for the
// reply, which arrives as a property on a temporary window that is never mapped. With no owner, a
// refusal, a timeout or data that is not in 8-bit units the result stays empty. Once the display
// is open, each path ends by releasing the window and the connection.
std::optional<std::string> ReadClipboard() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "PLENORA_TEST_CLIPBOARD", False);
  std::optional<std::string> text;
  if (XGetSelectionOwner(display, clipboard) != None) {
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
      XEvent event;
      if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
        answered = true;
        // The owner reports a refused conversion with property None; there is nothing to read
        // then.
        if (event.xselection.property == None) break;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so 1 << 20 allows 4 MiB.
        if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                               &remaining, &data) == Success &&
            data != nullptr) {
          if (format == 8) text = std::string(reinterpret_cast<const char*>(data), count);
          XFree(data);
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return text;
}
