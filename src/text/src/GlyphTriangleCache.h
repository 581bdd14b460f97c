// Inspection of the annotation glyph triangle cache (private to the text layer and its tests).
#pragma once

#include <cstddef>

namespace text::detail {

/// Number of (font, glyph) entries built so far.
[[nodiscard]] std::size_t NumCachedGlyphTriangles();

}  // namespace text::detail
