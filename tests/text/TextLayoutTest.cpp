// Font loading, layout against stb_truetype's own metrics, and measuring.
#include <gtest/gtest.h>

#include "text/LoadedFont.h"
#include "text/TextLayout.h"

namespace text {
namespace {

// Comparing addresses shows that a repeated id gives the same object, not an equal copy. The
// unknown id is asked for twice so that the answer after a first failure is checked as well.
TEST(LoadFont, ServesBuiltInFontsAndCachesEveryAnswer) {
  EXPECT_EQ(LoadFont(""), &FallbackFont());
  const LoadedFont* serif = LoadFont("source-serif-4");
  ASSERT_NE(serif, nullptr);
  EXPECT_TRUE(serif->bytes.empty());  // built-in data lies in the program
  EXPECT_EQ(LoadFont("source-serif-4"), serif);
  const LoadedFont* mono = LoadFont("source-code-pro");
  ASSERT_NE(mono, nullptr);
  EXPECT_NE(mono, serif);
  EXPECT_EQ(LoadFont("system/Nowhere/Regular"), nullptr);
  EXPECT_EQ(LoadFont("system/Nowhere/Regular"), nullptr);
  EXPECT_EQ(LoadFont("Source-Serif-4"), nullptr);  // ids are exact
  EXPECT_TRUE(IsFontAvailable(""));
  EXPECT_FALSE(IsFontAvailable("system/Nowhere/Regular"));
  for (const LoadedFont* font : {&FallbackFont(), serif, mono}) EXPECT_GT(font->ascent, font->descent);
}

// Pen positions computed with stb_truetype's code-point functions, independent of the layout.
std::vector<double> ExpectedPens(const LoadedFont& font, std::u32string_view text, bool* kerned) {
  // A second stbtt_fontinfo is set up over the same bytes and font offset; it borrows the data, so
  // font must stay alive during the call.
  stbtt_fontinfo info;
  EXPECT_TRUE(stbtt_InitFont(&info, font.info.data, font.info.fontstart));
  std::vector<double> pens;
  double pen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0) {
      // Kerning against the previous character moves the pen before it is recorded, the
      // character's own advance after. With advances 600 and 500 and a kern of -40 the pens are 0,
      // 560 and 1060. The kerned flag is only ever raised, so the caller has to start it at false.
      const int kern = stbtt_GetCodepointKernAdvance(&info, static_cast<int>(text[i - 1]), static_cast<int>(text[i]));
      *kerned = *kerned || kern != 0;
      pen += kern;
    }
    pens.push_back(pen);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, static_cast<int>(text[i]), &advance, &bearing);
    pen += advance;
  }
  // The last entry is the pen after the final character, which is the line width; the result is
  // therefore one longer than the text.
  pens.push_back(pen);
  return pens;
}

TEST(LayoutText, AgreesWithStbAdvancesAndKerning) {
  // The built-in fonts keep 'GPOS', so they kern as stb_truetype reads them.
  const LoadedFont* serif = LoadFont("source-serif-4");
  ASSERT_NE(serif, nullptr);
  const std::u32string sample = U"AVATAR To Wa.";
  bool kerned = false;
  const std::vector<double> pens = ExpectedPens(*serif, sample, &kerned);
  // Without a kerned pair in the sample, a layout that ignored kerning would pass the comparisons
  // below.
  EXPECT_TRUE(kerned) << "the sample should hold kerned pairs";
  const TextLayout layout = LayoutText("AVATAR To Wa.", *serif);
  // The sample is ASCII, so bytes, code points and glyphs share one index. The check has to stop
  // the test on a mismatch because the loop indexes glyphs.
  ASSERT_EQ(layout.glyphs.size(), sample.size());
  for (std::size_t i = 0; i < sample.size(); ++i) {
    SCOPED_TRACE(i);
    // Expected pens are sums of whole font units, which a double holds exactly, so no tolerance is
    // needed.
    EXPECT_EQ(layout.glyphs[i].x, pens[i]);
    EXPECT_EQ(layout.glyphs[i].line, 0u);
    EXPECT_EQ(layout.glyphs[i].glyph, static_cast<std::uint32_t>(stbtt_FindGlyphIndex(&serif->info, static_cast<int>(sample[i]))));
  }
  EXPECT_EQ(layout.width, pens.back());
  EXPECT_EQ(layout.lineCount, 1u);
}

