// The data folder: which folder is chosen, created and write-tested, and the three refusals.
#include "app/DataFolder.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/ScratchFolder.h"
#include "support/ScopedVariable.h"

namespace {

namespace fs = std::filesystem;

using testing_support::ScopedVariable;

// Exercises ResolveDataFolder on real folders below a scratch folder, steering it through its
// argument and the variables PLENORA_DATA_DIR, XDG_DATA_HOME and HOME. One test walks the order of
// choice and looks at the disk after each success; the other provokes refusals and compares their
// messages. ScopedVariable objects hold the variables and must live until ResolveDataFolder has
// returned.
class DataFolderTest : public ::testing::Test {
 protected:
  testing_support::ScratchFolder folder_{"plenora-data"};
  // Refers to the path from folder_, so folder_ must stay declared first: members are initialised
  // in declaration order.
  const fs::path& scratch_ = folder_.path();
};

TEST_F(DataFolderTest, ChoosesTheFolderInOrder) {
  struct Case {
    const char* name;
    fs::path given;
    std::optional<std::string> dataDir;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    fs::path expected;
  };
  const fs::path s = scratch_;
  // Lower-ranked sources stay set in a row, so a wrong order yields a different path:
  // "environment" also sets XDG_DATA_HOME and HOME, yet expects s / "env". Only the XDG and home
  // fallbacks append "plenora".
  const Case cases[] = {
      {"given wins", s / "given", (s / "env").string(), (s / "xdg").string(), s.string(),
       s / "given"},
      {"environment", {}, (s / "env").string(), (s / "xdg").string(), s.string(), s / "env"},
      {"empty environment counts as unset", {}, "", (s / "xdg").string(), s.string(),
       s / "xdg" / "plenora"},
      {"XDG_DATA_HOME", {}, std::nullopt, (s / "xdg").string(), s.string(),
       s / "xdg" / "plenora"},
      {"home", {}, std::nullopt, std::nullopt, (s / "home").string(),
       s / "home" / ".local" / "share" / "plenora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedVariable dataDir("PLENORA_DATA_DIR", c.dataDir);
    const ScopedVariable xdg("XDG_DATA_HOME", c.xdg);
    const ScopedVariable home("HOME", c.home);
    const auto folder = ResolveDataFolder(c.given);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected));
    // The write test must remove its own file after succeeding.
    EXPECT_FALSE(fs::exists(c.expected / ".plenora-write-test"));
  }
}

TEST_F(DataFolderTest, Refusals) {
  {
    const ScopedVariable dataDir("PLENORA_DATA_DIR", std::nullopt);
    const ScopedVariable xdg("XDG_DATA_HOME", std::nullopt);
    const ScopedVariable home("HOME", std::nullopt);
    const auto folder = ResolveDataFolder({});
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), "could not locate the local application data folder");
  }
  const fs::path file = scratch_ / "a-file";
  std::ofstream(file) << "x";
  // "a-file" is a regular file, so no directory can be created beneath it.
  const auto onFile = ResolveDataFolder(file / "sub");
  ASSERT_FALSE(onFile.has_value());
  EXPECT_TRUE(onFile.error().starts_with("could not create the data directory " +
                                         (file / "sub").string() + ": "))
      << onFile.error();
  // Something must follow the colon; the prefix check alone would accept an empty reason.
  EXPECT_GT(onFile.error().size(), ("could not create the data directory " +
                                    (file / "sub").string() + ": ").size());

  // The write-test name taken by a folder: the test file cannot be opened.
  const fs::path taken = scratch_ / "taken";
  fs::create_directories(taken / ".plenora-write-test");
  const auto notWritable = ResolveDataFolder(taken);
  ASSERT_FALSE(notWritable.has_value());
  EXPECT_EQ(notWritable.error(), "cannot write to the data directory " + taken.string());
}

}  // namespace
