// Font folders, the scan of font files, the choice list, shown names and the font picker.
#include <gtest/gtest.h>

#include "FontBuilder.h"
#include "platform/FontFolders.h"
#include "text/FontCatalog.h"

namespace text {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempFolder;

// The configured string is split at semicolons. Leading, trailing and doubled ones give no entry,
// and a piece is kept untrimmed, so " spaced " stays as it is. The system folders follow, then the
// two under the home folder.
TEST(FontFolders, ConfiguredFoldersComeFirstAsWritten) {
  const std::vector<fs::path> expected = {"D:\\Fonts",         "E:\\More",
                                          " spaced ",          "/usr/share/fonts",
                                          "/usr/local/share/fonts", "/home/u/.local/share/fonts",
                                          "/home/u/.fonts"};
  EXPECT_EQ(platform::FontFoldersFrom(";D:\\Fonts;;E:\\More;; spaced ;", "/home/u"), expected);
  EXPECT_EQ(platform::FontFoldersFrom(std::nullopt, std::nullopt),
            (std::vector<fs::path>{"/usr/share/fonts", "/usr/local/share/fonts"}));
  // An empty home counts as no home, otherwise folders such as "/.fonts" would be added.
  EXPECT_EQ(platform::FontFoldersFrom(";;", ""), (std::vector<fs::path>{"/usr/share/fonts", "/usr/local/share/fonts"}));
}

// One empty glyph is enough here: the scan tests look at names and paths, not at outlines.
Bytes Face(std::u16string family, std::u16string style) {
  testing::TrueTypeSpec spec;
  spec.glyphs = {testing::GlyphSpec{}};
  spec.family = std::move(family);
  spec.style = std::move(style);
  return testing::BuildTrueType(spec);
}

// Keeps the order of the entries, so comparing the result checks the sorting as well as the
// content.
std::vector<std::string> Names(const std::vector<FontEntry>& entries) {
  std::vector<std::string> names;
  for (const FontEntry& e : entries) names.push_back(e.name);
  return names;
}

TEST(ReadFontList, SortsByNameIgnoringAsciiCaseAndKeepsTheFirstOfEachId) {
  TempFolder temp;
  const fs::path a = temp.Path() / "a", b = temp.Path() / "b";
  fs::create_directories(a / "deep" / "deeper");
  fs::create_directories(b);
  testing::WriteFile(a / "bold.ttf", Face(u"arial", u"Bold"));
  // Two levels down and with an upper-case extension, so it is found only if the scan descends and
  // ignores case in the extension.
  testing::WriteFile(a / "deep" / "deeper" / "b.TTF", Face(u"Arial", u"B"));
  testing::WriteFile(b / "black.otf", Face(u"ARIAL", u"Black"));
  testing::WriteFile(a / "xy.ttf", Face(u"X Y", u"Z"));
  // "X Y" + "Z" and "X" + "Y Z" both show as "X Y Z". "x.ttf" sorts before "xy.ttf" because '.' is
  // less than 'y', while sorting by id would put "system/X Y/Z" first, since a space is less than
  // '/'.
  testing::WriteFile(a / "x.ttf", Face(u"X", u"Y Z"));
  // The same face in both folders: the copy whose path sorts first is kept.
  testing::WriteFile(b / "dup.ttf", Face(u"Dup", u"Regular"));
  testing::WriteFile(a / "dup.ttf", Face(u"Dup", u"Regular"));
  // Not font files by name, or not usable.
  testing::WriteFile(a / ".ttf", Face(u"Hidden", u"Name"));
  // The last extension counts: this one is ".bak", and std::filesystem gives ".ttf" above no
  // extension at all.
  testing::WriteFile(a / "font.ttf.bak", Face(u"Backup", u"Regular"));
  testing::WriteFile(a / "junk.ttf", Bytes(100, 0x55));
  // A folder with a font's extension must not be opened as a font.
  fs::create_directories(a / "folder.ttf");

  // Folder b is passed first, yet a/dup.ttf must win, so the order of the arguments does not
  // decide. The missing folder must not stop the scan.
  const auto entries = ReadFontList({b, a, temp.Path() / "missing"});
  // Seven usable faces give six entries, as the two Dup files share an id. A plain byte comparison
  // would put "ARIAL Black" first and "arial Bold" last.
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"Arial B", "ARIAL Black", "arial Bold", "Dup Regular", "X Y Z",
                                                      "X Y Z"}));
  EXPECT_EQ(entries[0].id, "system/Arial/B");
  EXPECT_EQ(entries[0].path, a / "deep" / "deeper" / "b.TTF");
  EXPECT_EQ(entries[3].path, a / "dup.ttf");
  // One shared name, two ids, in path order.
  EXPECT_EQ(entries[4].id, "system/X/Y Z");
  EXPECT_EQ(entries[5].id, "system/X Y/Z");
}

