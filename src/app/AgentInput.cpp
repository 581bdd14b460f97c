// Agent events to window events: types, buttons, key codes and held bits.
#include "app/AgentInput.h"
#include "platform/KeyCodes.h"

namespace {

// The switch has no default, so compilers that check enum switches can point out a newly added
// type. A value outside the enum falls through to Invalid.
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

// The button arrives as a plain number, so one that matches none of the three cases is possible
// and becomes Invalid.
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

/// The window library's key code. Both numberings keep the digits, the letters, escape to
/// end, F1 to F12 and the four modifiers in runs of the same order.
int WindowKey(mcp::KeyCode key) {
  namespace k = platform::key;
  // Indexed by the distance from mcp::kKeySpace, so the entries must stay in the agent's key
  // order: index 0 is space, index 2 is comma. A key added to that range needs an entry at the
  // same place, or later keys shift and the last one reads past the end.
  static constexpr int kPunctuation[] = {k::kSpace,       k::kApostrophe, k::kComma,        k::kMinus,
                                         k::kPeriod,      k::kSlash,      k::kSemicolon,    k::kEqual,
                                         k::kLeftBracket, k::kBackslash,  k::kRightBracket, k::kGraveAccent};
  // Carries a key's offset within its run over to the window library's run: kKeyA + 2 becomes kA +
  // 2. This holds only while both runs keep the same order without gaps.
  const auto run = [key](mcp::KeyCode first, int firstCode) { return firstCode + static_cast<int>(key - first); };
  if (key >= mcp::kKeySpace && key <= mcp::kKeyGraveAccent) return kPunctuation[key - mcp::kKeySpace];
  if (key >= mcp::kKeyDigit0 && key <= mcp::kKeyDigit0 + 9) return run(mcp::kKeyDigit0, k::k0);
  if (key >= mcp::kKeyA && key <= mcp::kKeyA + 25) return run(mcp::kKeyA, k::kA);
  if (key >= mcp::kKeyEscape && key <= mcp::kKeyEnd) return run(mcp::kKeyEscape, k::kEscape);
  if (key >= mcp::kKeyF1 && key <= mcp::kKeyF1 + 11) return run(mcp::kKeyF1, k::kF1);
  // The agent has one code per modifier, and the run starts at left shift, so its modifiers arrive
  // as left-hand keys.
  if (key >= mcp::kKeyShift && key <= mcp::kKeySuper) return run(mcp::kKeyShift, k::kLeftShift);
  return platform::kInvalidKey;
}

}  // namespace

// Fills the fields whatever the event's type, so a reader must go by `type` to know which ones
// matter. In the held bits, 17 (bit 0 and bit 4) becomes 1 | 256 = 257, and bits above the lowest
// seven are dropped.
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
  // The window size is given as the framebuffer size, so code that scales positions by the ratio
  // of the two gets a factor of 1 and leaves the agent's coordinates unchanged.
  window.window_width = framebufferWidth;
  window.window_height = framebufferHeight;
  window.framebuffer_width = framebufferWidth;
  window.framebuffer_height = framebufferHeight;
  return window;
}
