// Damaged window layout files and shortcut texts, replayed through their fuzz entry points:
// the interface starts over each and writes a layout it reads again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Defined with the fuzz targets and declared here by hand, so name, C linkage and parameters must
// match the definitions. The two names differ, which lets both entry points be linked into one
// test program.
extern "C" int LayoutFileFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int ShortcutTextFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace std::string_literals;

// Builds the large inputs without long literals; a count of zero gives an empty string.
std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(DamagedLayoutFile, FuzzEntryReplaysDamagedLayouts) {
  // The rows go from empty and cut-off headers through numbers out of range to sheer size: 2000
  // copies of the 23-byte "Same" entry make 46,000 bytes. Rows with a zero byte inside need the s
  // suffix, because a plain literal converted to std::string would end at that byte and lose the
  // rest.
  const std::vector<std::string> layouts = {
      "",
      "\n\n\n",
      "[",
      "[Window]",
      "[Window][",
      "[Window][Outliner]\nPos=",
      "[Window][Outliner]\nPos=99999999999999999999,-99999999999999999999\nSize=-5,-5\nCollapsed=7\n",
      "[Window][Outliner]\nSize=0,0\n[Window][Outliner]\nSize=1e30,nan\n",
      "[Window][Debug##Default]\nPos=60,60\n\0\x01\xFF"s,
      "\xEF\xBB\xBF[Window][\xC3\x28]\nPos=1,1\n",
      Repeated("[Window][Same]\nPos=1,1\n", 2000),
      Repeated("[Window][W", 3000),
      Repeated("[Docking][Data]\nDockSpace ID=0x1 Split=X\n", 200),
      "[PlenoraLayout][Layout]\n" + Repeated("Column=0.3\nSplit=-9e99\nUpper=abc\nLower=\n", 50),
      "[PlenoraLayout][Layout]\nColumn=nan\nSplit=inf\nUpper=" + std::string(3000, 'x') + "\n",
      "[PlenoraPanels][State]\nOutliner=1\nProperties=2\nLayers=-1\nScenes=\n=1\n",
      "[PlenoraFileDialog][State]\nFolder=/nowhere/\0x\nFilter=99999\n"s,
      "[PlenoraScriptEditor][State]\nPath=\nFontScale=-1e300\nOpen=1\n",
      "[Table][0x1,99999999]\nColumn 99999=Width=-1\n",
      std::string(5000, '['),
      std::string(5000, ']') + std::string(5000, '\n'),
  };
  for (const std::string& layout : layouts) {
    // The trace is cut to 40 characters, as some inputs run to thousands. Taking substr from
    // position 0 is valid for the empty input too.
    SCOPED_TRACE(layout.substr(0, 40));
    // The length is passed separately, so zero bytes inside the text reach the entry point. Only
    // the return value is checked here; anything more has to be checked inside the entry point.
    EXPECT_EQ(LayoutFileFuzzOneInput(reinterpret_cast<const std::uint8_t*>(layout.data()), layout.size()), 0);
  }
}

TEST(DamagedShortcuts, FuzzEntryReplaysDamagedShortcuts) {
  // A well-formed line is a menu path, a tab and a shortcut. The rows break this form by leaving
  // out the tab or the path, repeating a path, or giving 10,000 characters where a shortcut is
  // expected.
  const std::vector<std::string> inputs = {
      "",
      "Ctrl+O",
      "File > Open\tCtrl+Shift+O",
      "File > Open\tctrl+o\nEdit > Undo\tCtrl+Z",
      "Tools > Line\tAlt+F12\nTools > Line\tAlt+F13",
      "View > Zoom Extents\tCtrl+Alt+Shift+Ctrl+9",
      "\tCtrl+\n\t+\n\t++++\n\tCtrl+F0\n\tF99999999999999999999",
      "Nowhere\tCtrl+Q\n\xFF\xFE\tAlt+\xC3\x28",
      std::string(10000, '+'),
      "File > Open\t" + std::string(10000, 'C'),
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 40));
    EXPECT_EQ(ShortcutTextFuzzOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
  }
}

}  // namespace
