// The library index parser: the index's own checks, and which records it takes or skips.
#include "gui/MaterialLibraryIndex.h"

#include <gtest/gtest.h>

#include "gui/library/LibrarySupport.h"

namespace gui {
namespace {

using library_testing::ToBytes;

// Feeds ParseLibraryIndex JSON text and checks its two levels of strictness: a fault in the index
// itself gives one of three messages, while a faulty record is left out and the others are kept.
// Index and Record paste raw text together, so a case can hold JSON of the wrong type or shape,
// and their defaults are valid, so a case states just what it changes. kSha supplies the 64
// lower-case digits a record needs to be taken.
const std::string kSha(64, 'a');

// `materials` goes in as it is, so it need not be an array. `head` replaces the format and version
// together, which lets a case leave one of them out.
std::string Index(const std::string& materials, const std::string& head = R"("format": "plenora-material-library", "version": 1)") {
  return "{" + head + ", \"materials\": " + materials + "}";
}

// `extra` follows sha256 and brings its comma only when it isn't empty. It may repeat a member:
// passing a second "name" gives one object with two of them. Nothing is escaped, so the arguments
// must already be valid inside JSON strings.
std::string Record(const std::string& id, const std::string& extra = "", const std::string& sha = kSha) {
  return R"({"id": ")" + id + R"(", "name": "N", "sha256": ")" + sha + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
}

TEST(MaterialLibraryIndexTest, IndexFailures) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::string isnt = "The material library's index isn't one";
  // Expected for each version tried other than the integer 1: 2, 0, -1, the string "1", 1.0 and
  // none at all.
  const std::string newer = "The material library needs a newer version of Plenora";
  const std::string none = "The material library's index lists no materials";
  const Case kCases[] = {
      {"not json", "{nope", isnt},
      {"an array", "[]", isnt},
      {"the material file's format", Index("[]", R"("format": "plenora-material", "version": 1)"), isnt},
      {"no format", Index("[]", R"("version": 1)"), isnt},
      {"version 2", Index("[]", R"("format": "plenora-material-library", "version": 2)"), newer},
      {"version 0", Index("[]", R"("format": "plenora-material-library", "version": 0)"), newer},
      {"version \"1\"", Index("[]", R"("format": "plenora-material-library", "version": "1")"), newer},
      {"version 1.0", Index("[]", R"("format": "plenora-material-library", "version": 1.0)"), newer},
      {"version -1", Index("[]", R"("format": "plenora-material-library", "version": -1)"), newer},
      {"no version", Index("[]", R"("format": "plenora-material-library")"), newer},
      {"no materials", R"({"format": "plenora-material-library", "version": 1})", none},
      {"materials an object", Index("{}"), none},
      // A credit nested far deeper than any reader walks: refused before a value is built.
      {"credit nested 100,000 deep",
       Index("[" + Record("oak", R"("credit": {"source": )" + std::string(100000, '[') + std::string(100000, ']') + "}") + "]"),
       isnt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseLibraryIndex(ToBytes(c.text));
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.message);
  }
  // Index, materials, record and credit are four levels: 60 more reach the limit of 64.
  const auto nested = [](std::size_t brackets) {
    // The brackets go into the credit's authors, so the record stays acceptable and depth alone
    // decides.
    return Index("[" + Record("oak", R"("credit": {"authors": )" + std::string(brackets, '[') + std::string(brackets, ']') + "}") + "]");
  };
  EXPECT_EQ(ParseLibraryIndex(ToBytes(nested(60)))->size(), 1u);
  // 61 brackets make 65 levels, and then the whole index is refused, not just the record that
  // holds them.
  EXPECT_EQ(ParseLibraryIndex(ToBytes(nested(61))).error(), isnt);
  // An empty array is a valid index without entries, unlike a missing or non-array "materials",
  // which is an error.
  const auto empty = ParseLibraryIndex(ToBytes(Index("[]")));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(MaterialLibraryIndexTest, RecordsTakenAndSkipped) {
  struct Case {
    const char* name;
    std::string record;
    // False still means that parsing succeeds: a skipped record leaves an empty list, not an
    // error.
    bool taken;
  };
  const Case kCases[] = {
      {"oak-1", Record("oak-1"), true},
      {"oak_1", Record("oak_1"), true},
      {"a.b", Record("a.b"), true},
      {"9", Record("9"), true},
      {"128 characters", Record(std::string(128, 'x')), true},
      {"Oak", Record("Oak"), false},
      {".oak", Record(".oak"), false},
      {"a..b", Record("a..b"), false},
      {"oak/1", Record("oak/1"), false},
      {"oak 1", Record("oak 1"), false},
      {"empty id", Record(""), false},
      {"129 characters", Record(std::string(129, 'x')), false},
      {"id a number", R"({"id": 7, "name": "N", "sha256": ")" + kSha + "\"}", false},
      {"no name", R"({"id": "oak", "sha256": ")" + kSha + "\"}", false},
      {"name a number", R"({"id": "oak", "name": 1, "sha256": ")" + kSha + "\"}", false},
      {"upper-case sha256", Record("oak", "", std::string(64, 'A')), false},
      {"63 digits", Record("oak", "", std::string(63, 'a')), false},
      {"65 digits", Record("oak", "", std::string(65, 'a')), false},
      {"not an object", "\"oak\"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The record is alone in its index, so a size of 1 or 0 tells whether it was taken.
    const auto parsed = ParseLibraryIndex(ToBytes(Index("[" + c.record + "]")));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->size(), c.taken ? 1u : 0u);
  }
}

