// Face validation: real fonts pass, damaged and hand-made faulty faces are refused.
#include <gtest/gtest.h>

#include "DamagedFonts.h"
#include "FontBuilder.h"
#include "text/FontValidation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace text {
namespace {

using testing::Bytes;
using testing::Component;
using testing::GlyphSpec;
using testing::TrueTypeSpec;

bool Accepts(const Bytes& font, std::uint32_t face = 0) {
  const auto info = ParseFontFile(font, face);
  return info && (!info->isCff || CheckCffStructures(info->cffData, info->numGlyphs));
}

TEST(FontValidation, RefusesEveryDamagedFileAndSurvivesTheFuzzEntry) {
  ASSERT_TRUE(Accepts(testing::RequiredFont(testing::kDejaVuSans)));
  ASSERT_TRUE(Accepts(testing::RequiredFont(testing::kInterRegular)));
  for (const testing::DamagedFont& font : testing::MakeDamagedFonts()) {
    SCOPED_TRACE(font.name);
    EXPECT_FALSE(Accepts(font.bytes));
    EXPECT_EQ(LLVMFuzzerTestOneInput(font.bytes.data(), font.bytes.size()), 0);
  }
}

TEST(FontValidation, SurvivesEveryTruncationOfARealHeader) {
  // Every prefix of the first kilobytes: directory and table reads stay inside the bytes.
  const Bytes inter = testing::RequiredFont(testing::kInterRegular);
  for (std::size_t size = 0; size < 2048; size += 7) {
    EXPECT_EQ(LLVMFuzzerTestOneInput(inter.data(), size), 0);
    EXPECT_FALSE(ParseFontFile(std::span(inter).first(size), 0).has_value());
  }
}

// A square glyph with one contour of four on-curve points.
GlyphSpec Square(int size = 400) {
  return GlyphSpec{{{{0, 0}, {size, 0}, {size, size}, {0, size}}}, {}, {}, 500};
}

TrueTypeSpec SquareFont() {
  TrueTypeSpec spec;
  spec.glyphs = {GlyphSpec{}, Square()};
  spec.cmap = {{'A', 1}};
  return spec;
}

TEST(FontValidation, AcceptsAHandMadeFontAndReportsItsFields) {
  const Bytes font = testing::BuildTrueType(SquareFont());
  const auto info = ParseFontFile(font, 0);
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->isCff);
  EXPECT_EQ(info->numGlyphs, 2u);
  EXPECT_FALSE(info->kernUsable);
}

TEST(FontValidation, FaceIndexMustNameAFace) {
  const Bytes single = testing::BuildTrueType(SquareFont());
  EXPECT_FALSE(ParseFontFile(single, 1).has_value());
  const Bytes collection = testing::BuildCollection({single, single});
  EXPECT_TRUE(ParseFontFile(collection, 1).has_value());
  EXPECT_FALSE(ParseFontFile(collection, 2).has_value());
}

TEST(FontValidation, NeedsOutlinesOfOneKind) {
  const Bytes font = testing::BuildTrueType(SquareFont());
  auto retag = [&](const char* from, const char* to) {
    Bytes copy = font;
    const auto record = testing::FindTables(copy).at(from).record;
    std::copy(to, to + 4, copy.begin() + static_cast<std::ptrdiff_t>(record));
    return copy;
  };
  // Without 'glyf' and without 'CFF '; with 'glyf' but no 'loca' (also when 'CFF ' is named).
  EXPECT_FALSE(ParseFontFile(retag("glyf", "xxxx"), 0).has_value());
  EXPECT_FALSE(ParseFontFile(retag("loca", "xxxx"), 0).has_value());
  EXPECT_FALSE(ParseFontFile(retag("loca", "CFF "), 0).has_value());
  // A table whose record has offset 0 counts as missing.
  Bytes zero = font;
  testing::SetU32(zero, testing::FindTables(zero).at("maxp").record + 8, 0);
  EXPECT_FALSE(ParseFontFile(zero, 0).has_value());
}

// A chain of `depth` composite glyphs above a square: glyph 1 is the square, glyph k + 1
// refers to glyph k.
TrueTypeSpec CompositeChain(int depth) {
  TrueTypeSpec spec = SquareFont();
  for (int k = 1; k <= depth; ++k) {
    spec.glyphs.push_back(GlyphSpec{{}, {Component{static_cast<std::uint16_t>(k), 0x0002, {0, 0}}}, {}, 500});
  }
  return spec;
}

