// Every DejaVu and Inter face that Debian installs is probed with the names fontconfig
// reports, passes validation and opens in stb_truetype.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "FontBuilder.h"
#include "text/FontReader.h"
#include "text/FontValidation.h"
#include "text/LoadedFont.h"

namespace text {
namespace {

namespace fs = std::filesystem;

// A folder that cannot be opened sets error and gives an end iterator, so it adds no files; the
// minimum count in the test then reports a machine without the fonts.
std::vector<fs::path> DebianFaces() {
  std::vector<fs::path> files;
  for (const char* folder : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/inter"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const auto extension = entry.path().extension();
      if (extension == ".ttf" || extension == ".otf") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Within single quotes the shell takes every character literally except the quote itself, so each
// quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// (face index, family, style) lines as fc-query prints them; nothing when it cannot run.
std::optional<std::string> FcQuery(const fs::path& file) {
  // The doubled backslashes reach fc-query as \t and \n, which it expands itself; [0] takes just
  // the first of a face's names.
  const std::string command =
      "fc-query -f '%{index}\\t%{family[0]}\\t%{style[0]}\\n' " + ShellQuoted(file.string()) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // The exit status is known only once the pipe is closed, and a failed run discards what was
  // read, so partial output is not taken for a full list.
  const int status = pclose(pipe);
  if (status != 0) return std::nullopt;
  return output;
}

TEST(InstalledFonts, DebianFacesMatchFontconfigAndValidate) {
  ASSERT_EQ(std::system("command -v fc-query >/dev/null 2>&1"), 0)
      << "fc-query is missing: install Debian's fontconfig package";
  const std::vector<fs::path> files = DebianFaces();
  ASSERT_GE(files.size(), 10u) << "install fonts-dejavu-core and fonts-inter";
  bool sawCff = false, sawTrueType = false;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const auto expected = FcQuery(file);
    ASSERT_TRUE(expected.has_value()) << "fc-query failed";

    std::ifstream in(file, std::ios::binary);
    std::ostringstream probed;
    // Faces are written in fc-query's tab-separated form, so one string comparison covers index,
    // family, style, order and number of faces.
    for (const auto& [index, names] : ProbeFontFaces(in, fs::file_size(file))) {
      probed << index << '\t' << names.family << '\t' << names.style << '\n';
    }
    EXPECT_EQ(probed.str(), *expected);

    const testing::Bytes bytes = testing::ReadFile(file);
    const auto info = ParseFontFile(bytes, 0);
    ASSERT_TRUE(info.has_value());
    if (info->isCff) {
      sawCff = true;
      EXPECT_TRUE(CheckCffStructures(info->cffData, info->numGlyphs));
    } else {
      sawTrueType = true;
    }
    // stb_truetype keeps a pointer into the data instead of copying it, so bytes is declared first
    // and outlives font.
    LoadedFont font;
    EXPECT_TRUE(InitLoadedFont(font, bytes.data(), 0));
    EXPECT_EQ(static_cast<std::uint32_t>(font.info.numGlyphs), info->numGlyphs);
  }
  // Unless both formats turned up, the loop could pass without the CFF check ever running.
  EXPECT_TRUE(sawCff);
  EXPECT_TRUE(sawTrueType);
}

}  // namespace
}  // namespace text
