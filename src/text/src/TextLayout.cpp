// Text layout with stb_truetype's glyph lookup, advances and kerning; text measuring.
#include "text/TextLayout.h"

#include <algorithm>

#include "text/LoadedFont.h"
#include "text/src/Utf8Decode.h"

namespace text {

namespace detail {

std::vector<std::uint32_t> DecodeUtf8(std::string_view text) {
  std::vector<std::uint32_t> codePoints;
  // No code point takes less than one byte, so this one reservation is enough.
  codePoints.reserve(text.size());
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint8_t lead = byte(i);
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      codePoints.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, value = lead & 0x07, minimum = 0x10000;
    }
    // The length test comes first so that the loop never reads past the end of the text.
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const std::uint8_t next = byte(i + k);
      if ((next & 0xC0) != 0x80) valid = false;
      value = (value << 6) | (next & 0x3F);
    }
    // E2 82 AC gives 0x20AC and passes. C0 80 gives 0, below its minimum of 0x80, and is refused
    // as overlong.
    valid = valid && value >= minimum && value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
    if (valid) {
      codePoints.push_back(value);
      i += length;
    } else {
      codePoints.push_back(0xFFFD);
      // Moving one byte keeps a good character after a broken lead: E2 41 gives U+FFFD and then
      // 'A'.
      ++i;
    }
  }
  return codePoints;
}

}  // namespace detail

TextLayout LayoutText(std::string_view text, const LoadedFont& font) {
  TextLayout layout;
  double pen = 0;
  int previous = 0;
  for (std::uint32_t codePoint : detail::DecodeUtf8(text)) {
    if (codePoint == '\r') continue;
    if (codePoint == '\n') {
      ++layout.lineCount;
      pen = 0;
      // Stops kerning between the last glyph of one line and the first of the next.
      previous = 0;
      continue;
    }
    int glyph = stbtt_FindGlyphIndex(&font.info, static_cast<int>(codePoint));
    if (glyph < 0 || glyph >= font.info.numGlyphs) glyph = 0;
    // Glyph 0 doubles as "no previous glyph", so nothing is kerned against a preceding missing
    // glyph either.
    if (previous != 0) pen += stbtt_GetGlyphKernAdvance(&font.info, previous, glyph);
    layout.glyphs.push_back({static_cast<std::uint32_t>(glyph), pen, layout.lineCount - 1});
    int advance = 0;
    int leftSideBearing = 0;
    stbtt_GetGlyphHMetrics(&font.info, glyph, &advance, &leftSideBearing);
    pen += advance;
    // Pen and width are in unscaled font units. The maximum is taken after each glyph, so the
    // width is that of the widest line.
    layout.width = std::max(layout.width, pen);
    previous = glyph;
  }
  return layout;
}

TextSize MeasureText(std::string_view text, double size, std::string_view fontId) {
  const LoadedFont* loaded = LoadFont(fontId);
  // An id that cannot be loaded is measured with the fallback font instead of failing.
  const LoadedFont& font = loaded != nullptr ? *loaded : FallbackFont();
  return MeasuredSize(LayoutText(text, font), size, font);
}

TextSize MeasuredSize(const TextLayout& layout, double size, const LoadedFont& font) {
  const double height = font.ascent - font.descent;
  // `size` spans ascent to descent, and the line gap counts only between lines. With ascent 800,
  // descent -200, gap 100, size 10 and three lines, the scale is 0.01 and the height 1100 * 2 *
  // 0.01 + 10 = 32.
  const double scale = size / height;
  return {layout.width * scale, (height + font.lineGap) * (layout.lineCount - 1) * scale + size};
}

}  // namespace text
