// The plugin data folder through the real natives and the prelude's files.data: names kept
// inside the folder, symbolic links refused and never walked into, the byte and entry limits
// with the file being replaced counted at its new size, partial files counted but not listed,
// the listing's byte order, the grant, and the whole-file limits at the natives' checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "HostRun.h"
#include "PluginRun.h"
#include "scripting/src/natives/PluginDataFiles.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using scripting_testing::NativeCallTest;
using scripting_testing::PluginRunTest;

std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// A file of `size` bytes that takes no room on the disk.
void SparseFile(const fs::path& path, std::uintmax_t size) {
  WriteBytes(path, "");
  fs::resize_file(path, size);
}

const std::string kLimits = "RangeError: A plugin's data folder holds at most 1024 MiB in 10000 files and folders";

class DataFileNativesTest : public PluginRunTest {
 protected:
  void SetUp() override {
    PluginRunTest::SetUp();
    data_ = scratch_ / "plugin-data" / "demo";
    granted_.pluginData = true;
    context_.permissions = &granted_;
    context_.dataFolder = data_;
  }

  /// What the JavaScript expression `expression` gives when a plugin evaluates it with
  /// `context` and `data` (its files.data) in scope: "null", "undefined", "bytes 1,2,3", the
  /// JSON text of anything else, or the error thrown as "{name}: {message}".
  std::string Eval(const std::string& expression) {
    notices_.clear();
    const std::optional<std::string> failed = Start(
        "const data = context.files.data;\n"
        "const show = (v) => v === undefined ? 'undefined' : v instanceof Uint8Array ? 'bytes ' + v.join(',') :\n"
        "    JSON.stringify(v);\n"
        "try { context.showMessage(show(" +
        expression + ")); } catch (e) { context.showMessage(e.name + ': ' + e.message); }");
    if (failed) return "run failed: " + *failed;
    return notices_.size() == 1 ? notices_[0] : "no single answer";
  }

  static std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
      if (c == '\'' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "'";
  }
  std::string ReadText(const std::string& name) { return Eval("data.readText(" + Quoted(name) + ")"); }
  std::string WriteText(const std::string& name, const std::string& text) {
    return Eval("data.writeText(" + Quoted(name) + ", " + Quoted(text) + ")");
  }
  std::string Remove(const std::string& name) { return Eval("data.remove(" + Quoted(name) + ")"); }
  std::string List() { return Eval("data.list()"); }

  fs::path data_;
  scripting::PluginPermissions granted_;
};

TEST_F(DataFileNativesTest, NothingIsCreatedBeforeTheFirstWrite) {
  EXPECT_EQ(ReadText("a.txt"), "null");
  EXPECT_EQ(Eval("data.readBytes('a.txt')"), "null");
  EXPECT_EQ(List(), "[]");
  EXPECT_EQ(Remove("a.txt"), "false");
  EXPECT_FALSE(fs::exists(data_.parent_path()));

  // The first write makes the folders of the file and counts them as new entries.
  EXPECT_EQ(scripting::CountDataFolderUsage(data_, data_ / "a/b/c.txt", 5), (scripting::DataFolderUsage{5, 3}));
  EXPECT_EQ(WriteText("a/b/c.txt", "hello"), "undefined");
  EXPECT_EQ(ReadBytes(data_ / "a/b/c.txt"), "hello");
  EXPECT_EQ(List(), R"(["a/b/c.txt"])");
  // Now the folders stand: replacing the file adds nothing, a sibling adds itself.
  EXPECT_EQ(scripting::CountDataFolderUsage(data_, data_ / "a/b/c.txt", 2), (scripting::DataFolderUsage{2, 3}));
  EXPECT_EQ(scripting::CountDataFolderUsage(data_, data_ / "a/d.txt", 2), (scripting::DataFolderUsage{7, 4}));

  // A folder's name reads as no file; a folder is removed only once empty.
  EXPECT_EQ(ReadText("a"), "null");
  EXPECT_EQ(Remove("a"), "false");
  EXPECT_EQ(Remove("a/b/c.txt"), "true");
  EXPECT_EQ(Remove("a/b"), "true");
  EXPECT_EQ(Remove("a"), "true");
  EXPECT_EQ(List(), "[]");
}

