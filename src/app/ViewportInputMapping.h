// Window events as the viewport sees them: the input record, and keys remapped to what the
// user's keyboard layout puts on the physical key.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "application/ViewportInput.h"
#include "platform/Window.h"

/// The viewport's record of `event`; none for event types the viewport does not take.
[[nodiscard]] std::optional<application::ViewportInput> ToViewportInput(const platform::WindowEvent& event);

/// The key to use for `key` when the layout puts `character` on it: letters give their
/// upper-case letter key, the US punctuation keys their own key, '+' and '=' the equal key;
/// character 0 keeps `key`; any other character keeps a letter key when it is not ASCII,
/// else gives no key.
[[nodiscard]] int KeyForLayoutCharacter(int key, std::uint32_t character);

/// The layout's character on a key (key code, scan code); 0 when there is none.
using LayoutCharacterLookup = std::function<std::uint32_t(int key, int scanCode)>;

/// `event` with the key code of a key-down or key-up event of the 37 layout-dependent keys
/// (the letters and the US punctuation keys) replaced by the key the layout puts there.
[[nodiscard]] platform::WindowEvent MapKeyToLayout(platform::WindowEvent event, const LayoutCharacterLookup& lookup);
