// Installed plugin folders checked against the package digest on record: which digest counts,
// what the record and status hold afterwards, and that a plugin whose files changed never runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scripting/PluginPackage.h"
#include "support/PluginHostTesting.h"

namespace scripting_testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFilesChanged = "Its files changed since it was installed; install it again";

class InstalledFilesTest : public PluginHostTest {
 protected:
  /// The entry module: activation registers "run", whose body imports lib.js only when run and
  /// throws unless it exports `expected`.
  static std::string Entry() {
    return "export function activate(context) {\n"
           "  globalThis.pluginContext = context;\n"
           "  context.registerCommand({ id: 'run', title: 'Run', run() {} });\n"
           "}\n";
  }
  /// The files of plugin "inst", by path, as a package would hold them.
  Files PluginFiles() const { return {{"plugin.json", Manifest("inst")}, {"index.js", Entry()}, {"lib/lib.js", kLib}}; }
  /// The digest of `files`, hashed here in path order as the package format defines.
  static std::string DigestOf(const Files& files) {
    std::vector<scripting::PackageFile> list;
    for (const auto& [path, text] : files) list.push_back({path, text});
    return scripting::HashPluginFiles(list);
  }
  scripting::PluginFolder InstFolder() { return Folder("inst", Manifest("inst"), PluginFiles()); }
  /// A job importing lib.js through the engine's module reader; fails unless it says `value`.
  scripting::Job ImportsLib(const std::string& value) {
    return Script(0, "import { value } from './lib/lib.js';\nif (value !== '" + value +
                         "') throw new Error('lib.js says ' + value);\n");
  }
  fs::path InstPath() const { return scratch_.path() / "inst"; }

  static constexpr const char* kLib = "export const value = 'verified';\n";
};

TEST_F(InstalledFilesTest, AHandPlacedFolderRunsFromDiskWithItsDigestTaken) {
  Load({InstFolder()});
  ASSERT_TRUE(Runs(0)) << Record(0).status.error.value_or("");
  const scripting::PluginStatus& status = Record(0).status;
  EXPECT_FALSE(status.packageInstalled);
  EXPECT_EQ(status.filesDigest, DigestOf(PluginFiles()));
  EXPECT_EQ(status.filesDigest.size(), 64u);
  EXPECT_TRUE(Record(0).files.empty());
  EXPECT_EQ(Record(0).instance.context.files, nullptr);
  // Read from disk: an edit reaches the next import.
  Write(InstPath() / "lib/lib.js", "export const value = 'edited';\n");
  EXPECT_TRUE(RunJob(0, ImportsLib("edited")));
}

// Unchanged installed files run from memory; an edit on disk does not reach the running plugin,
// and its next start is refused until it is installed again.
TEST_F(InstalledFilesTest, AnInstalledFolderRunsFromItsVerifiedCopyAndAnEditRefusesTheNextStart) {
  Impl().installed["inst"] = DigestOf(PluginFiles());
  Load({InstFolder()});
  ASSERT_TRUE(Runs(0)) << Record(0).status.error.value_or("");
  EXPECT_TRUE(Record(0).status.packageInstalled);
  EXPECT_EQ(Record(0).status.filesDigest, DigestOf(PluginFiles()));
  EXPECT_EQ(Record(0).files, PluginFiles());
  EXPECT_EQ(Record(0).instance.context.files, &Record(0).files);
  const std::uint64_t generation = Record(0).status.generation;

  Write(InstPath() / "lib/lib.js", "export const value = 'edited';\n");
  Write(InstPath() / "index.js", "export function activate() { throw new Error('edited entry'); }\n");
  EXPECT_TRUE(RunJob(0, ImportsLib("verified")));

  EXPECT_EQ(Start(0), kFilesChanged);
  EXPECT_FALSE(Runs(0));
  EXPECT_EQ(Record(0).status.generation, generation);
  EXPECT_TRUE(Record(0).status.packageInstalled);
  Files changed = PluginFiles();
  changed["lib/lib.js"] = "export const value = 'edited';\n";
  changed["index.js"] = "export function activate() { throw new Error('edited entry'); }\n";
  EXPECT_EQ(Record(0).status.filesDigest, DigestOf(changed));
  EXPECT_TRUE(Record(0).files.empty());
}

// A restart after a time-out verifies again: the copy in memory is not run once the disk differs.
TEST_F(InstalledFilesTest, ARestartAfterATimeOutRefusesChangedFiles) {
  Impl().installed["inst"] = DigestOf(PluginFiles());
  Load({InstFolder()});
  ASSERT_TRUE(Runs(0)) << Record(0).status.error.value_or("");
  Write(InstPath() / "extra.js", "export {};\n");
  std::expected<void, scripting::ScriptError> ran = RunJob(0, Script(0, "for (;;) {}"), Limited(150));
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().kind, 5u);
  EXPECT_EQ(ran.error().message,
            std::string("Script stopped: it ran longer than its 0.15 s time limit\nThe plugin could not restart: ") +
                kFilesChanged);
  EXPECT_EQ(Record(0).status.error, kFilesChanged);
  EXPECT_FALSE(Runs(0));
  EXPECT_TRUE(Record(0).files.empty());
}

