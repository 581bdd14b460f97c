// The agent's synthetic input events as window events.
#pragma once

#include <cstdint>

#include "mcp/Input.h"
#include "mcp/Request.h"
#include "platform/Window.h"

/// The window event for one released agent event: its type, position, motion, wheel, button,
/// key and character, the held bits as window modifiers, and the window's frame count and
/// framebuffer size. Keys the window library has no code for become its invalid key.
[[nodiscard]] platform::WindowEvent ToWindowEvent(const mcp::InputEvent& event, std::uint64_t frameCount,
                                                  int framebufferWidth, int framebufferHeight);