TEST_F(DataFileNativesTest, NamesStayInsideTheFolderAndBothSeparatorsNameOneFile) {
  ASSERT_EQ(WriteText("a/b.txt", "one"), "undefined");
  ASSERT_EQ(WriteText("n", "secret"), "undefined");
  const auto outside = [](const std::string& name) {
    return "TypeError: Data file names are paths inside the plugin's data folder, not '" + name + "'";
  };
  struct Row {
    std::string name;
    std::string read;
  };
  const std::vector<Row> rows = {
      {"a/b.txt", R"("one")"},
      {"a\\b.txt", R"("one")"},
      {"a/./b.txt", R"("one")"},
      {"x/../a/b.txt", R"("one")"},
      {"a//b.txt", R"("one")"},
      {"../x", outside("../x")},
      {"a/../../x", outside("a/../../x")},
      {"/x", outside("/x")},
      {"\\x", outside("\\x")},
      {"C:x", outside("C:x")},
      {"C:\\x", outside("C:\\x")},
      {"", outside("")},
      // The system would end these at the NUL byte and read "n".
      {std::string("n\0.txt", 6), outside(std::string("n\0.txt", 6))},
      {std::string("\0", 1), outside(std::string("\0", 1))},
      // The folder itself: no file to read, and none can replace it.
      {".", "null"},
      {"a/..", "null"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ReadText(row.name), row.read) << row.name;
    if (row.read.starts_with("TypeError")) {
      EXPECT_EQ(WriteText(row.name, "x"), row.read) << row.name;
      EXPECT_EQ(Remove(row.name), row.read) << row.name;
    }
  }
  EXPECT_EQ(WriteText(".", "x"), "Error: Could not write .");
  EXPECT_EQ(WriteText("a/..", "x"), "Error: Could not write a/..");
  EXPECT_EQ(WriteText("a\\b.txt", "two"), "undefined");
  EXPECT_EQ(ReadBytes(data_ / "a/b.txt"), "two");
  EXPECT_EQ(ReadBytes(data_ / "n"), "secret");
  EXPECT_FALSE(fs::exists(data_.parent_path() / "x"));
  EXPECT_EQ(List(), R"(["a/b.txt","n"])");
  EXPECT_EQ(Eval("data.readText(7)"), "TypeError: Data file names must be strings");
}

TEST_F(DataFileNativesTest, LinksAreRefusedInNamesAndNotWalkedInto) {
  const fs::path outside = scratch_ / "outside";
  WriteBytes(outside / "x.txt", "outside");
  WriteBytes(data_ / "real/y.txt", "inside");
  fs::create_symlink(outside, data_ / "dir");
  fs::create_symlink(outside / "x.txt", data_ / "file.txt");
  fs::create_symlink(data_ / "real", data_ / "real/loop");
  const auto link = [](const std::string& name) {
    return "TypeError: '" + name + "' in the plugin's data folder is a link, which plugins don't follow";
  };
  for (const std::string name : {"dir/x.txt", "dir", "file.txt", "dir/new/z.txt", "real/loop/y.txt"}) {
    EXPECT_EQ(ReadText(name), link(name)) << name;
    EXPECT_EQ(WriteText(name, "w"), link(name)) << name;
    EXPECT_EQ(Remove(name), link(name)) << name;
  }
  EXPECT_EQ(ReadBytes(outside / "x.txt"), "outside");
  EXPECT_FALSE(fs::exists(outside / "new"));
  EXPECT_TRUE(fs::is_symlink(data_ / "dir"));
  // Listed: the files of real folders only; links count as entries but add no bytes.
  EXPECT_EQ(List(), R"(["real/y.txt"])");
  EXPECT_EQ(scripting::CountDataFolderUsage(data_, data_ / "n.txt", 1), (scripting::DataFolderUsage{7, 6}));

  // The data folder itself a link: names fail, the listing is empty.
  const fs::path elsewhere = scratch_ / "elsewhere";
  WriteBytes(elsewhere / "kept.txt", "kept");
  context_.dataFolder = scratch_ / "plugin-data" / "linked";
  fs::create_symlink(elsewhere, context_.dataFolder);
  const std::string folderLink = "TypeError: The plugin's data folder is a link, which plugins don't follow";
  EXPECT_EQ(ReadText("kept.txt"), folderLink);
  EXPECT_EQ(WriteText("new.txt", "w"), folderLink);
  EXPECT_EQ(Remove("kept.txt"), folderLink);
  EXPECT_EQ(List(), "[]");
  EXPECT_FALSE(fs::exists(elsewhere / "new.txt"));
  EXPECT_TRUE(fs::exists(elsewhere / "kept.txt"));
}

