// The viewport input record: one window event as the document session's viewport sees it.
#pragma once

#include <cstdint>

namespace application {

enum class ViewportInputKind : std::uint32_t {
  MouseEnter = 0,
  MouseLeave = 1,
  MouseDown = 2,
  MouseUp = 3,
  MouseMove = 4,
  MouseScroll = 5,
  KeyDown = 6,
  KeyUp = 7,
  Character = 8,
  FocusLost = 9,
};

/// The keys the viewport knows; None for every other key.
enum class ViewportKey : std::uint32_t {
  None = 0,
  Equal = 1,  ///< equal or keypad add
  Minus = 2,  ///< minus or keypad subtract
  Escape = 3,
  Delete = 4,
  Backspace = 5,
  B = 6,
  A = 7,
  C = 8,
  E = 9,
  F = 10,
  H = 11,
  L = 12,
  M = 13,
  O = 14,
  P = 15,
  Q = 16,
  R = 17,
  S = 18,
  T = 19,
  Y = 20,
  Z = 21,
  X = 22,
  V = 23,
  G = 24,
  D = 25,
  I = 26,
  J = 27,
  K = 28,
  N = 29,
  U = 30,
  W = 31,
  Space = 32,
  Shift = 33,
  Control = 34,
  Alt = 35,
  Super = 36,
  Down = 37,
  Left = 38,
  Right = 39,
  Up = 40,
  Enter = 41,  ///< enter or keypad enter
};

/// Mouse buttons of the record.
enum class ViewportButton : std::uint32_t { None = 0, Left = 1, Middle = 2, Right = 3 };

struct ViewportInput {
  ViewportInputKind kind = ViewportInputKind::MouseMove;
  float x = 0.0f;  ///< window pixels
  float y = 0.0f;
  float scroll_x = 0.0f;
  float scroll_y = 0.0f;
  ViewportButton button = ViewportButton::None;
  ViewportKey key = ViewportKey::None;
  std::uint32_t modifiers = 0;  ///< 1 shift, 2 control, 4 alt, 8 super
  bool repeat = false;
  std::uint32_t character = 0;  ///< for Character records only
  /// Steady-clock nanoseconds when the window received the event; 0 when unknown (then the
  /// session's clock at handling counts).
  std::int64_t timeNs = 0;

  friend bool operator==(const ViewportInput&, const ViewportInput&) = default;
};

}  // namespace application
