// Loading fonts by id: built-in fonts, installed faces (validated first) and the fallback font.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <stb_truetype.h>

namespace text {

/// One face ready for stb_truetype. Never changed after its load; loaded fonts live until the
/// process ends, so a pointer to one stays valid.
struct LoadedFont {
  LoadedFont() = default;
  LoadedFont(const LoadedFont&) = delete;
  LoadedFont& operator=(const LoadedFont&) = delete;

  std::vector<std::uint8_t> bytes;  // the whole file of an installed font; empty for a built-in one
  stbtt_fontinfo info{};            // points into bytes or into the built-in data
  int ascent = 0;                   // hhea ascender, font units
  int descent = 0;                  // hhea descender, font units (normally negative)
  int lineGap = 0;                  // hhea lineGap, font units
};

/// The font for an id, or null when it cannot be used (unknown id, unreadable file, a face that
/// fails validation). The empty id gives the fallback font. Results, also failures, are kept
/// for the process: a failed id is not tried again. Safe from any thread.
[[nodiscard]] const LoadedFont* LoadFont(std::string_view id);

/// The built-in default font.
[[nodiscard]] const LoadedFont& FallbackFont();

/// Whether LoadFont gives a font for the id.
[[nodiscard]] bool IsFontAvailable(std::string_view id);

/// Opens face `faceIndex` of `data` in `font` and reads its vertical metrics; false when
/// stb_truetype refuses the face or ascent is not above descent. `data` must stay alive and
/// must be trusted or validated (ParseFontFile).
[[nodiscard]] bool InitLoadedFont(LoadedFont& font, const std::uint8_t* data, int faceIndex);

}  // namespace text
