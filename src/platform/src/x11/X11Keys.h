// Key state read from the X server, for checks made while a frame blocks.
#pragma once

struct GLFWwindow;

namespace platform {

/// Escape is held now and `window` has the input focus; false without an X display.
[[nodiscard]] bool X11EscapeKeyDown(GLFWwindow* window);

}  // namespace platform
