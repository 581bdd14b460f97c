// Glyph rings, their union, 3D text outlines, the font check and annotation triangles.
#include <gtest/gtest.h>

#include <cmath>

#include "FontBuilder.h"
#include "text/GlyphOutlines.h"
#include "text/LoadedFont.h"
#include "text/TextLayout.h"
#include "text/src/GlyphTriangleCache.h"

namespace text {
namespace {

using testing::GlyphPoint;
using testing::GlyphSpec;

Ring Square(double x0, double y0, double size, bool counterClockwise = true) {
  Ring ring = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
  if (!counterClockwise) std::reverse(ring.begin(), ring.end());
  return ring;
}

double OutlineArea(const std::vector<GlyphOutline>& outlines) {
  double area = 0;
  for (const GlyphOutline& o : outlines) {
    area += SignedArea(o.outer);
    for (const Ring& hole : o.holes) area += SignedArea(hole);
  }
  return area;
}

TEST(UnionOutlines, MergesUnderTheNonZeroRule) {
  // Two overlapping squares of one direction: one outline, no hole.
  auto merged = UnionOutlines({Square(0, 0, 10), Square(5, 5, 10)});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_TRUE(merged[0].holes.empty());
  EXPECT_DOUBLE_EQ(OutlineArea(merged), 175);

  // An inner ring of the opposite direction is a hole; of the same direction it fills in.
  auto ring = UnionOutlines({Square(0, 0, 10), Square(3, 3, 4, false)});
  ASSERT_EQ(ring.size(), 1u);
  ASSERT_EQ(ring[0].holes.size(), 1u);
  EXPECT_GT(SignedArea(ring[0].outer), 0);
  EXPECT_LT(SignedArea(ring[0].holes[0]), 0);
  EXPECT_DOUBLE_EQ(OutlineArea(ring), 84);
  auto filled = UnionOutlines({Square(0, 0, 10), Square(3, 3, 4)});
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_TRUE(filled[0].holes.empty());

  // Clockwise input still gives a counter-clockwise outer ring.
  auto clockwise = UnionOutlines({Square(0, 0, 10, false)});
  ASSERT_EQ(clockwise.size(), 1u);
  EXPECT_DOUBLE_EQ(SignedArea(clockwise[0].outer), 100);

  // An island inside a hole is its own outline, emitted before the one around it.
  auto island = UnionOutlines({Square(0, 0, 10), Square(2, 2, 6, false), Square(4, 4, 2)});
  ASSERT_EQ(island.size(), 2u);
  EXPECT_DOUBLE_EQ(SignedArea(island[0].outer), 4);
  EXPECT_TRUE(island[0].holes.empty());
  EXPECT_DOUBLE_EQ(SignedArea(island[1].outer), 100);
  EXPECT_EQ(island[1].holes.size(), 1u);
}

TEST(UnionOutlines, KeepsThe1024GridAndLeavesOutUnusableRings) {
  auto fine = UnionOutlines({Square(0.25, 0, 1.0 / 1024 * 3)});
  ASSERT_EQ(fine.size(), 1u);
  for (const auto& p : fine[0].outer) EXPECT_EQ(p.x * 1024, std::round(p.x * 1024));
  const double nan = std::nan("");
  auto clean = UnionOutlines({Square(0, 0, 10), Ring{{nan, 0}, {1, 0}, {1, 1}}, Square(1e300, 0, 1)});
  ASSERT_EQ(clean.size(), 1u);
  EXPECT_DOUBLE_EQ(OutlineArea(clean), 100);
  EXPECT_TRUE(UnionOutlines({}).empty());
}

// A font of hand-made glyphs, held in its LoadedFont.
struct HandFont {
  explicit HandFont(std::vector<GlyphSpec> glyphs) {
    testing::TrueTypeSpec spec;
    spec.glyphs = {GlyphSpec{}};
    spec.glyphs.insert(spec.glyphs.end(), glyphs.begin(), glyphs.end());
    font.bytes = testing::BuildTrueType(spec);
    EXPECT_TRUE(InitLoadedFont(font, font.bytes.data(), 0));
  }
  LoadedFont font;
};

TEST(GlyphPolygons, FlattensContoursAsStored) {
  HandFont hand({
      GlyphSpec{{{{0, 0}, {100, 0}, {100, 50}, {0, 50}}}, {}, {}, 500},                       // 1: straight lines
      GlyphSpec{{{{0, 0}, {1024, 2048, false}, {2048, 0}}}, {}, {}, 500},                    // 2: d = 4096
      GlyphSpec{{{{0, 0}, {1024, 0, false}, {2048, 0}, {1024, 1000}}}, {}, {}, 500},        // 3: d = 0
      GlyphSpec{{{{0, 0}, {100, 0}, {200, 0}}}, {}, {}, 500},                               // 4: collinear
      GlyphSpec{{{{0, 0}, {100, 0}, {100, 100}}, {{0, 0}, {0, 100}, {-100, 100}}}, {}, {}, 500},  // 5: two rings
  });
  const auto straight = GlyphPolygons(1, 1, hand.font);
  ASSERT_EQ(straight.size(), 1u);
  EXPECT_EQ(straight[0], (Ring{{0, 0}, {100, 0}, {100, 50}, {0, 50}}));

  const auto curved = GlyphPolygons(2, 1, hand.font);
  ASSERT_EQ(curved.size(), 1u);
  EXPECT_EQ(curved[0].size(), 1u + 32u);  // the start and 32 segments; the closing point dropped
  EXPECT_EQ(curved[0][16], (cgmath::Point2<double>{1024, 1024}));  // the curve's midpoint
  EXPECT_EQ(GlyphPolygons(2, 4, hand.font)[0].size(), 1u + 16u);

  const auto flat = GlyphPolygons(3, 1, hand.font);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0], (Ring{{0, 0}, {2048, 0}, {1024, 1000}}));

