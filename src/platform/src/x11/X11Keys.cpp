// Escape's state from the X server's keymap and the input focus.
#include "platform/src/x11/X11Keys.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace platform {

// Checks that the window has the input focus, then finds Escape's keycode and tests its bit in the
// server's 256-bit keymap. Keycode 9, for example, is bit 1 of byte 1. A null window, no X display
// or an unmapped Escape gives false.
bool X11EscapeKeyDown(GLFWwindow* window) {
  if (window == nullptr) return false;
  Display* display = glfwGetX11Display();
  const ::Window own = glfwGetX11Window(window);
  if (display == nullptr || own == 0) return false;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus != own) return false;
  const KeyCode code = XKeysymToKeycode(display, XK_Escape);
  if (code == 0) return false;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  return (static_cast<unsigned char>(keys[code / 8]) & (1u << (code % 8))) != 0;
}

}  // namespace platform
