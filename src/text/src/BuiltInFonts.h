// The font files built into the program (private to the text layer).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace text::detail {

struct BuiltInFont {
  std::string_view id;
  std::string_view name;
  std::span<const std::uint8_t> data;
};

/// The default font, then "source-serif-4" and "source-code-pro".
[[nodiscard]] std::span<const BuiltInFont> BuiltInFontTable();

/// The built-in font with exactly this id, or null.
[[nodiscard]] const BuiltInFont* FindBuiltInFont(std::string_view id);

}  // namespace text::detail
