// Agent events to window events: types, buttons, key codes and held bits.
#include "app/AgentInput.h"

namespace {

platform::EventType WindowType(mcp::InputEventType type) {
  using platform::EventType;
  switch (type) {
    case mcp::InputEventType::PointerMove:
      return EventType::MouseMove;
    case mcp::InputEventType::ButtonDown:
      return EventType::MouseDown;
    case mcp::InputEventType::ButtonUp:
      return EventType::MouseUp;
    case mcp::InputEventType::Scroll:
      return EventType::MouseScroll;
    case mcp::InputEventType::KeyDown:
      return EventType::KeyDown;
    case mcp::InputEventType::KeyUp:
      return EventType::KeyUp;
    case mcp::InputEventType::Character:
      return EventType::Char;
  }
  return EventType::Invalid;
}

platform::MouseButton WindowButton(std::uint32_t button) {
  switch (static_cast<mcp::MouseButton>(button)) {
    case mcp::MouseButton::Left:
      return platform::MouseButton::Left;
    case mcp::MouseButton::Middle:
      return platform::MouseButton::Middle;
    case mcp::MouseButton::Right:
      return platform::MouseButton::Right;
  }
  return platform::MouseButton::Invalid;
}

/// The window library's key code (platform/KeyCodes.h numbering).
int WindowKey(mcp::KeyCode key) {
  static constexpr int kPunctuation[] = {32, 39, 44, 45, 46, 47, 59, 61, 91, 92, 93, 96};
  if (key >= 1 && key <= 12) return kPunctuation[key - 1];
  if (key >= 20 && key <= 29) return static_cast<int>(48 + key - 20);
  if (key >= 30 && key <= 55) return static_cast<int>(65 + key - 30);
  if (key >= 60 && key <= 73) return static_cast<int>(256 + key - 60);
  if (key >= 80 && key <= 91) return static_cast<int>(290 + key - 80);
  if (key >= 100 && key <= 103) return static_cast<int>(340 + key - 100);
  return platform::kInvalidKey;
}

}  // namespace

platform::WindowEvent ToWindowEvent(const mcp::InputEvent& event, std::uint64_t frameCount, int framebufferWidth,
                                    int framebufferHeight) {
  platform::WindowEvent window;
  window.frame_count = frameCount;
  window.type = WindowType(event.type);
  window.mouse_x = event.x;
  window.mouse_y = event.y;
  window.mouse_dx = event.dx;
  window.mouse_dy = event.dy;
  window.scroll_x = event.scrollX;
  window.scroll_y = event.scrollY;
  window.mouse_button = WindowButton(event.button);
  window.key_code = WindowKey(event.key);
  window.char_code = event.character;
  // The four keys keep their bits; the held buttons move up to the window's button bits.
  window.modifiers = (event.modifiers & 15u) | ((event.modifiers & 112u) << 4);
  window.window_width = framebufferWidth;
  window.window_height = framebufferHeight;
  window.framebuffer_width = framebufferWidth;
  window.framebuffer_height = framebufferHeight;
  return window;
}