TEST_F(DataFileNativesTest, TheByteLimitCountsAReplacedFileAtItsNewSize) {
  // 1 GiB exactly: a sparse file, a partial file another write left, and a.txt.
  SparseFile(data_ / "big.bin", 1073741824 - 8);
  WriteBytes(data_ / "a.txt.0123abcd.plenora-partial", "pqr");
  WriteBytes(data_ / "a.txt", "12345");
  EXPECT_EQ(WriteText("a.txt", "abcde"), "undefined");
  EXPECT_EQ(ReadBytes(data_ / "a.txt"), "abcde");
  EXPECT_EQ(WriteText("b.txt", "x"), kLimits);
  EXPECT_EQ(WriteText("a.txt", "abcdef"), kLimits);
  EXPECT_FALSE(fs::exists(data_ / "b.txt"));
  EXPECT_EQ(ReadBytes(data_ / "a.txt"), "abcde");
  // The partial file is counted, not listed.
  EXPECT_EQ(List(), R"(["a.txt","big.bin"])");
  fs::remove(data_ / "a.txt.0123abcd.plenora-partial");
  EXPECT_EQ(WriteText("b.txt", "xyz"), "undefined");
  EXPECT_EQ(WriteText("c.txt", "x"), kLimits);
}

TEST_F(DataFileNativesTest, TheEntryLimitCountsFilesFoldersAndWhatAWriteWouldCreate) {
  // 10,000 entries: the folder f, 9,998 files in it and one partial file.
  fs::create_directories(data_ / "f");
  for (int i = 0; i < 9998; ++i) WriteBytes(data_ / "f" / (std::to_string(i) + ".txt"), "");
  WriteBytes(data_ / "f/0.txt.89abcdef.plenora-partial", "");
  EXPECT_EQ(WriteText("f/0.txt", "replaced"), "undefined");
  EXPECT_EQ(WriteText("new.txt", "x"), kLimits);
  EXPECT_EQ(WriteText("f/9998.txt", "x"), kLimits);
  EXPECT_EQ(WriteText("g/new.txt", "x"), kLimits);
  EXPECT_FALSE(fs::exists(data_ / "new.txt"));
  EXPECT_FALSE(fs::exists(data_ / "g"));
  fs::remove(data_ / "f/0.txt.89abcdef.plenora-partial");
  EXPECT_EQ(WriteText("new.txt", "x"), "undefined");

  // Past the limit the walk stops: whatever else is there is not looked at.
  for (int i = 0; i < 50; ++i) WriteBytes(data_ / "more" / (std::to_string(i) + ".txt"), "");
  EXPECT_EQ(scripting::CountDataFolderUsage(data_, data_ / "z.txt", 0).entries, 10001u);
}