  EXPECT_TRUE(GlyphPolygons(4, 1, hand.font).empty());
  EXPECT_EQ(GlyphPolygons(5, 1, hand.font).size(), 2u);
  EXPECT_TRUE(GlyphPolygons(0, 1, hand.font).empty());  // an empty glyph
  // A tolerance of 0 caps every curve at 4096 segments instead of dividing by zero.
  EXPECT_EQ(GlyphPolygons(2, 0, hand.font)[0].size(), 1u + 4096u);
}

struct HoleCase {
  const char* text;
  std::size_t outlines;
  std::size_t holes;
};

void ExpectHoles(const LoadedFont& font) {
  const HoleCase kCases[] = {{"O", 1, 1}, {"B", 1, 2}, {"i", 2, 0}, {"8", 1, 2}, {"l", 1, 0}};
  for (const HoleCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto outlines = BuildGlyphOutlines(c.text, 10, 0.025, font);
    ASSERT_EQ(outlines.size(), c.outlines);
    std::size_t holes = 0;
    for (const GlyphOutline& o : outlines) {
      EXPECT_GT(SignedArea(o.outer), 0);
      for (const Ring& hole : o.holes) EXPECT_LT(SignedArea(hole), 0);
      holes += o.holes.size();
    }
    EXPECT_EQ(holes, c.holes);
  }
}

TEST(BuildGlyphOutlines, LettersHaveTheirHolesInEveryOutlineFormat) {
  {
    SCOPED_TRACE("CFF outlines (the default font)");
    ExpectHoles(FallbackFont());
  }
  const LoadedFont* serif = LoadFont("source-serif-4");
  ASSERT_NE(serif, nullptr);
  {
    SCOPED_TRACE("TrueType outlines");
    ExpectHoles(*serif);
  }
}

