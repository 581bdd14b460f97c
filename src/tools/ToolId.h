// The small values that name tools, keys, modifiers and cancel reasons.
#pragma once

#include <cstdint>
#include <string_view>

namespace tools {

/// 0 is no tool; the built-in tools use 1 to 36, plug-in tools register further ids.
using ToolId = std::uint32_t;

/// The keys that reach tools; 0 is none.
enum class ToolKey : std::uint32_t {
  None = 0,
  Plus = 1,
  Minus = 2,
  Escape = 3,
  A = 4,
  C = 5,
  E = 6,
  F = 7,
  Y = 8,
  H = 9,
  L = 10,
  M = 11,
  O = 12,
  P = 13,
  Q = 14,
  R = 15,
  S = 16,
  T = 17,
  Z = 18,
  Space = 19,
  Shift = 20,
  Ctrl = 21,
  Alt = 22,
  Command = 23,
  Down = 24,
  Left = 25,
  Right = 26,
  Up = 27,
  Enter = 28,
  Backspace = 29,
  B = 30,
  D = 31,
  G = 32,
  I = 33,
  J = 34,
  K = 35,
  N = 36,
  U = 37,
  V = 38,
  W = 39,
  X = 40,
};

/// The lower-case name of a key ("+", "escape", "b"); empty for 0 and unknown values.
[[nodiscard]] std::string_view ToolKeyName(ToolKey key);

/// Bit set of the modifier keys held during an event.
using Modifiers = std::uint32_t;
inline constexpr Modifiers kShift = 1;
inline constexpr Modifiers kCtrl = 2;
inline constexpr Modifiers kAlt = 4;
inline constexpr Modifiers kSuper = 8;

enum class CancelReason : std::uint32_t { Escape = 0, Reselected = 1, FocusLost = 2, History = 3 };

/// "escape", "reselected", "focusLost", "history"; empty for unknown values.
[[nodiscard]] std::string_view CancelReasonName(CancelReason reason);

}  // namespace tools
