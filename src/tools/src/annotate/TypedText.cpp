/*
 * Filters, encodes and deletes typed characters in a UTF-8 string; AppendUtf8 checks nothing
 * itself, so its input must already satisfy IsTypableCodePoint.
 */
#include "tools/src/annotate/TypedText.h"

namespace tools::detail {

bool IsTypableCodePoint(std::uint32_t codePoint) {
  if (codePoint < 32 || codePoint == 127 || codePoint >= 0x110000) return false;
  return codePoint < 0xD800 || codePoint > 0xDFFF;
}

void AppendUtf8(std::string& text, std::uint32_t codePoint) {
  const auto byte = [&](std::uint32_t value) { text.push_back(static_cast<char>(value)); };
  if (codePoint < 0x80) {
    byte(codePoint);
  } else if (codePoint < 0x800) {
    byte(0xC0 | (codePoint >> 6));
    byte(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // U+20AC, for example, becomes 0xE2, 0x82, 0xAC: the top 4 bits, then two groups of 6.
    byte(0xE0 | (codePoint >> 12));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  } else {
    byte(0xF0 | (codePoint >> 18));
    byte(0x80 | ((codePoint >> 12) & 0x3F));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  }
}

bool RemoveLastCharacter(std::string& text) {
  if (text.empty()) return false;
  for (;;) {
    const auto removed = static_cast<unsigned char>(text.back());
    text.pop_back();
    // A lead or ASCII byte ends the loop, and so does an emptied string, on which back() would be
    // undefined.
    if (removed < 0x80 || removed > 0xBF || text.empty()) return true;
  }
}

}  // namespace tools::detail
