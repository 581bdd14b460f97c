// Glyph outlines as polygons: flattened contours, their union, 3D text outlines and the
// triangles of annotation labels.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cgmath/Point3.h"
#include "text/TextLayout.h"

namespace text {

struct LoadedFont;

/// A closed ring of points; the last point does not repeat the first.
using Ring = std::vector<cgmath::Point2<double>>;

/// One filled region of a glyph or text.
struct GlyphOutline {
  Ring outer;               // counter-clockwise (positive signed area, y up)
  std::vector<Ring> holes;  // directly inside outer, each clockwise
};

/// Signed shoelace area of a ring (positive when counter-clockwise with y up).
[[nodiscard]] double SignedArea(const Ring& ring);

/// The contours of glyph `glyph` in font units, y up, as the font stores them: curves are
/// flattened to `tolerance` font units (at most 4096 segments a curve); degenerate rings (fewer
/// than three points, zero area) are dropped.
[[nodiscard]] std::vector<Ring> GlyphPolygons(std::uint32_t glyph, double tolerance, const LoadedFont& font);

/// The rings merged under the non-zero fill rule on a 1/1024 font-unit grid. An island inside
/// a hole is an outline of its own and comes before the outline around it. Rings with
/// coordinates that are not finite or too large for the grid are left out.
[[nodiscard]] std::vector<GlyphOutline> UnionOutlines(const std::vector<Ring>& rings);

/// The outlines of a text whose descender-to-ascender height is `height`, flattened to
/// `tolerance` (same unit): y up, each line starting at x = 0, the first baseline at y = 0.
/// Empty when height or tolerance is not positive. Glyphs are merged one by one.
[[nodiscard]] std::vector<GlyphOutline> BuildGlyphOutlines(std::string_view text, double height, double tolerance,
                                                           const LoadedFont& font);

/// The outlines of a 3D text, or the message telling why its font cannot be used.
[[nodiscard]] std::expected<std::vector<GlyphOutline>, std::string> CheckFontForEditing(std::string_view text,
                                                                                        double height, double tolerance,
                                                                                        std::string_view fontId);

/// One glyph of a label: the triangles of shape `shape`, whose corner (x, y) lands at
/// ((x + pen) · scale, (top − y) · scale).
struct LabelGlyph {
  std::uint32_t shape = 0;
  float pen = 0.0f;
  float top = 0.0f;
};

/// An annotation label's text laid out once: the triangles of each glyph it uses (font units,
/// y up, three corners each; built once per process and font, never freed) and the glyphs
/// that have any, in text order. `size` is what MeasureText gives for the same text.
struct LabelGlyphs {
  std::vector<const std::vector<std::pair<float, float>>*> shapes;
  std::vector<LabelGlyph> glyphs;
  float scale = 1.0f;
  TextSize size;
};

/// The layout behind BuildTextOutlines, linear in the text: expanding every glyph's corners
/// gives its triangles.
[[nodiscard]] LabelGlyphs LayoutLabelGlyphs(std::string_view text, float size, std::string_view fontId);

/// Triangles of an annotation label (three corners per triangle) of `size` from descender
/// to ascender, y down, origin at the top-left of the text block. Unusable fonts fall back
/// to the default font. Glyph triangles are built once per process and font.
[[nodiscard]] std::vector<std::pair<float, float>> BuildTextOutlines(std::string_view text, float size,
                                                                     std::string_view fontId);

}  // namespace text
