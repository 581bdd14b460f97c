// The face probe, the 'name' table reader and byte-range reads.
#include <gtest/gtest.h>

#include <sstream>

#include "FontBuilder.h"
#include "text/FontReader.h"

namespace text {
namespace {

using testing::Bytes;
using testing::NameRecord;

std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

TEST(AppendUtf8, EncodesEachLengthAndReplacesWhatHasNoForm) {
  struct Case {
    std::uint32_t codePoint;
    std::string expected;
  };
  const Case kCases[] = {{0x41, "A"},
                         {0xE9, "\xC3\xA9"},
                         {0x7FF, "\xDF\xBF"},
                         {0x20AC, "\xE2\x82\xAC"},
                         {0x1F600, "\xF0\x9F\x98\x80"},
                         {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                         {0xD800, "\xEF\xBF\xBD"},
                         {0x110000, "\xEF\xBF\xBD"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.codePoint);
    std::string out = "x";
    AppendUtf8(out, c.codePoint);
    EXPECT_EQ(out, "x" + c.expected);
  }
}

TEST(ReadFontNames, PicksRecordsByPriorityAndSlot) {
  struct Case {
    const char* name;
    std::vector<NameRecord> records;
    std::optional<FontNames> expected;
  };
  using testing::Latin1;
  using testing::Utf16;
  const Case kCases[] = {
      {"windows us english", {{3, 1, 0x0409, 1, Utf16(u"Alpha")}, {3, 1, 0x0409, 2, Utf16(u"Bold")}},
       FontNames{"Alpha", "Bold"}},
      {"mac roman byte becomes latin-1", {{1, 0, 0, 1, Latin1("Caf\xE9")}}, FontNames{Utf8(u8"Café"), "Regular"}},
      {"first of equal priority wins", {{3, 1, 0x0407, 1, Utf16(u"First")}, {3, 1, 0x040C, 1, Utf16(u"Second")}},
       FontNames{"First", "Regular"}},
      {"us english beats an earlier other language",
       {{3, 1, 0x0407, 1, Utf16(u"German")}, {3, 1, 0x0409, 1, Utf16(u"English")}}, FontNames{"English", "Regular"}},
      {"windows beats mac and unicode",
       {{0, 3, 0, 1, Utf16(u"Unicode")}, {1, 0, 0, 1, Latin1("Mac")}, {3, 10, 5, 1, Utf16(u"Win")}},
       FontNames{"Win", "Regular"}},
      {"spaces only are ignored", {{3, 1, 0x0409, 1, Utf16(u" \t ")}, {1, 0, 0, 1, Latin1("Kept")}},
       FontNames{"Kept", "Regular"}},
      {"typographic family wins over a better-ranked family",
       {{3, 1, 0x0409, 1, Utf16(u"Family Light")}, {0, 3, 0, 16, Utf16(u"Family")}, {3, 1, 0x0409, 17, Utf16(u"Light")},
        {3, 1, 0x0409, 2, Utf16(u"Regular")}},
       FontNames{"Family", "Light"}},
      {"trimmed of tab, line feed, return and space", {{3, 1, 0x0409, 1, Utf16(u"\r\n Name\t ")}},
       FontNames{"Name", "Regular"}},
      {"surrogate pair and lone surrogate",
       {{3, 1, 0x0409, 1, Utf16(u"A\U0001F600B")}, {3, 1, 0x0409, 2, Utf16(std::u16string(u"x") + char16_t(0xDC00))}},
       FontNames{Utf8(u8"A\U0001F600B"), Utf8(u8"x\uFFFD")}},
      {"unknown platform never taken", {{2, 0, 0, 1, Latin1("ISO")}}, std::nullopt},
      {"mac with another encoding never taken", {{1, 1, 0, 1, Latin1("Mac")}}, std::nullopt},
      {"subfamily without family", {{3, 1, 0x0409, 2, Utf16(u"Bold")}}, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFontNames(testing::NameTable(c.records)), c.expected);
  }
}

TEST(ReadFontNames, RefusesTablesAndRecordsThatRunPastTheEnd) {
  Bytes table = testing::NameTable({{3, 1, 0x0409, 1, testing::Utf16(u"Name")}});
  EXPECT_FALSE(ReadFontNames(std::span(table).first(5)).has_value());
  // A count that claims more records than the table holds.
  Bytes tooMany = table;
  testing::SetU16(tooMany, 2, 50);
  EXPECT_FALSE(ReadFontNames(tooMany).has_value());
  // A string cut off by the end of the table is skipped, not read past the end.
  Bytes cut(table.begin(), table.end() - 1);
  EXPECT_FALSE(ReadFontNames(cut).has_value());
  // An odd trailing byte of a UTF-16 string is ignored.
  Bytes odd = testing::NameTable({{3, 1, 0x0409, 1, testing::Utf16(u"Ab")}});
  odd.push_back(0x41);
  testing::SetU16(odd, 6 + 8, 5);
  EXPECT_EQ(ReadFontNames(odd)->family, "Ab");
}

TEST(ReadFileRange, ReadsExactlyOrNothing) {
  std::istringstream in(std::string("0123456789"));
  EXPECT_EQ(ReadFileRange(in, 2, 3), (std::vector<std::uint8_t>{'2', '3', '4'}));
  EXPECT_FALSE(ReadFileRange(in, 8, 3).has_value());  // runs past the end
  EXPECT_EQ(ReadFileRange(in, 0, 0), std::vector<std::uint8_t>{});
  // The failed read above does not spoil the next one.
  EXPECT_EQ(ReadFileRange(in, 7, 3), (std::vector<std::uint8_t>{'7', '8', '9'}));
  EXPECT_FALSE(ReadFileRange(in, 11, 1).has_value());
  EXPECT_FALSE(ReadFileRange(in, ~0ull, 1).has_value());
  // A huge count that the stream cannot fill fails without reserving it.
  EXPECT_FALSE(ReadFileRange(in, 0, 1ull << 40).has_value());
}

// A face that passes the probe: the required tables with placeholder bytes and a 'name' table.
Bytes ProbeFace(std::u16string_view family, std::vector<std::string> outlineTags = {"glyf", "loca"}) {
  std::vector<testing::Table> tables;
  for (const std::string& tag : outlineTags) tables.push_back({tag, Bytes(8, 0)});
  for (const char* tag : {"cmap", "head", "hhea", "hmtx"}) tables.push_back({tag, Bytes(8, 0)});
  tables.push_back({"name", testing::SimpleNameTable(family, u"Book")});
  return testing::BuildSfnt(0x00010000, tables);
}

std::vector<std::pair<std::uint32_t, FontNames>> Probe(const Bytes& file) {
  std::istringstream in(std::string(file.begin(), file.end()));
  return ProbeFontFaces(in, file.size());
}

TEST(ProbeFontFaces, ListsUsableFacesWithTheirIndexes) {
  EXPECT_EQ(Probe(ProbeFace(u"Solo")),
            (std::vector<std::pair<std::uint32_t, FontNames>>{{0, FontNames{"Solo", "Book"}}}));
  // 'glyf' without 'loca' passes when 'CFF ' is there too.
  EXPECT_EQ(Probe(ProbeFace(u"Mixed", {"glyf", "CFF "})).size(), 1u);

  struct Case {
    const char* name;
    Bytes file;
  };
  Bytes badVersion = ProbeFace(u"Version");
  testing::SetU32(badVersion, 0, 0x12345678);
  const Case kRefused[] = {
      {"no outlines", ProbeFace(u"None", {})},
      {"glyf without loca", ProbeFace(u"Glyf", {"glyf"})},
      {"hidden family", ProbeFace(u".Hidden")},
      {"bad version", badVersion},
      {"too short", Bytes(11, 0)},
  };
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Probe(c.file).empty());
  }
}

TEST(ProbeFontFaces, ProbesCollectionsFaceByFace) {
  // The second face's 'name' record runs past the end of the file; the others stay listed.
  std::vector<Bytes> faces = {ProbeFace(u"One"), ProbeFace(u"Two"), ProbeFace(u"Three")};
  Bytes collection = testing::BuildCollection(faces);
  const std::size_t second = testing::GetU32(collection, 16);
  const auto tables = testing::FindTables(collection, second);
  testing::SetU32(collection, tables.at("name").record + 12, static_cast<std::uint32_t>(collection.size()));
  const auto listed = Probe(collection);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], (std::pair<std::uint32_t, FontNames>{0, {"One", "Book"}}));
  EXPECT_EQ(listed[1], (std::pair<std::uint32_t, FontNames>{2, {"Three", "Book"}}));

  // 256 faces are probed; 0 and 257 give nothing.
  std::vector<Bytes> many(256, ProbeFace(u"Many"));
  EXPECT_EQ(Probe(testing::BuildCollection(many)).size(), 256u);
  many.push_back(ProbeFace(u"Many"));
  EXPECT_TRUE(Probe(testing::BuildCollection(many)).empty());
  EXPECT_TRUE(Probe(testing::BuildCollection({})).empty());
}

TEST(ProbeFontFaces, TrustsOnlyTheGivenFileSize) {
  // A table that reaches past the size the file system reported skips the face.
  const Bytes face = ProbeFace(u"Sized");
  std::istringstream in(std::string(face.begin(), face.end()));
  EXPECT_TRUE(ProbeFontFaces(in, face.size() - 4).empty());
  EXPECT_EQ(ProbeFontFaces(in, face.size()).size(), 1u);
}

}  // namespace
}  // namespace text