TEST(ReadFontList, ListsCollectionFacesAndFollowsFileLinksOnly) {
  TempFolder temp;
  const fs::path fonts = temp.Path() / "fonts", elsewhere = temp.Path() / "elsewhere";
  fs::create_directories(fonts);
  fs::create_directories(elsewhere);
  testing::WriteFile(fonts / "pair.ttc", testing::BuildCollection({Face(u"Pair", u"One"), Face(u"Pair", u"Two")}));
  testing::WriteFile(elsewhere / "linked.ttf", Face(u"Linked", u"Regular"));
  // Reachable only through the folder link below, so "Inside Regular" in the list would show that
  // the link was entered.
  testing::WriteFile(elsewhere / "inside.ttf", Face(u"Inside", u"Regular"));
  fs::create_symlink(elsewhere / "linked.ttf", fonts / "link.ttf");
  fs::create_directory_symlink(elsewhere, fonts / "folder-link");
  fs::create_symlink(elsewhere / "gone.ttf", fonts / "broken.ttf");

  const auto entries = ReadFontList({fonts});
  ASSERT_EQ(Names(entries), (std::vector<std::string>{"Linked Regular", "Pair One", "Pair Two"}));
  EXPECT_EQ(entries[1].faceIndex, 0u);
  EXPECT_EQ(entries[2].faceIndex, 1u);
  EXPECT_EQ(entries[2].path, fonts / "pair.ttc");
}

TEST(FontCatalog, BuiltInFontsComeFirstAndHideInstalledCopies) {
  const auto& builtIn = BuiltInFonts();
  ASSERT_EQ(builtIn.size(), 3u);
  EXPECT_EQ(builtIn[0].id, "");
  EXPECT_EQ(builtIn[1].id, "source-serif-4");
  EXPECT_EQ(builtIn[2].id, "source-code-pro");
  const auto& choices = FontChoices();
  ASSERT_GE(choices.size(), 3u);
  EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), choices.begin()));
  const auto& installed = ScanFontDirectories();
  EXPECT_EQ(choices.size(), builtIn.size() + installed.size());
  bool sawInterBold = false;
  for (const FontEntry& entry : installed) {
    // Copies are matched by shown name, because built-in ids lack the "system/" prefix and could
    // not equal an installed id.
    for (const FontChoice& font : builtIn) EXPECT_NE(entry.name, font.name);
    sawInterBold = sawInterBold || entry.id == "system/Inter/Bold";
  }
  // Debian's Inter Regular is the default font's file: only its other faces are listed.
  EXPECT_TRUE(sawInterBold);
  // Compares addresses: a second call must hand back the same list, not an equal one.
  EXPECT_EQ(&ScanFontDirectories(), &installed);
}