TEST_F(DataFileNativesTest, TheListIsSortedByBytesAndReadsGiveTextOrBytes) {
  for (const std::string name : {"a/b.txt", "a.txt.bak", "a.txt", "a-b.txt", "B.txt"}) {
    ASSERT_EQ(WriteText(name, name), "undefined") << name;
  }
  EXPECT_EQ(List(), R"(["B.txt","a-b.txt","a.txt","a.txt.bak","a/b.txt"])");
  EXPECT_EQ(Eval("Object.isFrozen(data.list())"), "true");
  // Each listed name names its file again.
  EXPECT_EQ(Eval("data.list().map((n) => data.readText(n)).join('|')"), R"("B.txt|a-b.txt|a.txt|a.txt.bak|a/b.txt")");

  EXPECT_EQ(Eval("data.writeBytes('raw', new Uint8Array([255, 0, 65]))"), "undefined");
  EXPECT_EQ(Eval("data.readBytes('raw')"), "bytes 255,0,65");
  // Bytes that are not UTF-8 read as U+FFFD.
  EXPECT_EQ(Eval("data.readText('raw')"), "\"\xEF\xBF\xBD\\u0000A\"");
  EXPECT_EQ(Eval("data.writeBytes('raw', new Uint8Array([1, 2, 3, 4]).subarray(1, 3).buffer)"), "undefined");
  EXPECT_EQ(Eval("data.readBytes('raw')"), "bytes 1,2,3,4");
  EXPECT_EQ(Eval("data.writeBytes('raw', new Uint8Array([1, 2, 3, 4]).subarray(1, 3))"), "undefined");
  EXPECT_EQ(Eval("data.readBytes('raw')"), "bytes 2,3");
  EXPECT_EQ(Eval("data.writeText('é', 'ü€')"), "undefined");
  EXPECT_EQ(ReadBytes(data_ / "\xC3\xA9"), "\xC3\xBC\xE2\x82\xAC");
  EXPECT_EQ(Eval("data.readText('é')"), R"("ü€")");
  EXPECT_EQ(Eval("data.writeBytes('raw', [1, 2])"), "TypeError: Expected a Uint8Array or ArrayBuffer");
  EXPECT_EQ(Eval("data.writeBytes('raw', new Uint16Array(2))"), "TypeError: Expected a Uint8Array or ArrayBuffer");
  EXPECT_EQ(Eval("data.readBytes('raw')"), "bytes 2,3");
}

TEST_F(DataFileNativesTest, PipesAreNeitherReadNorListedAndReadOnlyFilesAreRemoved) {
  fs::create_directories(data_);
  ASSERT_EQ(::mkfifo((data_ / "pipe").c_str(), 0600), 0);
  WriteBytes(data_ / "locked.txt", "locked");
  fs::permissions(data_ / "locked.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(ReadText("pipe").rfind("Error: Could not read pipe: ", 0), 0u) << ReadText("pipe");
  EXPECT_EQ(WriteText("pipe", "x"), "Error: Could not write pipe");
  EXPECT_EQ(WriteText("locked.txt", "x"), "Error: Could not write locked.txt");
  EXPECT_EQ(List(), R"(["locked.txt"])");
  EXPECT_EQ(scripting::CountDataFolderUsage(data_, data_ / "new.txt", 0), (scripting::DataFolderUsage{6, 3}));
  EXPECT_EQ(Remove("locked.txt"), "true");
  EXPECT_EQ(Remove("pipe"), "true");
  EXPECT_EQ(List(), "[]");
}

TEST_F(DataFileNativesTest, TheGrantAndTheDataFolderAreCheckedAtEveryCall) {
  ASSERT_EQ(WriteText("kept.txt", "kept"), "undefined");
  granted_.pluginData = false;
  const std::string denied =
      "PermissionError: This plugin needs the \"files.pluginData\" permission; add it to \"permissions\" in its "
      "plugin.json";
  EXPECT_EQ(ReadText("kept.txt"), denied);
  EXPECT_EQ(WriteText("kept.txt", "changed"), denied);
  EXPECT_EQ(Remove("kept.txt"), denied);
  EXPECT_EQ(List(), denied);
  // A bad data argument is reported before the missing grant.
  EXPECT_EQ(Eval("data.writeBytes('kept.txt', {})"), "TypeError: Expected a Uint8Array or ArrayBuffer");
  EXPECT_EQ(ReadBytes(data_ / "kept.txt"), "kept");

  granted_.pluginData = true;
  EXPECT_EQ(ReadText("kept.txt"), R"("kept")");
  context_.dataFolder.clear();
  const std::string none = "Error: Plenora keeps no plugin data in this build";
  EXPECT_EQ(ReadText("kept.txt"), none);
  EXPECT_EQ(WriteText("kept.txt", "changed"), none);
  EXPECT_EQ(Remove("kept.txt"), none);
  EXPECT_EQ(List(), "[]");
  EXPECT_EQ(ReadBytes(data_ / "kept.txt"), "kept");
}

// The whole-file limits at the natives' own checks: a plugin's heap could not hold the data.
class DataFileLimitsTest : public NativeCallTest {
 protected:
  void SetUp() override {
    NativeCallTest::SetUp();
    granted_.pluginData = true;
    plugin_.permissions = &granted_;
    plugin_.dataFolder = scratch_.path() / "demo";
    state_.plugin = &plugin_;
  }

  testing_support::ScratchFolder scratch_{"plenora_data_limits_test"};
  scripting::PluginPermissions granted_;
  scripting::PluginNativeContext plugin_;
};

TEST_F(DataFileLimitsTest, ReadsAndWritesStopOneBytePastTheWholeFileLimit) {
  SparseFile(plugin_.dataFolder / "over.bin", 268435457);
  const Outcome read = CallNative("readDataFile", "['over.bin', true]");
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->kind, 1u);
  EXPECT_EQ(read.error->message, "over.bin is larger than 268435456 bytes");

  const Outcome written = CallNative("writeDataFile", "['big.bin', new ArrayBuffer(268435457)]");
  ASSERT_TRUE(written.error);
  EXPECT_EQ(written.error->kind, 1u);
  EXPECT_EQ(written.error->message, "big.bin would be larger than 268435456 bytes");
  EXPECT_FALSE(fs::exists(plugin_.dataFolder / "big.bin"));

  // Arguments the prelude would never pass.
  const Outcome flag = CallNative("readDataFile", "['over.bin', 1]");
  ASSERT_TRUE(flag.error);
  EXPECT_EQ(flag.error->message, "Expected a boolean");
  const Outcome missing = CallNative("readDataFile", "['none.bin', 1]");
  EXPECT_TRUE(missing.null);
  const Outcome name = CallNative("removeDataFile", "[{}]");
  ASSERT_TRUE(name.error);
  EXPECT_EQ(name.error->message, "Expected a string");
}