// Registration refuses a folder that differs before it looks at anything else of the start.
TEST_F(InstalledFilesTest, ALoadOfChangedFilesLeavesThePluginStoppedWithTheReason) {
  Impl().installed["inst"] = DigestOf(PluginFiles());
  Files changed = PluginFiles();
  changed["index.js"] += "// edited\n";
  Load({Folder("inst", Manifest("inst"), changed)});
  EXPECT_EQ(Record(0).status.error, kFilesChanged);
  EXPECT_FALSE(Runs(0));
  EXPECT_EQ(Record(0).status.generation, 0u);
  EXPECT_EQ(starts_, 0);
  EXPECT_TRUE(Record(0).status.packageInstalled);
  EXPECT_EQ(Record(0).status.filesDigest, DigestOf(changed));
}

// Which digest is on record, and which folder contents match it.
TEST_F(InstalledFilesTest, TheRecordedDigestAndWhatMatchesIt) {
  const std::string digest = DigestOf(PluginFiles());
  const std::string other(64, 'a');
  struct Row {
    const char* name;
    std::optional<std::string> stateEntry;
    std::optional<std::string> recordFile;
    Files added;  ///< extra files written into the folder
    bool installed;
    bool starts;
  };
  const std::vector<Row> rows = {
      {"the record file alone", std::nullopt, digest, {}, true, true},
      {"a line feed after the digest", std::nullopt, digest + "\n", {}, true, false},
      {"the upper-case digest",
       std::nullopt,
       [&] {
         std::string upper = digest;
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return upper;
       }(),
       {},
       true,
       false},
      {"an empty record file", std::nullopt, "", {}, true, false},
      {"the state entry beats a wrong record file", digest, other, {}, true, true},
      {"a wrong state entry beats a right record file", other, digest, {}, true, false},
      {"a dot file and __MACOSX added",
       digest,
       std::nullopt,
       {{".DS_Store", "x"}, {"__MACOSX/index.js", "y"}, {"lib/.hidden/a.js", "z"}},
       true,
       true},
      {"a file added", digest, std::nullopt, {{"lib/more.js", "export {};\n"}}, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(InstPath());
    Impl().plugins.clear();
    Impl().installed.clear();
    if (row.stateEntry) Impl().installed["inst"] = *row.stateEntry;
    Files files = PluginFiles();
    files.insert(row.added.begin(), row.added.end());
    if (row.recordFile) files[".plenora-install"] = *row.recordFile;
    Load({Folder("inst", Manifest("inst"), files)});
    EXPECT_EQ(Record(0).status.packageInstalled, row.installed);
    EXPECT_EQ(Runs(0), row.starts) << Record(0).status.error.value_or("");
    EXPECT_EQ(Record(0).status.error, row.starts ? std::nullopt : std::optional<std::string>(kFilesChanged));
    EXPECT_EQ(Record(0).files, row.starts ? PluginFiles() : Files{});
    const bool hiddenOnly =
        std::ranges::all_of(row.added, [](const auto& file) { return scripting::IsHiddenPackagePath(file.first); });
    if (hiddenOnly) {
      EXPECT_EQ(Record(0).status.filesDigest, digest);
    }
  }
}

// A link in the folder fails the read: the digest stays empty, so an installed plugin is refused
// and a hand-placed one still starts from disk.
TEST_F(InstalledFilesTest, AFileReplacedByALinkFailsTheRead) {
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed);
    fs::remove_all(InstPath());
    Impl().plugins.clear();
    Impl().installed.clear();
    if (installed) Impl().installed["inst"] = DigestOf(PluginFiles());
    scripting::PluginFolder folder = InstFolder();
    Write(scratch_.path() / "outside.js", kLib);
    fs::remove(InstPath() / "lib/lib.js");
    fs::create_symlink(scratch_.path() / "outside.js", InstPath() / "lib/lib.js");
    Load({folder});
    EXPECT_TRUE(Record(0).status.filesDigest.empty());
    EXPECT_EQ(Record(0).status.packageInstalled, installed);
    EXPECT_EQ(Runs(0), !installed);
    EXPECT_EQ(Record(0).status.error, installed ? std::optional<std::string>(kFilesChanged) : std::nullopt);
    EXPECT_TRUE(Record(0).files.empty());
  }
}

// A folder that can't be read never matches a record, not even an empty one.
TEST_F(InstalledFilesTest, AnUnreadableFolderMatchesNoRecord) {
  Impl().installed["gone"] = "";
  Load({{scratch_.path() / "gone", Manifest("gone"), std::nullopt}});
  EXPECT_EQ(Record(0).status.error, kFilesChanged);
  EXPECT_TRUE(Record(0).status.filesDigest.empty());
  EXPECT_FALSE(Runs(0));
}

TEST_F(InstalledFilesTest, ABuiltInPluginIsNotVerified) {
  const Files files = {{"plugin.json", Manifest("inst")}, {"index.js", Entry()}, {"lib/lib.js", kLib}};
  // A state entry and a folder on disk under its name change nothing for a built-in plugin.
  Impl().installed["inst"] = std::string(64, 'b');
  WriteFolder("inst", {{".plenora-install", std::string(64, 'c')}});
  Load({{InstPath(), Manifest("inst"), files}});
  ASSERT_TRUE(Runs(0)) << Record(0).status.error.value_or("");
  EXPECT_TRUE(Record(0).status.filesDigest.empty());
  EXPECT_FALSE(Record(0).status.packageInstalled);
  EXPECT_EQ(Record(0).files, files);
  EXPECT_TRUE(RunJob(0, ImportsLib("verified")));
}

}  // namespace
}  // namespace scripting_testing
