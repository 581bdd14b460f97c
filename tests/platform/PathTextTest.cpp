// UTF-8 checks of path text: which byte runs are UTF-8, how ill-formed parts are replaced, and
// the two conversions between paths and UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "platform/PathText.h"

namespace {

// The three UTF-8 bytes of U+FFFD, kept as escapes so that the expected text does not depend on
// the encoding of the source.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

struct Utf8Row {
  const char* name;
  std::string bytes;
  bool valid;
  std::string replaced;  ///< with each ill-formed part as U+FFFD
};

// The count is the number of ill-formed parts, not of bytes. A cut character is one part: E2 80 at
// the end of the text gives R(1). Bytes that could never begin a valid sequence together count
// singly: in E0 80 AF the 80 may not follow E0, so it gives R(3).
std::string R(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kReplacement;
  return out;
}

TEST(PathTextTest, ChecksAndReplacesIllFormedUtf8) {
  const std::vector<Utf8Row> rows = {
      {"empty", "", true, ""},
      {"ASCII", "plugin.js", true, "plugin.js"},
      {"two bytes", "\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
      {"three bytes", "\xE2\x80\xA6", true, "\xE2\x80\xA6"},
      {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"a lone 0xFF", "\xFF", false, R(1)},
      {"0xFF inside a name",
       "a\xFF"
       "b",
       false, "a" + R(1) + "b"},
      {"a lone continuation", "\x80", false, R(1)},
      {"overlong slash", "\xC0\xAF", false, R(2)},
      {"overlong three bytes", "\xE0\x80\xAF", false, R(3)},
      {"a surrogate", "\xED\xA0\x80", false, R(3)},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, R(4)},
      {"a cut character at the end", "ab\xE2\x80", false, "ab" + R(1)},
      {"a cut character before ASCII", "\xF0\x9F\x98x", false, R(1) + "x"},
      {"a lead byte 0xF5", "\xF5\x80", false, R(2)},
  };
  for (const Utf8Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::IsValidUtf8(row.bytes), row.valid);
    EXPECT_EQ(platform::ReplaceInvalidUtf8(row.bytes), row.replaced);
    // A POSIX path keeps its bytes as given, so the ill-formed ones reach ToUtf8 unchanged and
    // must come out just as from ReplaceInvalidUtf8.
    EXPECT_EQ(platform::ToUtf8(std::filesystem::path(row.bytes)), row.replaced);
  }
}

TEST(PathTextTest, PathsComeFromUtf8Only) {
  EXPECT_EQ(platform::PathFromUtf8("plugins/\xC3\xA9t\xC3\xA9.js").native(), "plugins/\xC3\xA9t\xC3\xA9.js");
  EXPECT_EQ(platform::PathFromUtf8(""), std::filesystem::path());
  try {
    (void)platform::PathFromUtf8("plugins/\xFF");
    // Reached only if nothing was thrown; an exception of another type leaves the test and fails
    // it too.
    ADD_FAILURE() << "text that is not UTF-8 made a path";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::make_error_code(std::errc::illegal_byte_sequence));
  }
}

}  // namespace
