// Viewport input records for the routing tests: pointer, key and wheel events in view units.
#pragma once

#include <cstdint>

#include "application/ViewportInput.h"

namespace application::testing {

// Fields with no parameter here, such as key, repeat and scroll_y, stay as ViewportInput's own
// initialisation leaves them.
inline ViewportInput Pointer(ViewportInputKind kind, float x, float y, ViewportButton button = ViewportButton::None,
                             std::uint32_t modifiers = 0) {
  ViewportInput input;
  input.kind = kind;
  input.x = x;
  input.y = y;
  input.button = button;
  input.modifiers = modifiers;
  return input;
}

// Position and button are left untouched, so a test that needs them must set them on the returned
// record.
inline ViewportInput Key(ViewportKey key, ViewportInputKind kind = ViewportInputKind::KeyDown,
                         std::uint32_t modifiers = 0, bool repeat = false) {
  ViewportInput input;
  input.kind = kind;
  input.key = key;
  input.modifiers = modifiers;
  input.repeat = repeat;
  return input;
}

// Starts from a Pointer record so that the scroll carries its position; delta goes into scroll_y
// with its sign unchanged.
inline ViewportInput Wheel(float x, float y, float delta) {
  ViewportInput input = Pointer(ViewportInputKind::MouseScroll, x, y);
  input.scroll_y = delta;
  return input;
}

}  // namespace application::testing
