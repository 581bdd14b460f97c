// Laying text out on lines with a loaded font, and measuring it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace text {

struct LoadedFont;

/// One laid-out character, in font units.
struct PlacedGlyph {
  std::uint32_t glyph = 0;  // glyph index; 0 when the font lacks the character
  double x = 0;             // pen position on its line, kerning included
  std::uint32_t line = 0;   // 0 for the first line
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  double width = 0;             // largest pen position reached on any line, font units
  std::uint32_t lineCount = 1;  // 1 plus the number of line feeds
};

struct TextSize {
  double width = 0;
  double height = 0;
};

/// Lays UTF-8 text out in `font`: invalid sequences become U+FFFD one byte at a time, line
/// feeds start lines, carriage returns are skipped, pairs kern as the font says.
[[nodiscard]] TextLayout LayoutText(std::string_view text, const LoadedFont& font);

/// The width and height of a laid-out text, as MeasureText gives them.
[[nodiscard]] TextSize MeasuredSize(const TextLayout& layout, double size, const LoadedFont& font);

/// Width and height of `text` where `size` is the distance from descender to ascender (not
/// the em size); in the unit of size. An unusable font id measures with the fallback font.
[[nodiscard]] TextSize MeasureText(std::string_view text, double size, std::string_view fontId);

}  // namespace text
