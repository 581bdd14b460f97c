// Synthetic input: the events the input tools become, their key codes and held bits, key
// names and the UTF-8 decoding of typed text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mcp {

enum class InputEventType : std::uint32_t {
  PointerMove = 0,
  ButtonDown = 1,
  ButtonUp = 2,
  Scroll = 3,
  KeyDown = 4,
  KeyUp = 5,
  Character = 6,
};

/// The runtime's own key numbering; 0 is no key.
using KeyCode = std::uint32_t;
inline constexpr KeyCode kKeySpace = 1;
inline constexpr KeyCode kKeyGraveAccent = 12;
inline constexpr KeyCode kKeyDigit0 = 20;  ///< the digits 0 to 9 follow
inline constexpr KeyCode kKeyA = 30;       ///< the letters a to z follow
inline constexpr KeyCode kKeyEscape = 60;
inline constexpr KeyCode kKeyEnter = 61;
inline constexpr KeyCode kKeyEnd = 73;  ///< escape to end are 60 to 73
inline constexpr KeyCode kKeyF1 = 80;   ///< F1 to F12 are 80 to 91
inline constexpr KeyCode kKeyShift = 100;
inline constexpr KeyCode kKeyControl = 101;
inline constexpr KeyCode kKeyAlt = 102;
inline constexpr KeyCode kKeySuper = 103;

/// Bits of the buttons and keys synthetic input holds down. Right is 32 and middle 64, while
/// `MouseButton` numbers middle before right.
enum HeldInput : std::uint32_t {
  kHeldShift = 1,
  kHeldControl = 2,
  kHeldAlt = 4,
  kHeldSuper = 8,
  kHeldLeftButton = 16,
  kHeldRightButton = 32,
  kHeldMiddleButton = 64,
};

/// One synthetic event. Positions are canvas pixels; dx, dy and modifiers are filled in when
/// the event is released.
struct InputEvent {
  InputEventType type = InputEventType::PointerMove;
  float x = 0;
  float y = 0;
  float dx = 0;  ///< x minus the pointer x before this event
  float dy = 0;
  float scrollX = 0;  ///< wheel notches of Scroll events
  float scrollY = 0;  ///< positive upwards
  std::uint32_t button = 0;  ///< `MouseButton` of ButtonDown and ButtonUp
  KeyCode key = 0;           ///< of KeyDown and KeyUp
  std::uint32_t character = 0;  ///< the code point of Character events
  std::uint32_t modifiers = 0;  ///< `HeldInput` bits after this event

  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

/// The key a name stands for, ASCII case ignored: one letter, digit or punctuation character,
/// or a name such as "escape", "pageup" or "f5"; 0 when the name is no key.
[[nodiscard]] KeyCode KeyCodeFromName(std::string_view name);

/// The code points of `bytes`, or none when they are not valid UTF-8 (overlong forms,
/// surrogates and values above U+10FFFF refused).
[[nodiscard]] std::optional<std::vector<std::uint32_t>> DecodeUtf8(std::string_view bytes);

}  // namespace mcp