TEST(FontValidation, BoundsCompositeNesting) {
  EXPECT_TRUE(ParseFontFile(testing::BuildTrueType(CompositeChain(16)), 0).has_value());
  EXPECT_FALSE(ParseFontFile(testing::BuildTrueType(CompositeChain(17)), 0).has_value());

  // A cycle through two glyphs.
  TrueTypeSpec cycle = SquareFont();
  cycle.glyphs.push_back(GlyphSpec{{}, {Component{3, 0x0002, {0, 0}}}, {}, 500});
  cycle.glyphs.push_back(GlyphSpec{{}, {Component{2, 0x0002, {0, 0}}}, {}, 500});
  EXPECT_FALSE(ParseFontFile(testing::BuildTrueType(cycle), 0).has_value());

  // Doubling at each level: 2^16 references to the square once fully expanded.
  TrueTypeSpec doubling = SquareFont();
  for (int k = 1; k <= 16; ++k) {
    const auto below = static_cast<std::uint16_t>(k);
    doubling.glyphs.push_back(GlyphSpec{{}, {Component{below, 0x0002, {0, 0}}, Component{below, 0x0002, {0, 0}}}, {}, 500});
  }
  EXPECT_FALSE(ParseFontFile(testing::BuildTrueType(doubling), 0).has_value());
  doubling.glyphs.pop_back();  // 2^15 references, fewer than 65,537 in all
  EXPECT_TRUE(ParseFontFile(testing::BuildTrueType(doubling), 0).has_value());

  // A component naming a glyph past numGlyphs.
  TrueTypeSpec outside = SquareFont();
  outside.glyphs.push_back(GlyphSpec{{}, {Component{7, 0x0002, {0, 0}}}, {}, 500});
  EXPECT_FALSE(ParseFontFile(testing::BuildTrueType(outside), 0).has_value());
}

TEST(FontValidation, WalksComponentArgumentsAsTheOutlineReaderDoes) {
  // Point-matching arguments (ARGS_ARE_XY_VALUES clear) take no bytes in the walk, so a record
  // that ends right after the component passes...
  TrueTypeSpec matching = SquareFont();
  matching.glyphs.push_back(GlyphSpec{{}, {Component{1, 0x0000, {}}}, {}, 500});
  EXPECT_TRUE(ParseFontFile(testing::BuildTrueType(matching), 0).has_value());
  // ...while word arguments must fit in the record.
  TrueTypeSpec words = SquareFont();
  words.glyphs.push_back(GlyphSpec{{}, {Component{1, 0x0003, {0, 0}}}, {}, 500});
  EXPECT_FALSE(ParseFontFile(testing::BuildTrueType(words), 0).has_value());
  words.glyphs.back().components[0].extra = {0, 0, 0, 0};
  EXPECT_TRUE(ParseFontFile(testing::BuildTrueType(words), 0).has_value());
  // A two-by-two transform needs its eight bytes.
  TrueTypeSpec transform = SquareFont();
  transform.glyphs.push_back(GlyphSpec{{}, {Component{1, 0x0082, {0, 0, 0x40, 0, 0, 0}}}, {}, 500});
  EXPECT_FALSE(ParseFontFile(testing::BuildTrueType(transform), 0).has_value());
}

TEST(FontValidation, ChecksSimpleGlyphRecords) {
  // A final contour of one off-curve point would make the reader look past the points.
  TrueTypeSpec offCurve = SquareFont();
  offCurve.glyphs[1].contours.push_back({{50, 50, false}});
  EXPECT_FALSE(ParseFontFile(testing::BuildTrueType(offCurve), 0).has_value());
  offCurve.glyphs[1].contours.back()[0].onCurve = true;
  EXPECT_TRUE(ParseFontFile(testing::BuildTrueType(offCurve), 0).has_value());

  // Coordinates cut off by the end of the record.
  Bytes cut = testing::BuildTrueType(SquareFont());
  const auto tables = testing::FindTables(cut);
  const std::size_t loca = tables.at("loca").offset;
  testing::SetU32(cut, loca + 8, testing::GetU32(cut, loca + 8) - 2);
  EXPECT_FALSE(ParseFontFile(cut, 0).has_value());

  // A flag repeat count that claims more flags than points is fine; one past the record is not.
  TrueTypeSpec repeat = SquareFont();
  Bytes record = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0x09, 3};  // 4 points, one flag repeated
  for (int i = 0; i < 16; ++i) record.push_back(0);                    // x and y words
  repeat.glyphs[1].raw = record;
  EXPECT_TRUE(ParseFontFile(testing::BuildTrueType(repeat), 0).has_value());
  record.resize(15);  // the repeat count itself is missing
  repeat.glyphs[1].raw = record;
  EXPECT_FALSE(ParseFontFile(testing::BuildTrueType(repeat), 0).has_value());
}