TEST(BuildGlyphOutlines, PlacesGlyphsOnLines) {
  const LoadedFont& font = FallbackFont();
  const double height = 12;
  const double scale = height / (font.ascent - font.descent);
  const auto twoLines = BuildGlyphOutlines("A\nA", height, 0.03, font);
  ASSERT_EQ(twoLines.size(), 2u);
  ASSERT_EQ(twoLines[0].outer.size(), twoLines[1].outer.size());
  const double drop = (font.ascent - font.descent + font.lineGap) * scale;
  for (std::size_t i = 0; i < twoLines[0].outer.size(); ++i) {
    EXPECT_EQ(twoLines[1].outer[i].x, twoLines[0].outer[i].x);
    EXPECT_NEAR(twoLines[0].outer[i].y - twoLines[1].outer[i].y, drop, 1e-9);
  }
  // The second glyph of a line starts at its pen position; a space adds nothing.
  const TextLayout layout = LayoutText("l l", font);
  const auto spaced = BuildGlyphOutlines("l l", height, 0.03, font);
  ASSERT_EQ(spaced.size(), 2u);
  const auto single = BuildGlyphOutlines("l", height, 0.03, font);
  EXPECT_NEAR(spaced[1].outer[0].x - single[0].outer[0].x, layout.glyphs[2].x * scale, 1e-9);

  EXPECT_TRUE(BuildGlyphOutlines("A", height, 0, font).empty());
  EXPECT_TRUE(BuildGlyphOutlines("A", 0, 0.03, font).empty());
  EXPECT_TRUE(BuildGlyphOutlines("A", height, std::nan(""), font).empty());
}

TEST(CheckFontForEditing, GivesOutlinesOrSaysWhy) {
  const auto outlines = CheckFontForEditing("Hi", 5, 0.0125, "source-code-pro");
  ASSERT_TRUE(outlines.has_value());
  EXPECT_EQ(outlines->size(), 3u);
  const auto blank = CheckFontForEditing(" ", 5, 0.0125, "");
  ASSERT_TRUE(blank.has_value());
  EXPECT_TRUE(blank->empty());
  EXPECT_EQ(CheckFontForEditing("Hi", 5, 0.0125, "system/Nowhere/Regular").error(),
            "The font Nowhere Regular isn't installed on this computer. Choose another font to edit the text.");
}

double TriangleArea(const std::vector<std::pair<float, float>>& corners) {
  double area = 0;
  for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
    const auto [ax, ay] = corners[i];
    const auto [bx, by] = corners[i + 1];
    const auto [cx, cy] = corners[i + 2];
    area += std::abs((double(bx) - ax) * (double(cy) - ay) - (double(cx) - ax) * (double(by) - ay)) / 2;
  }
  return area;
}

TEST(BuildTextOutlines, TriangulatesLabelsOnceAndPlacesThemTopDown) {
  const float size = 20;
  const auto first = BuildTextOutlines("OB", size, "");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.size() % 3, 0u);
  const std::size_t cached = detail::NumCachedGlyphTriangles();
  EXPECT_EQ(BuildTextOutlines("BO", size, ""), BuildTextOutlines("BO", size, ""));
  EXPECT_EQ(detail::NumCachedGlyphTriangles(), cached);  // no glyph built again

  // The triangles cover the outline area, holes left out, at the same flattening.
  const LoadedFont& font = FallbackFont();
  const double scale = size / (font.ascent - font.descent);
  const double outlineArea = OutlineArea(BuildGlyphOutlines("OB", size, 4 * scale, font));
  EXPECT_NEAR(TriangleArea(first), outlineArea, outlineArea * 1e-4);

  // y down from the ascender: a capital lies between the cap top and the baseline.
  const auto capital = BuildTextOutlines("H", size, "");
  float minY = 1e9f, maxY = -1e9f;
  for (const auto& [x, y] : capital) minY = std::min(minY, y), maxY = std::max(maxY, y);
  EXPECT_GT(minY, 0);
  EXPECT_NEAR(maxY, font.ascent * scale, 1e-3);
  // A second line lies one line advance lower; an unknown font falls back.
  const auto lowered = BuildTextOutlines("\nH", size, "");
  ASSERT_EQ(lowered.size(), capital.size());
  EXPECT_NEAR(lowered[0].second - capital[0].second, (font.ascent - font.descent + font.lineGap) * scale, 1e-3);
  EXPECT_EQ(BuildTextOutlines("H", size, "system/Nowhere/Regular"), capital);
}

}  // namespace
}  // namespace text
