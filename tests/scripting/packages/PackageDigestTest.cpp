// The package digest against Python's hashlib over the same byte stream, and the changes to a
// list of files that must each give another digest.
#include <gtest/gtest.h>

#include <set>

#include "scripting/packages/PackageFiles.h"
#include "support/ScratchFolder.h"

namespace {

using scripting::HashPluginFiles;
using scripting::PackageFile;

struct DigestCase {
  const char* name;
  std::vector<PackageFile> files;
};

std::vector<DigestCase> Cases() {
  const std::vector<PackageFile> base = {{"main.js", "export {};\n"}, {"plugin.json", "{}"}, {"z/x.bin", "xyz"}};
  std::vector<DigestCase> cases = {
      {"empty list", {}},
      {"empty file", {{"a.js", ""}}},
      {"base", base},
      // "ab" + "c" against "a" + "bc": the byte moves from a file's end to the next path.
      {"byte at a file's end", {{"x", "ab"}, {"cy", ""}}},
      {"byte at the next path's start", {{"x", "a"}, {"bcy", ""}}},
      {"renamed", {{"main.mjs", "export {};\n"}, {"plugin.json", "{}"}, {"z/x.bin", "xyz"}}},
      {"one byte changed", {{"main.js", "export {};\n"}, {"plugin.json", "{}"}, {"z/x.bin", "xyZ"}}},
      {"added", {{"main.js", "export {};\n"}, {"plugin.json", "{}"}, {"z/x.bin", "xyz"}, {"z/y", ""}}},
      {"removed", {{"main.js", "export {};\n"}, {"plugin.json", "{}"}}},
      {"reordered", {{"plugin.json", "{}"}, {"main.js", "export {};\n"}, {"z/x.bin", "xyz"}}},
      {"bytes above 0x7f and zeros", {{"d\xc3\xa9.js", std::string("\0\xff\x80", 3)}}},
  };
  // A length that needs more than one byte: the little-endian order shows.
  cases.push_back({"long file", {{"big.bin", std::string(70000, '\x5a')}}});
  return cases;
}

TEST(PackageDigestTest, EqualsPythonsHashOverPathZeroLengthAndContents) {
  testing_support::ScratchFolder scratch("digest");
  std::set<std::string> seen;
  for (const DigestCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string digest = HashPluginFiles(c.files);
    EXPECT_EQ(digest, packagetest::PythonDigest(scratch.path(), c.files));
    EXPECT_EQ(digest.size(), 64u);
    // Every case is another list of files, so every digest differs.
    EXPECT_TRUE(seen.insert(digest).second) << "repeated " << digest;
  }
}

TEST(PackageDigestTest, EmptyListIsTheDigestOfTheEmptyMessage) {
  EXPECT_EQ(HashPluginFiles({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
