// Union of glyph rings with Clipper, 3D text outlines, the 3D text font check and the cached
// triangles of annotation labels.
#include "text/GlyphOutlines.h"

#include <cmath>
#include <map>
#include <mapbox/earcut.hpp>
#include <mutex>
#include <polyclipping/clipper.hpp>
#include <unordered_map>

#include "text/FontCatalog.h"
#include "text/LoadedFont.h"
#include "text/TextLayout.h"
#include "text/src/GlyphTriangleCache.h"

namespace text {
namespace {

// Clipper works on integers: 1024 grid steps per font unit.
constexpr double kScale = 1024;
// Largest coordinate kept, in grid steps; far inside Clipper's range and exact in a double.
constexpr double kMaxGridCoordinate = 0x1p52;

// Scales to the integer grid, so 1.5 font units become 1536. Gives nothing if any point is out of
// range, since leaving out that point alone would change the shape.
std::optional<ClipperLib::Path> ToPath(const Ring& ring) {
  ClipperLib::Path path;
  path.reserve(ring.size());
  for (const cgmath::Point2<double>& p : ring) {
    const double x = std::round(p.x * kScale);
    const double y = std::round(p.y * kScale);
    // Written as a negated `<=` so that NaN, for which every comparison is false, is refused too.
    // Converting such a value to an integer would be undefined.
    if (!(std::abs(x) <= kMaxGridCoordinate) || !(std::abs(y) <= kMaxGridCoordinate)) return std::nullopt;
    path.emplace_back(static_cast<ClipperLib::cInt>(x), static_cast<ClipperLib::cInt>(y));
  }
  return path;
}

Ring ToRing(const ClipperLib::Path& path) {
  Ring ring;
  ring.reserve(path.size());
  for (const ClipperLib::IntPoint& p : path) {
    ring.push_back({static_cast<double>(p.X) / kScale, static_cast<double>(p.Y) / kScale});
  }
  return ring;
}

// Outer rings are made counter-clockwise and holes clockwise, whatever winding the font or Clipper
// gave them. A ring with zero area is left as it is.
Ring Oriented(const ClipperLib::Path& path, bool counterClockwise) {
  Ring ring = ToRing(path);
  const double area = SignedArea(ring);
  if (counterClockwise ? area < 0 : area > 0) std::reverse(ring.begin(), ring.end());
  return ring;
}

// An outer polygon with its holes; islands inside the holes are emitted first.
void EmitOutline(const ClipperLib::PolyNode& outer, std::vector<GlyphOutline>& out) {
  GlyphOutline outline;
  outline.outer = Oriented(outer.Contour, true);
  // The tree alternates levels: children of an outer ring are holes, and children of a hole are
  // islands, each of which becomes an outline of its own.
  for (const ClipperLib::PolyNode* hole : outer.Childs) {
    outline.holes.push_back(Oriented(hole->Contour, false));
    for (const ClipperLib::PolyNode* island : hole->Childs) EmitOutline(*island, out);
  }
  out.push_back(std::move(outline));
}

// The font is identified by its address, so a cached font must stay alive and in place; another
// font at the same address would get the old triangles.
struct GlyphKey {
  const LoadedFont* font;
  std::uint32_t glyph;
  friend auto operator<=>(const GlyphKey&, const GlyphKey&) = default;
};

// Shared by all threads. `lock` guards lookups and insertions in `entries`; a std::map is needed
// because its values keep their addresses when others are added, and LayoutLabelGlyphs hands out
// pointers to them.
struct TriangleCache {
  std::mutex lock;
  std::map<GlyphKey, std::vector<std::pair<float, float>>> entries;
};

TriangleCache& GlyphTriangles() {
  static TriangleCache cache;
  return cache;
}

// Gives three corners per triangle, in font units, with the triangles of all outlines in one list.
std::vector<std::pair<float, float>> Triangulate(const std::vector<GlyphOutline>& outlines) {
  using Point = std::array<double, 2>;
  std::vector<std::pair<float, float>> corners;
  for (const GlyphOutline& outline : outlines) {
    std::vector<std::vector<Point>> polygon;
    std::vector<Point> flat;
    // Earcut numbers the vertices across all rings in order, outer ring first. `flat` repeats that
    // order so the returned indices can be looked up: with 4 outer points, index 5 is the second
    // point of the first hole.
    auto add = [&](const Ring& ring) {
      auto& target = polygon.emplace_back();
      for (const auto& p : ring) {
        target.push_back({p.x, p.y});
        flat.push_back({p.x, p.y});
      }
    };
    add(outline.outer);
    for (const Ring& hole : outline.holes) add(hole);
    for (std::uint32_t index : mapbox::earcut<std::uint32_t>(polygon)) {
      corners.emplace_back(static_cast<float>(flat[index][0]), static_cast<float>(flat[index][1]));
    }
  }
  return corners;
}

}  // namespace

// Counts glyphs, not triangles; a glyph without any outline counts as well.
std::size_t detail::NumCachedGlyphTriangles() {
  TriangleCache& cache = GlyphTriangles();
  std::lock_guard guard(cache.lock);
  return cache.entries.size();
}

// Merges overlapping contours into separate outlines with holes. A ring that can't be put on the
// grid is left out, and a failure in Clipper gives an empty result, which callers can't tell from
// a blank glyph.
std::vector<GlyphOutline> UnionOutlines(const std::vector<Ring>& rings) {
  ClipperLib::Paths paths;
  paths.reserve(rings.size());
  for (const Ring& ring : rings) {
    if (auto path = ToPath(ring)) paths.push_back(std::move(*path));
  }
  std::vector<GlyphOutline> outlines;
  if (paths.empty()) return outlines;
  ClipperLib::Clipper clipper;
  ClipperLib::PolyTree tree;
  try {
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    // Under the nonzero rule, overlapping contours of the same direction merge, while a contour
    // wound the opposite way inside another cuts a hole.
    if (!clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) return outlines;
  } catch (const ClipperLib::clipperException&) {
    return outlines;
  }
  // The root of the tree has no contour itself; its children are the outermost polygons.
  for (const ClipperLib::PolyNode* outer : tree.Childs) EmitOutline(*outer, outlines);
  return outlines;
}

// Outlines for 3D text, with y upwards and the first baseline at 0. This path doesn't use the
// triangle cache, whose entries are made at a fixed tolerance per font.
std::vector<GlyphOutline> BuildGlyphOutlines(std::string_view text, double height, double tolerance,
                                             const LoadedFont& font) {
  std::vector<GlyphOutline> result;
  const double fontHeight = font.ascent - font.descent;
  const double scale = height / fontHeight;
  // The negated tests also catch NaN. A zero or negative height gives an empty result.
  if (!(tolerance > 0) || !(scale > 0)) return result;
  const double lineAdvance = fontHeight + font.lineGap;
  const TextLayout layout = LayoutText(text, font);
  for (const PlacedGlyph& placed : layout.glyphs) {
    // The tolerance is given in output units but curves are flattened in font units. At a scale of
    // 0.01, a tolerance of 0.1 becomes 10 font units.
    std::vector<GlyphOutline> outlines = UnionOutlines(GlyphPolygons(placed.glyph, tolerance / scale, font));
    const double baseline = lineAdvance * placed.line;
    auto place = [&](Ring& ring) {
      // The glyph is moved to its pen position and line in font units first and scaled afterwards,
      // because the layout is unscaled too. Later lines get a negative y.
      for (auto& p : ring) p = {(p.x + placed.x) * scale, (p.y - baseline) * scale};
    };
    for (GlyphOutline& outline : outlines) {
      place(outline.outer);
      for (Ring& hole : outline.holes) place(hole);
      result.push_back(std::move(outline));
    }
  }
  return result;
}

// Returns the outlines themselves on success, not just a verdict. It doesn't substitute another
// font: a font that won't load gives a message for the user.
[[nodiscard]] std::expected<std::vector<GlyphOutline>, std::string> CheckFontForEditing(std::string_view text,
                                                                                        double height, double tolerance,
                                                                                        std::string_view fontId) {
  if (const LoadedFont* font = LoadFont(fontId)) return BuildGlyphOutlines(text, height, tolerance, *font);
  const std::string name = FontDisplayName(fontId);
  // The font is listed but didn't load, so the file is there and its content is the trouble;
  // otherwise the font is absent.
  if (IsKnownFont(fontId)) {
    return std::unexpected("The font " + name + " is damaged and can't be read. Choose another font to edit the text.");
  }
  return std::unexpected("The font " + name +
                         " isn't installed on this computer. Choose another font to edit the text.");
}

// Unlike CheckFontForEditing, a font that can't be loaded is replaced by the fallback font, so a
// label still shows text. Positions and shapes stay in font units, and the caller applies `scale`.
LabelGlyphs LayoutLabelGlyphs(std::string_view text, float size, std::string_view fontId) {
  const LoadedFont* loaded = LoadFont(fontId);
  const LoadedFont& font = loaded != nullptr ? *loaded : FallbackFont();
  const LoadedFont& fallback = FallbackFont();
  const double fontHeight = font.ascent - font.descent;
  const double lineAdvance = fontHeight + font.lineGap;
  // 4 font units at the fallback font's proportions, scaled to this font's height.
  const double tolerance = 4 * fontHeight / (fallback.ascent - fallback.descent);

  LabelGlyphs result;
  result.scale = static_cast<float>(static_cast<double>(size) / fontHeight);
  const TextLayout layout = LayoutText(text, font);
  result.size = MeasuredSize(layout, size, font);
  result.glyphs.reserve(layout.glyphs.size());
  std::unordered_map<std::uint32_t, std::uint32_t> shapeOf;  // glyph index to its place in shapes
  TriangleCache& cache = GlyphTriangles();
  for (const PlacedGlyph& placed : layout.glyphs) {
    // Each distinct glyph gets one shape, so the word "book" has four glyphs but three shapes.
    auto [known, fresh] = shapeOf.try_emplace(placed.glyph, static_cast<std::uint32_t>(result.shapes.size()));
    if (fresh) {
      // The lock is held while the triangles are made, so another thread can't find the new entry
      // while it is still empty.
      std::lock_guard guard(cache.lock);
      auto [it, added] = cache.entries.try_emplace(GlyphKey{&font, placed.glyph});
      if (added) it->second = Triangulate(UnionOutlines(GlyphPolygons(placed.glyph, tolerance, font)));
      result.shapes.push_back(&it->second);  // entries are never changed or removed
    }
    // Blank glyphs such as spaces are not placed, though their empty shape stays in `shapes` to
    // keep the stored indices valid.
    if (result.shapes[known->second]->empty()) continue;
    // The third value is the baseline measured downwards from the top of the text: the ascent for
    // the first line, plus one line advance for each further line.
    result.glyphs.push_back(
        {known->second, static_cast<float>(placed.x), static_cast<float>(font.ascent + placed.line * lineAdvance)});
  }
  return result;
}

// Expands the shared shapes into one list of triangle corners, repeating the corners for each
// placed glyph.
std::vector<std::pair<float, float>> BuildTextOutlines(std::string_view text, float size, std::string_view fontId) {
  const LabelGlyphs laid = LayoutLabelGlyphs(text, size, fontId);
  std::vector<std::pair<float, float>> result;
  for (const LabelGlyph& glyph : laid.glyphs) {
    for (const auto& [x, y] : *laid.shapes[glyph.shape]) {
      // Font units have y upwards while the result has y downwards from the top. With a baseline
      // at 800, a corner at y = 700 lands 100 units below the top before scaling.
      result.emplace_back((x + glyph.pen) * laid.scale, (glyph.top - y) * laid.scale);
    }
  }
  return result;
}

}  // namespace text
