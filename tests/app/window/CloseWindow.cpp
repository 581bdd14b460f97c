// Closing a window through Xlib, kept apart from the tests: Xlib's macros clash with them.
#include "app/window/CloseWindow.h"

#include <X11/Xlib.h>

bool RequestClose(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  bool sent = false;
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Only the root's direct children are searched, which finds an application window when no window
  // manager has put it inside a frame.
  if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && !sent; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
        if (title == name) {
          XEvent event{};
          event.xclient.type = ClientMessage;
          event.xclient.window = children[i];
          event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
          event.xclient.format = 32;
          event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
          event.xclient.data.l[1] = CurrentTime;
          // Success means the request was sent, not that the window has closed; the caller waits
          // for the process itself.
          sent = XSendEvent(display, children[i], False, NoEventMask, &event) != 0;
        }
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
  }
  // Closing the connection also flushes Xlib's output buffer, so the event sent above reaches the
  // server before the function returns.
  XCloseDisplay(display);
  return sent;
}
