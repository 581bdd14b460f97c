// The built-in fonts over the font files embedded at build time (see src/text/CMakeLists.txt).
#include "text/src/BuiltInFonts.h"

#include <array>
#include <cstddef>

namespace text::detail {

extern const unsigned char kBuiltInFont_sans[];
extern const std::size_t kBuiltInFont_sans_size;
extern const unsigned char kBuiltInFont_serif[];
extern const std::size_t kBuiltInFont_serif_size;
extern const unsigned char kBuiltInFont_mono[];
extern const std::size_t kBuiltInFont_mono_size;

std::span<const BuiltInFont> BuiltInFontTable() {
  // Open families stand in for the named ones under the same ids; the names are their own.
  static const std::array<BuiltInFont, 3> kFonts{{
      {"", "Inter Regular", {kBuiltInFont_sans, kBuiltInFont_sans_size}},
      {"source-serif-4", "DejaVu Serif Book", {kBuiltInFont_serif, kBuiltInFont_serif_size}},
      {"source-code-pro", "DejaVu Sans Mono Book", {kBuiltInFont_mono, kBuiltInFont_mono_size}},
  }};
  return kFonts;
}

const BuiltInFont* FindBuiltInFont(std::string_view id) {
  for (const BuiltInFont& font : BuiltInFontTable()) {
    if (font.id == id) return &font;
  }
  return nullptr;
}

}  // namespace text::detail
