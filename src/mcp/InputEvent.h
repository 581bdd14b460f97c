// One synthetic input event as the runtime hands it to the shell, with its key codes and
// the bits of held buttons and keys.
#pragma once

#include <cstdint>

#include "mcp/Request.h"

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

/// The runtime's own key numbering; 0 is no key. Digits are 20 + digit, letters 30 + their
/// place from 0, F1 to F12 are 80 to 91.
enum class KeyCode : std::uint32_t {
  None = 0,
  Space = 1,
  Escape = 60,
  Enter = 61,
  Shift = 100,
  Control = 101,
  Alt = 102,
  Super = 103,
};

/// Bits of the held-input set and of every event's modifiers.
struct HeldInput {
  static constexpr std::uint32_t kShift = 1;
  static constexpr std::uint32_t kControl = 2;
  static constexpr std::uint32_t kAlt = 4;
  static constexpr std::uint32_t kSuper = 8;
  static constexpr std::uint32_t kLeftButton = 16;
  static constexpr std::uint32_t kRightButton = 32;
  static constexpr std::uint32_t kMiddleButton = 64;
  static constexpr std::uint32_t kButtons = kLeftButton | kRightButton | kMiddleButton;
};

/// Positions are canvas pixels; scroll amounts are wheel notches, positive up.
struct InputEvent {
  InputEventType type = InputEventType::PointerMove;
  float x = 0;
  float y = 0;
  float dx = 0;
  float dy = 0;
  float scrollX = 0;
  float scrollY = 0;
  MouseButton button = MouseButton::Left;
  KeyCode key = KeyCode::None;
  std::uint32_t character = 0;
  std::uint32_t modifiers = 0;  ///< HeldInput bits after the event
};

}  // namespace mcp