TEST(MaterialLibraryIndexTest, DuplicatesAndMembers) {
  const std::string records =
      "[" + Record("oak", R"("category": "Wood", "tags": ["wood", 3, "oak"], "size": 2048,
                              "credit": {"source": "Acme", "authors": ["Ann", 5], "license": "CC0"})") +
      "," + R"({"id": "elm", "name": "", "sha256": ")" + kSha + "\"}" + "," + Record("elm", R"("size": -1, "tags": "wood")") +
      "," + Record("oak", R"("name": "second")") + "," + Record("ash", R"("size": 1.5)") + "," +
      Record("fir", R"("size": "2048", "credit": "Acme")") + "]";
  const auto parsed = ParseLibraryIndex(ToBytes(Index(records)));
  ASSERT_TRUE(parsed.has_value());
  // Six records went in. The nameless "elm" and the second "oak" are dropped, and the others keep
  // their order: oak, elm, ash, fir.
  ASSERT_EQ(parsed->size(), 4u);
  const MaterialLibraryEntry& oak = (*parsed)[0];
  EXPECT_EQ(oak.id, "oak");
  EXPECT_EQ(oak.category, "Wood");
  // The 3 is dropped from the tags by itself, without costing the record or the other tags.
  EXPECT_EQ(oak.tags, (std::vector<std::string>{"wood", "oak"}));
  EXPECT_EQ(oak.size, 2048u);
  EXPECT_EQ(oak.sha256, kSha);
  // The 5 among the authors is dropped in the same way, and the remaining parts are joined by
  // middle dots.
  EXPECT_EQ(materialfile::CreditText(oak.credit), "Acme \u00B7 Ann \u00B7 CC0");
  // The first "elm" had no name and was skipped, so the second one is taken.
  EXPECT_EQ((*parsed)[1].id, "elm");
  // A size of -1 here, and 1.5 and "2048" below, reads as 0 instead of getting the record skipped.
  // Tags or a credit given as a plain string count as empty.
  EXPECT_EQ((*parsed)[1].size, 0u);
  EXPECT_TRUE((*parsed)[1].tags.empty());
  EXPECT_EQ((*parsed)[1].category, "");
  EXPECT_EQ((*parsed)[2].id, "ash");
  EXPECT_EQ((*parsed)[2].size, 0u);
  EXPECT_EQ((*parsed)[3].id, "fir");
  EXPECT_EQ((*parsed)[3].size, 0u);
  EXPECT_TRUE((*parsed)[3].credit.IsEmpty());
}

}  // namespace
}  // namespace gui
