// Opening licence links: only https addresses, one argument, no shell between.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/WebLink.h"
#include "support/ScratchFolder.h"

namespace {
namespace fs = std::filesystem;

TEST(WebLink, RefusesAnythingButAPlainHttpsAddress) {
  // The rows cover other schemes, an https address with nothing after the slashes, a space, a
  // trailing line break, text that looks like an option, and no text at all.
  for (const char* address : {"http://example.org/", "file:///etc/passwd", "https://", "https://a b", "https://x\n",
                              "--help", "javascript:alert(1)", ""}) {
    EXPECT_FALSE(platform::OpenWebLink(address, "/bin/false")) << address;
  }
}

TEST(WebLink, StartsTheOpenerWithTheAddressAsItsOneArgument) {
  testing_support::ScratchFolder folder("plenora_weblink");
  const fs::path record = folder.path() / "arguments";
  const fs::path opener = folder.path() / "opener";
  // The script records its argument count and then each argument, with a bar after each. It writes
  // to a ".part" file and renames it, so the waiting test never reads a half-written record. The
  // temporary stream closes at the end of this statement, before the script is started.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record.native() << ".part'\nmv '"
                        << record.native() << ".part' '" << record.native() << "'\n";
  // The new file has no execute permission until this call, and the opener could not be started
  // without it.
  fs::permissions(opener, fs::perms::owner_all);
  // Through a shell this would create "x" in the working folder.
  const std::string address = "https://example.org/a;b$(touch${IFS}x)&c='d'`touch${IFS}x`";
  ASSERT_TRUE(platform::OpenWebLink(address, opener.native()));
  // The opener runs as a process of its own, so its record may come later than the call's return.
  // The wait ends after about 2 seconds (200 times 10 ms); without a record the text stays empty
  // and the comparison below fails.
  for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1|" + address + "|");
  EXPECT_FALSE(fs::exists(folder.path() / "x"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

// A start that fails is reported to the caller with the opener's name in the message.
TEST(WebLink, AFailedStartIsAnError) {
  const auto opened = platform::OpenWebLink("https://example.org/", "/nonexistent/opener");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("/nonexistent/opener"), std::string::npos);
}

}  // namespace

namespace {
namespace fs = std::filesystem;

/// PATH set to `folder` (then the system's own folders) for the test's lifetime.
class PathOverride {
 public:
  explicit PathOverride(const std::string& value) {
    // The old value is copied into a string because the pointer from getenv may no longer hold
    // after setenv.
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  // Runs also when a failed ASSERT leaves the test early, so later tests get the earlier PATH
  // back.
  ~PathOverride() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// Waits up to about 3 seconds for the file and returns its content, or an empty string if it never
// appears.
std::string WaitForFile(const fs::path& file) {
  for (int i = 0; i < 300 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OpenInShell, HandsTheDesktopOpenerOnPathThePathAsItsOneArgument) {
  testing_support::ScratchFolder folder("plenora_open_in_shell");
  const fs::path bin = folder.path() / "bin";
  fs::create_directories(bin);
  const fs::path record = folder.path() / "arguments";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record.native()
                                  << ".part'\n/bin/mv '" << record.native() << ".part' '" << record.native() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // Through a shell either name would create "x" in the working folder.
  struct Case {
    const char* name;
    fs::path path;
    std::string arrives;
  };
  const fs::path spaced = folder.path() / "my plugins $(touch x)";
  // A path arrives byte for byte, except that a relative name beginning with a dash gets "./" in
  // front, so that the opener cannot take "--help" for an option.
  const Case cases[] = {
      {"spaces and a command substitution", spaced, spaced.native()},
      {"quotes and back quotes", folder.path() / "a'b\"c`touch x`;d", (folder.path() / "a'b\"c`touch x`;d").native()},
      {"a relative name that looks like an option", fs::path("--help"), "./--help"},
  };
  // The scratch folder comes first, so its script is found before an xdg-open installed on the
  // system.
  const PathOverride path(bin.native() + ":/usr/bin:/bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the wait would end at once on the record of the previous case.
    fs::remove(record);
    ASSERT_TRUE(platform::OpenInShell(c.path));
    EXPECT_EQ(WaitForFile(record), "1|" + c.arrives + "|");
  }
  EXPECT_FALSE(fs::exists(folder.path() / "x"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST(OpenInShell, WithoutAnOpenerNothingStarts) {
  testing_support::ScratchFolder folder("plenora_open_in_shell_none");
  // PATH holds only this folder, which has no xdg-open in it, so an opener installed on the system
  // is not found either.
  const PathOverride path(folder.path().native());
  const auto opened = platform::OpenInShell(folder.path());
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("xdg-open"), std::string::npos);
  EXPECT_FALSE(platform::OpenInShell(fs::path()));
}

}  // namespace
