// Plugin paths under their own rules: either separator, drive letters, shares and device
// prefixes as root names, the lexically normal form, the extension and the inside-folder rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/PluginPath.h"

namespace {

using scripting::PluginPath;

// Splitting resolves nothing: "a/./../b/" keeps ".", ".." and an empty last name for the closing
// separator. A run of separators counts as one, except that exactly two at the start open a share
// or device name. Three, as in the "a" row, are a plain root.
TEST(PluginPathTest, SplitsAtEitherSeparatorAndFindsTheRoot) {
  struct Row {
    const char* text;
    // In order: the root name, whether a separator follows it, and the names. The root name is
    // written with "/" whatever the text used, but a drive letter keeps its case.
    PluginPath expected;
  };
  const Row rows[] = {
      {"", {}},
      {"a", {"", false, {"a"}}},
      {"a\\b/c.js", {"", false, {"a", "b", "c.js"}}},
      {"a//\\b", {"", false, {"a", "b"}}},
      {"a/./../b/", {"", false, {"a", ".", "..", "b", ""}}},
      {"/a", {"", true, {"a"}}},
      {"\\\\\\a", {"", true, {"a"}}},
      {"//", {"", true, {}}},
      {"C:", {"C:", false, {}}},
      {"c:x.js", {"c:", false, {"x.js"}}},
      {"C:\\x.js", {"C:", true, {"x.js"}}},
      {"1:x.js", {"", false, {"1:x.js"}}},
      {"\\\\server\\share\\x.js", {"//server", true, {"share", "x.js"}}},
      {"//server", {"//server", false, {}}},
      {"\\\\?\\C:\\x", {"//?", true, {"C:", "x"}}},
      {"\\\\.\\pipe", {"//.", true, {"pipe"}}},
      {"\\??\\C:", {"/??", true, {"C:"}}},
      {"\\\\?x", {"//?x", false, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // EXPECT rather than ASSERT, so a failing row does not hide the rows after it.
    EXPECT_EQ(scripting::SplitPluginPath(row.text), row.expected);
  }
}

// A ".." removes the name before it. With none left it stays in a relative path ("a/../../b" gives
// "../b") and is dropped after a root separator ("/../a" gives "/a"). A closing separator survives
// after a name but not after "..". A path reduced to nothing becomes ".", while "" stays empty and
// "C:a/.." keeps its "C:".
TEST(PluginPathTest, MakesPathsLexicallyNormal) {
  struct Row {
    const char* text;
    const char* normal;  // written with "/"
  };
  const Row rows[] = {
      {"", ""},
      {".", "."},
      {"./", "."},
      {"a/b.js", "a/b.js"},
      {"a\\b.js", "a/b.js"},
      {"a\\/\\b", "a/b"},
      {"./a", "a"},
      {"a/./b", "a/b"},
      {"a/.", "a/"},
      {"a/", "a/"},
      {"a/b/..", "a/"},
      {"a/b/../.", "a/"},
      {"a/..", "."},
      {"a/../", "."},
      {"a/b/../c.js", "a/c.js"},
      {"sub/../x.js", "x.js"},
      {"a/b/../../c", "c"},
      {"../x.js", "../x.js"},
      {"../", ".."},
      {"../.", ".."},
      {"../..", "../.."},
      {"a/../../b", "../b"},
      {"../a/../b", "../b"},
      {"a/.../b", "a/.../b"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"\\x.js", "/x.js"},
      {"C:x.js", "C:x.js"},
      {"C:\\a\\..\\x.js", "C:/x.js"},
      {"C:..", "C:.."},
      {"C:a/..", "C:"},
      {"C:/..", "C:/"},
      {"\\\\server\\share\\..\\x.js", "//server/x.js"},
      {"///x", "/x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(scripting::PluginPathText(scripting::NormalPluginPath(row.text)), row.normal);
  }
}

TEST(PluginPathTest, WritesItsTextWithTheSeparatorAsked) {
  const PluginPath share = scripting::NormalPluginPath("//server/a/b.js");
  // The chosen separator is applied to the root name too, which is stored as "//server".
  EXPECT_EQ(scripting::PluginPathText(share, '\\'), "\\\\server\\a\\b.js");
  EXPECT_EQ(scripting::PluginPathText(share), "//server/a/b.js");
  // The empty last name left by the closing separator is what makes the text end in one.
  EXPECT_EQ(scripting::PluginPathText(scripting::NormalPluginPath("C:\\x/"), '\\'), "C:\\x\\");
}

TEST(PluginPathTest, AnswersAbsolutenessExtensionAndInsideness) {
  struct Row {
    const char* text;
    // Needs a root name and a root separator together: "/x.js" lacks the first and "C:x.js" the
    // second.
    bool absolute;
    // Taken from the last dot of the last name, where a leading dot does not count. "x.js/" ends
    // in an empty name and so has none.
    const char* extension;
    bool inside;  // of the normal form
  };
  const Row rows[] = {
      {"icons/a.svg", false, ".svg", true},
      {"a\\b.js", false, ".js", true},
      {"x.tar.gz", false, ".gz", true},
      {".js", false, "", true},
      {"a.", false, ".", true},
      {"x.js/", false, "", true},
      {".", false, "", true},
      {"", false, "", false},
      {"..", false, "", false},
      {"../x.js", false, ".js", false},
      {"a/../../b", false, "", false},
      {"/x.js", false, ".js", false},
      {"\\x.js", false, ".js", false},
      {"C:x.js", false, ".js", false},
      {"C:\\x.js", true, ".js", false},
      {"//server/x.js", true, ".js", false},
      {"\\\\?\\C:\\x.js", true, ".js", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Normalizing first brings an escape to the front: "a/../../b" becomes "../b", which is not
    // inside.
    const PluginPath normal = scripting::NormalPluginPath(row.text);
    EXPECT_EQ(scripting::IsAbsolute(normal), row.absolute);
    EXPECT_EQ(scripting::PluginPathExtension(normal), row.extension);
    EXPECT_EQ(scripting::IsPathInside(normal), row.inside);
  }
}

}  // namespace