TEST(FontCatalog, NamesAndKnowsIds) {
  struct Case {
    const char* id;
    const char* name;
  };
  // The family ends at the first slash after "system/", so "Bold/Wide" is all style. An id without
  // both a family and a style is shown unchanged.
  const Case kCases[] = {{"", "Inter Regular"},
                         {"source-serif-4", "DejaVu Serif Book"},
                         {"source-code-pro", "DejaVu Sans Mono Book"},
                         {"system/Arial/Bold", "Arial Bold"},
                         {"system/Arial/Bold/Wide", "Arial Bold/Wide"},
                         {"Courier", "Courier"},
                         {"system/", "system/"},
                         {"system//x", "system//x"},
                         {"system/x", "system/x"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FontDisplayName(c.id), c.name);
  }
  EXPECT_TRUE(IsKnownFont(""));
  EXPECT_TRUE(IsKnownFont("source-code-pro"));
  EXPECT_TRUE(IsKnownFont("system/DejaVu Sans/Bold"));
  // Ids are compared with case, unlike the names when sorting.
  EXPECT_FALSE(IsKnownFont("Source-Code-Pro"));
  EXPECT_FALSE(IsKnownFont("system/Nowhere/Regular"));
}

// A choice row that records what it was shown and picks `pick` (or nothing when negative).
struct FakeRow {
  explicit FakeRow(int chosen) : pick(chosen) {}
  int pick;
  std::vector<std::string> items;
  // Starts at -2 because -1 is a real value, passed for mixed fonts; a row that was not called can
  // be told apart.
  int shownSelected = -2;
  // The returned function holds a pointer to this object, so the FakeRow must stay in place while
  // it is used.
  ChoiceRow Row() {
    return [this](std::string_view, int& selected, std::span<const std::string_view> shown) {
      // Copied into strings, since the views may not outlive the call.
      items.assign(shown.begin(), shown.end());
      shownSelected = selected;
      if (pick < 0) return false;
      selected = pick;
      return true;
    };
  }
};

TEST(FontPicker, SelectsStoresAndMarksMissingFonts) {
  // Positions follow FontChoices: 0 is the default, 1 "source-serif-4" and 2 "source-code-pro". A
  // missing font takes the next index, equal to this count.
  const std::size_t choices = FontChoices().size();
  {
    SCOPED_TRACE("known id, user picks another");
    FakeRow row(1);
    std::string id = "source-code-pro";
    EXPECT_TRUE(FontPicker("Font", id, false, row.Row()));
    EXPECT_EQ(row.shownSelected, 2);
    EXPECT_EQ(row.items.size(), choices);
    EXPECT_EQ(id, "source-serif-4");
  }
  {
    SCOPED_TRACE("missing id, user picks the missing entry");
    FakeRow row(static_cast<int>(choices));
    std::string id = "system/Gone/Regular";
    // Picking the entry that is already selected changes nothing, so the result is false although
    // the row returned true.
    EXPECT_FALSE(FontPicker("Font", id, false, row.Row()));
    ASSERT_EQ(row.items.size(), choices + 1);
    EXPECT_EQ(row.items.back(), "Gone Regular (not installed)");
    EXPECT_EQ(row.shownSelected, static_cast<int>(choices));
    EXPECT_EQ(id, "system/Gone/Regular");
  }
  {
    SCOPED_TRACE("mixed fonts, user picks the default");
    FakeRow row(0);
    std::string id = "system/Gone/Regular";
    EXPECT_TRUE(FontPicker("Font", id, true, row.Row()));
    // With mixed fonts the id is not looked at: nothing is selected, and no "not installed" entry
    // is added even though this font is missing.
    EXPECT_EQ(row.shownSelected, -1);
    EXPECT_EQ(row.items.size(), choices);
    EXPECT_EQ(id, "");
  }
  {
    SCOPED_TRACE("no choice");
    FakeRow row(-1);
    std::string id = "source-serif-4";
    EXPECT_FALSE(FontPicker("Font", id, false, row.Row()));
    EXPECT_EQ(id, "source-serif-4");
  }
}

}  // namespace
}  // namespace text
