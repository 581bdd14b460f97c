// Loading installed fonts from a font folder that the tests fill before the first scan:
// damaged faces, kerning tables, files that vanish or appear after the scan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../DamagedFonts.h"
#include "../FontBuilder.h"
#include "text/FontCatalog.h"
#include "text/FontReader.h"
#include "text/GlyphOutlines.h"
#include "text/LoadedFont.h"
#include "text/TextLayout.h"

namespace text {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// The folder named by PLENORA_FONT_DIRS for this process, filled in main().
fs::path gFolder;

// The index is the only link between a damaged file and its test case: the folder is filled and
// the font ids are built from this same name.
std::string DamagedFamily(std::size_t index) { return "Damaged " + std::to_string(index); }

// Each char is widened on its own, so this holds for ASCII only; a multi-byte UTF-8 character
// would come out as several wrong units.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The files get distinct families so that each test can load, delete or inspect its own face
// without disturbing another test's cached font.
void FillFolder(const fs::path& folder) {
  const auto damaged = testing::MakeDamagedFonts(
      [](Bytes& font, std::size_t index) { testing::Rename(font, Widen(DamagedFamily(index)), u"Regular"); });
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    testing::WriteFile(folder / ("damaged-" + std::to_string(i) + ".ttf"), damaged[i].bytes);
  }
  const Bytes sans = testing::RequiredFont(testing::kDejaVuSans);
  auto copy = [&](const char* file, std::u16string family, bool withoutKern = false) {
    Bytes font = sans;
    testing::Rename(font, family, u"Regular");
    if (withoutKern) {
      // A table record begins with its four-byte tag, so overwriting the first byte turns 'kern'
      // into 'xern'. Lookups by tag then miss the table, while its data and all offsets stay where
      // they were.
      const std::size_t record = testing::FindTables(font).at("kern").record;
      font[record] = 'x';
    }
    testing::WriteFile(folder / file, font);
  };
  copy("kern.ttf", u"Kern Sans");
  copy("gpos.ttf", u"Gpos Sans", true);
  copy("vanishing.ttf", u"Vanishing Sans");
  copy("cached.ttf", u"Cached Sans");
  testing::WriteFile(folder / "inter-copy.otf", testing::RequiredFont(testing::kInterRegular));
}

// LoadFont gives null in both cases, so the error text tells them apart: a face the scan could
// list is called damaged, one it could not list is reported as not installed. The list is made
// again here without renaming and has to match the order used to fill the folder.
TEST(InstalledFolder, DamagedFacesAreReportedAsDamaged) {
  std::size_t listed = 0;
  const auto damaged = testing::MakeDamagedFonts();
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(damaged[i].name);
    const std::string id = InstalledFontId(DamagedFamily(i), "Regular");
    const std::string name = DamagedFamily(i) + " Regular";
    EXPECT_EQ(LoadFont(id), nullptr);
    const auto check = CheckFontForEditing("Text", 1, 0.0025, id);
    ASSERT_FALSE(check.has_value());
    if (damaged[i].listed) {
      ++listed;
      EXPECT_TRUE(IsKnownFont(id));
      EXPECT_EQ(check.error(), "The font " + name + " is damaged and can't be read. Choose another font to edit the text.");
    } else {
      EXPECT_FALSE(IsKnownFont(id));
      EXPECT_EQ(check.error(), "The font " + name + " isn't installed on this computer. Choose another font to edit the text.");
    }
    // Measuring and labels fall back to the default font.
    EXPECT_EQ(MeasureText("Text", 10, id).width, MeasureText("Text", 10, "").width);
  }
  // At most two kinds of damage may keep a face out of the list; otherwise the damaged branch
  // above would hardly be exercised.
  EXPECT_GE(listed, damaged.size() - 2);
}

