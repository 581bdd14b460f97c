/*
 * Turns tool keys and cancel reasons into fixed lower-case names. Both lookups return views of
 * static text, so callers own nothing, and a value without a name gives an empty view.
 */
#include "tools/ToolId.h"

#include <array>

namespace tools {

std::string_view ToolKeyName(ToolKey key) {
  static constexpr std::array<std::string_view, 41> kNames = {
      "",  "+", "-", "escape", "a",     "c",     "e",   "f",       "y",    "h",    "l",
      "m", "o", "p", "q",      "r",     "s",     "t",   "z",       "space", "shift", "ctrl",
      "alt", "command", "down", "left", "right", "up", "enter", "backspace", "b", "d", "g",
      "i", "j", "k", "n", "u", "v", "w", "x"};
  const auto index = static_cast<std::uint32_t>(key);
  // The enum value is the table position: 3 gives "escape", while 0 and anything from 41 up give
  // empty text.
  return index < kNames.size() ? kNames[index] : std::string_view{};
}

std::string_view CancelReasonName(CancelReason reason) {
  switch (reason) {
    case CancelReason::Escape: return "escape";
    case CancelReason::Reselected: return "reselected";
    case CancelReason::FocusLost: return "focusLost";
    case CancelReason::History: return "history";
  }
  return {};
}

}  // namespace tools