TEST(FontValidation, KernTableIsUsableOnlyWhenItsPairsFit) {
  TrueTypeSpec spec = SquareFont();
  spec.kernPairs = {{(1u << 16) | 1u, -50}};
  Bytes font = testing::BuildTrueType(spec);
  EXPECT_TRUE(ParseFontFile(font, 0)->kernUsable);
  const std::size_t kern = testing::FindTables(font).at("kern").offset;
  testing::SetU16(font, kern + 10, 2);  // two pairs claimed, one present
  const auto info = ParseFontFile(font, 0);
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->kernUsable);
}

TEST(FontValidation, ChecksMetricsCounts) {
  struct Case {
    const char* name;
    const char* table;
    std::size_t offset;
    std::uint16_t value;
  };
  const Case kCases[] = {{"no glyphs", "maxp", 4, 0},
                         {"no metrics", "hhea", 34, 0},
                         {"more metrics than glyphs", "hhea", 34, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes font = testing::BuildTrueType(SquareFont());
    testing::SetU16(font, testing::FindTables(font).at(c.table).offset + c.offset, c.value);
    EXPECT_FALSE(ParseFontFile(font, 0).has_value());
  }
}

TEST(CheckCffIndex, ReportsCountAndBounds) {
  struct Case {
    const char* name;
    Bytes buffer;
    std::uint64_t offset;
    CffIndexCheck expected;
  };
  const Case kCases[] = {
      {"empty index", {0, 0}, 0, {0, true}},
      {"two entries", {0, 2, 1, 1, 2, 4, 'a', 'b', 'c'}, 0, {2, true}},
      {"data past the end", {0, 2, 1, 1, 2, 5, 'a', 'b', 'c'}, 0, {2, false}},
      {"last offset zero", {0, 1, 1, 1, 0}, 0, {1, false}},
      {"offset size 5", {0, 1, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0, {1, false}},
      {"offset array cut", {0, 3, 2, 0, 1}, 0, {3, false}},
      {"count cut", {0}, 0, {0, false}},
      {"offset past the buffer", {0, 0}, 5, {0, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const CffIndexCheck result = CheckCffIndex(c.buffer, c.offset);
    EXPECT_EQ(result.count, c.expected.count);
    EXPECT_EQ(result.ok, c.expected.ok);
  }
}

// A minimal CFF table: header, Name INDEX, Top DICT INDEX holding `topDict`, empty String and
// Global Subr INDEXes, then `rest`.
Bytes Cff(const Bytes& topDict, const Bytes& rest = {}) {
  Bytes cff = {1, 0, 4, 1};
  Bytes name = {0, 1, 1, 1, 2, 'X'};
  cff.insert(cff.end(), name.begin(), name.end());
  Bytes top = {0, 1, 1, 1, static_cast<std::uint8_t>(topDict.size() + 1)};
  top.insert(top.end(), topDict.begin(), topDict.end());
  cff.insert(cff.end(), top.begin(), top.end());
  cff.insert(cff.end(), {0, 0, 0, 0});
  cff.insert(cff.end(), rest.begin(), rest.end());
  return cff;
}

TEST(CheckCffStructures, FollowsTheTopDict) {
  // Header 4 + Name 6 + Top INDEX 5 + DICT + 4 empty INDEX bytes; CharStrings right after.
  auto charStringsAt = [](std::size_t dictSize) { return static_cast<std::uint8_t>(4 + 6 + 5 + dictSize + 4 + 139); };
  const Bytes twoGlyphs = {0, 2, 1, 1, 2, 3, 14, 14};  // two endchar charstrings
  const Bytes good = Cff({charStringsAt(2), 17}, twoGlyphs);
  EXPECT_TRUE(CheckCffStructures(good, 2));
  EXPECT_FALSE(CheckCffStructures(good, 3));  // fewer CharStrings than glyphs

  struct Case {
    const char* name;
    Bytes cff;
  };
  const Case kRefused[] = {
      {"no CharStrings operator", Cff({139, 15}, twoGlyphs)},
      {"CharStrings offset past the table", Cff({28, 0x10, 0, 17}, twoGlyphs)},
      {"CharStrings offset as a real number", Cff({30, 0x1F, 17}, twoGlyphs)},
      {"reserved operand byte", Cff({255, charStringsAt(3), 17}, twoGlyphs)},
      {"Private DICT past the table", Cff({charStringsAt(5), 17, 239, 140, 18}, twoGlyphs)},
      {"FDArray without a valid INDEX", Cff({charStringsAt(7), 17, 200, 12, 36, 139, 12, 37}, twoGlyphs)},
  };
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(CheckCffStructures(c.cff, 2));
    EXPECT_EQ(LLVMFuzzerTestOneInput(c.cff.data(), c.cff.size()), 0);
  }
  EXPECT_FALSE(CheckCffStructures(Bytes(3, 0), 1));
}

}  // namespace
}  // namespace text