// Through the host: each plugin's folder is named by its id under "plugin-data", a grant is
// looked at on every call, and the files outlive the plugin's runs.
class DataFolderHostTest : public scripting_testing::HostRunTest {
 protected:
  /// A plugin folder on disk that declares the data permission; its activation counts its
  /// starts in a data file and shows the count.
  scripting::PluginFolder CountingPlugin(const std::string& id) {
    const fs::path folder = scratch_ / id;
    const std::string manifest = R"({"id":")" + id + R"(","name":"Counter )" + id +
                                 R"(","version":"1.0","apiVersion":1,"permissions":{"files.pluginData":true}})";
    WriteBytes(folder / "plugin.json", manifest);
    WriteBytes(folder / "index.js",
               "export function activate(context) {\n"
               "  const count = Number(context.files.data.readText('starts/count.txt') ?? '0') + 1;\n"
               "  context.files.data.writeText('starts/count.txt', String(count));\n"
               "  context.showMessage(String(count));\n"
               "}\n");
    return {folder, manifest, std::nullopt};
  }
};

TEST_F(DataFolderHostTest, FilesLieUnderThePluginsIdAndOutliveItsRuns) {
  const fs::path root = scratch_ / "plugin-data";
  scripting::PluginHost host{&runtime_, {}, {}, root};
  host.Load(session_, std::vector<scripting::PluginFolder>{CountingPlugin("counter")}, Limited(60000));
  // Not granted yet: the activation fails with the grant's sentence and nothing is written.
  ASSERT_EQ(host.Statuses().size(), 1u);
  const std::optional<std::string> refused = host.Statuses()[0].error;
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("Counter counter needs the \"files.pluginData\" permission"), std::string::npos) << *refused;
  EXPECT_FALSE(fs::exists(root));

  ASSERT_TRUE(host.SetPermissionsGranted(session_, "counter", true, Limited(5000)));
  EXPECT_EQ(ReadBytes(root / "counter/starts/count.txt"), "1");
  ASSERT_TRUE(host.SetEnabled(session_, "counter", false, Limited(5000)));
  ASSERT_TRUE(host.SetEnabled(session_, "counter", true, Limited(5000)));
  EXPECT_EQ(ReadBytes(root / "counter/starts/count.txt"), "2");
  EXPECT_EQ(host.TakeNotices(), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