TEST(InstalledFolder, InstalledFacesKernOnlyThroughACheckedKernTable) {
  const LoadedFont* kern = LoadFont("system/Kern Sans/Regular");
  const LoadedFont* gpos = LoadFont("system/Gpos Sans/Regular");
  ASSERT_NE(kern, nullptr);
  ASSERT_NE(gpos, nullptr);
  EXPECT_EQ(kern->bytes.size(), fs::file_size(gFolder / "kern.ttf"));

  // The pair's value as the 'kern' table lists it, read through stb_truetype's table reader.
  const int a = stbtt_FindGlyphIndex(&kern->info, 'A'), v = stbtt_FindGlyphIndex(&kern->info, 'V');
  // The table length is asked for first so that the buffer can take every entry.
  std::vector<stbtt_kerningentry> table(static_cast<std::size_t>(stbtt_GetKerningTableLength(&kern->info)));
  ASSERT_FALSE(table.empty());
  (void)stbtt_GetKerningTable(&kern->info, table.data(), static_cast<int>(table.size()));
  int listedKern = 0;
  for (const auto& entry : table) {
    if (entry.glyph1 == a && entry.glyph2 == v) listedKern = entry.advance;
  }
  // A zero value would make the kerned and unkerned positions equal and the comparison below
  // meaningless.
  ASSERT_NE(listedKern, 0);
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&kern->info, a, &advance, &bearing);

  // The second glyph's x is the first advance plus the kern: an advance of 1400 with a kern of
  // -100 gives 1300, and the face without the table gives 1400.
  EXPECT_EQ(LayoutText("AV", *kern).glyphs[1].x, advance + listedKern);
  // Without 'kern' the face does not kern, although its 'GPOS' would.
  EXPECT_EQ(LayoutText("AV", *gpos).glyphs[1].x, advance);
}

// Outlines follow the order of the text, so the first is the O with one hole and the second the B
// with two.
TEST(InstalledFolder, InstalledFacesOfBothOutlineFormatsGiveOutlines) {
  for (const char* id : {"system/Inter/Bold", "system/DejaVu Sans/Book", "system/Kern Sans/Regular"}) {
    SCOPED_TRACE(id);
    const auto outlines = CheckFontForEditing("OB", 10, 0.025, id);
    ASSERT_TRUE(outlines.has_value());
    ASSERT_EQ(outlines->size(), 2u);
    EXPECT_EQ((*outlines)[0].holes.size(), 1u);
    EXPECT_EQ((*outlines)[1].holes.size(), 2u);
    EXPECT_FALSE(BuildTextOutlines("OB", 12, id).empty());
  }
  // The installed copy of the default font's face is not listed.
  EXPECT_FALSE(IsKnownFont("system/Inter/Regular"));
}

// The scan has listed the face, so it stays known, but its bytes are read only on loading. This
// must be the first load of this face in the process, since a cached font would survive the
// deletion.
TEST(InstalledFolder, AFileDeletedAfterTheScanIsDamaged) {
  ASSERT_TRUE(IsKnownFont("system/Vanishing Sans/Regular"));
  fs::remove(gFolder / "vanishing.ttf");
  EXPECT_EQ(CheckFontForEditing("A", 1, 0.0025, "system/Vanishing Sans/Regular").error(),
            "The font Vanishing Sans Regular is damaged and can't be read. Choose another font to edit the text.");
}

TEST(InstalledFolder, LoadedFontsOutliveTheirFilesAndTheScanRunsOnce) {
  const LoadedFont* cached = LoadFont("system/Cached Sans/Regular");
  ASSERT_NE(cached, nullptr);
  fs::remove(gFolder / "cached.ttf");
  EXPECT_EQ(LoadFont("system/Cached Sans/Regular"), cached);

  Bytes later = testing::RequiredFont(testing::kDejaVuSans);
  testing::Rename(later, u"Later Sans", u"Regular");
  testing::WriteFile(gFolder / "later.ttf", later);
  // The load at the top of this test has already forced the scan, so a file written now stays
  // unknown even when the test runs alone.
  EXPECT_FALSE(IsKnownFont("system/Later Sans/Regular"));
  EXPECT_EQ(LoadFont("system/Later Sans/Regular"), nullptr);
}

}  // namespace
}  // namespace text

// The folder must be filled and the variable set before any test touches a font, because the scan
// happens once per process. The folder object lives in main so that it spans the whole run.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  text::testing::TempFolder folder;
  text::gFolder = folder.Path();
  try {
    text::FillFolder(folder.Path());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Could not prepare the font folder: %s\n", error.what());
    return 1;
  }
  // The final 1 replaces a value inherited from the environment, so the tests see this folder and
  // not the caller's.
  setenv("PLENORA_FONT_DIRS", folder.Path().c_str(), 1);
  return RUN_ALL_TESTS();
}