TEST(LayoutText, BreaksLinesAndSkipsCarriageReturns) {
  const LoadedFont& font = FallbackFont();
  const TextLayout layout = LayoutText("AV\r\nV", font);
  ASSERT_EQ(layout.glyphs.size(), 3u);
  EXPECT_EQ(layout.lineCount, 2u);
  EXPECT_EQ(layout.glyphs[2].line, 1u);
  EXPECT_EQ(layout.glyphs[2].x, 0);  // no kerning across the line feed
  const TextLayout first = LayoutText("AV", font);
  // The width comes from the widest line, here the first, and not from the last one.
  EXPECT_EQ(layout.width, first.width);
  // A carriage return between a pair keeps it kerned as if it were not there.
  EXPECT_EQ(LayoutText("A\rV", font).glyphs[1].x, first.glyphs[1].x);
}

// Each byte of a broken sequence becomes its own replacement glyph, so the expected count in every
// case equals the string's length in bytes: E2 82, cut before its third byte, gives two glyphs and
// not one.
TEST(LayoutText, ReplacesInvalidUtf8ByteByByte) {
  const LoadedFont& font = FallbackFont();
  const auto replacement = static_cast<std::uint32_t>(stbtt_FindGlyphIndex(&font.info, 0xFFFD));
  struct Case {
    const char* name;
    std::string text;
    std::size_t glyphs;
  };
  const Case kCases[] = {{"overlong slash", "\xC0\xAF", 2},  {"lone lead byte", "\xE9", 1},
                         {"surrogate", "\xED\xA0\x80", 3},   {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
                         {"stray continuation", "\x80", 1},  {"cut after two of three", "\xE2\x82", 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TextLayout layout = LayoutText(c.text, font);
    ASSERT_EQ(layout.glyphs.size(), c.glyphs);
    for (const PlacedGlyph& g : layout.glyphs) EXPECT_EQ(g.glyph, replacement);
  }
  // A valid sequence between broken bytes survives.
  const TextLayout mixed = LayoutText("\xFF\xE2\x82\xAC", font);
  // FF gives one replacement, then E2 82 AC decodes as a whole to U+20AC, so four bytes make two
  // glyphs.
  ASSERT_EQ(mixed.glyphs.size(), 2u);
  EXPECT_EQ(mixed.glyphs[1].glyph, static_cast<std::uint32_t>(stbtt_FindGlyphIndex(&font.info, 0x20AC)));
}

TEST(LayoutText, MissingCharacterTakesGlyphZero) {
  const LoadedFont& font = FallbackFont();
  const TextLayout layout = LayoutText("\xF4\x8F\xBF\xBD", font);  // U+10FFFD, private use
  ASSERT_EQ(layout.glyphs.size(), 1u);
  EXPECT_EQ(layout.glyphs[0].glyph, 0u);
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&font.info, 0, &advance, &bearing);
  // The advance must be positive, or the width check would also pass for a layout that dropped the
  // character.
  EXPECT_GT(advance, 0);
  EXPECT_EQ(layout.width, advance);
}

// The scale is the size divided by the ascender-to-descender span, and each further line adds the
// span plus the line gap. With a span of 1200 and a gap of 100, the size is 12, one line advance
// is 13 and two lines measure 25 high.
TEST(MeasureText, ScalesDescenderToAscender) {
  const LoadedFont& font = FallbackFont();
  const double span = font.ascent - font.descent;
  const double size = span / 100;  // scale 0.01
  const double line = (span + font.lineGap) * 0.01;

  // Empty text still has the height of one line.
  const TextSize empty = MeasureText("", size, "");
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, size);
  EXPECT_DOUBLE_EQ(MeasureText("A\nB", size, "").height, line + size);
  EXPECT_EQ(MeasureText("A\r", size, "").height, size);
  EXPECT_EQ(MeasureText("A\r", size, "").width, MeasureText("A", size, "").width);

  int spaceAdvance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&font.info, ' ', &spaceAdvance, &bearing);
  // A trailing space counts towards the width with its full advance.
  EXPECT_DOUBLE_EQ(MeasureText("A ", size, "").width - MeasureText("A", size, "").width, spaceAdvance * 0.01);
  EXPECT_DOUBLE_EQ(MeasureText("Wide", size, "").width, LayoutText("Wide", font).width * 0.01);

  // An id that cannot be loaded measures with the fallback font.
  EXPECT_EQ(MeasureText("Text", size, "system/Nowhere/Regular").width, MeasureText("Text", size, "").width);
  // Another font measures with its own metrics.
  const LoadedFont* mono = LoadFont("source-code-pro");
  ASSERT_NE(mono, nullptr);
  const TextSize monoSize = MeasureText("iiii", 10, "source-code-pro");
  EXPECT_DOUBLE_EQ(monoSize.width, LayoutText("iiii", *mono).width * 10 / (mono->ascent - mono->descent));
}

}  // namespace
}  // namespace text
