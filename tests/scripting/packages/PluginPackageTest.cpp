// Loading what the user chose for installing: folders and zips of the same files, each edge
// case with its message or its sorted paths and Python's digest, the limits of a plugin and
// the chosen path's kinds.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/PathText.h"
#include "scripting/PluginManifest.h"
#include "scripting/packages/PackageFiles.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using packagetest::Manifest;
using packagetest::WriteText;
using scripting::LoadPluginPackage;
using scripting::PackageFile;

// Ends the refusals of a folder that may hold more than the plugin or the wrong things: a missing
// entry module, a link, too many files or too many bytes. Refusals of a single file name come
// without it, and so do those of a zip.
constexpr std::string_view kHint =
    "Choose the plugin's zip archive, such as the one GitHub's Code > Download ZIP gives, or the plugin.json in a "
    "folder that holds only that plugin";
// Given for zips only, as a chosen folder has to hold plugin.json itself.
constexpr std::string_view kNoTopFolder = "The archive has no plugin.json at its root or in a single folder";
constexpr std::string_view kTooLarge = "A plugin's files can't be larger than 256 MB together";

// Bit flags, so that a case's sources can be tested with &: kBoth is 1 | 2.
enum Source : unsigned { kFolder = 1, kZip = 2, kBoth = 3 };

// The message quotes the whole path and not just the part at fault: "lib/Nul.x/y.js" is named in
// full though only its middle part is refused.
std::string Unsafe(std::string_view path) {
  return "The plugin's '" + std::string(path) + "' has a name that not every system allows";
}

// A case's files become a folder (written on disk) or a zip (the zip writer's, in the order
// listed). `{folder}` in a message stands for the folder's path.
struct PackageCase {
  std::string name;
  // A mask of Source values. With kBoth the folder and the zip must give the same message or the
  // same paths.
  unsigned sources;
  std::vector<PackageFile> files;
  std::string message;             // empty: the package loads
  std::vector<std::string> paths;  // what it loads as, sorted
};

// The smallest plugin that loads, followed by the extra files. Extras are appended and replace
// nothing, and in a zip they come after the manifest and main.js.
std::vector<PackageFile> With(std::vector<PackageFile> extra, std::string_view entry = "main.js") {
  std::vector<PackageFile> files = {{"plugin.json", Manifest(entry)}, {"main.js", "export {};\n"}};
  files.insert(files.end(), extra.begin(), extra.end());
  return files;
}

std::vector<PackageCase> Cases() {
  // A case expects either a message or paths. The paths are compared in order, so they must be
  // listed sorted by bytes: "con1" comes before "console.js" because '1' is below 's'. When a
  // zip's single top folder is taken off, the manifest's entry is looked up in the shortened
  // paths, so "src/main.js" finds "tools-main/src/main.js".
  std::vector<PackageCase> cases = {
      {"hidden entries are left out",
       kBoth,
       With({{"lib/util.js", "u"},
             {".git/config", "c"},
             {".git/objects/ab", "o"},
             {".DS_Store", "d"},
             {"lib/.DS_Store", "d"},
             {"__MACOSX/._main.js", "m"},
             {"a/.hidden/b.js", "b"},
             {"a/__MACOSX/c.js", "c"}}),
       "",
       {"lib/util.js", "main.js", "plugin.json"}},
      {"names like devices that are not devices",
       kBoth,
       With({{"console.js", "1"}, {"con1", "2"}, {"com10", "3"}}),
       "",
       {"com10", "con1", "console.js", "main.js", "plugin.json"}},
      {"an empty file", kBoth, With({{"empty.txt", ""}}), "", {"empty.txt", "main.js", "plugin.json"}},
      {"an entry written ./main.js", kBoth, With({}, "./main.js"), "", {"main.js", "plugin.json"}},
      {"an entry through a parent folder",
       kBoth,
       With({{"lib/x.js", ""}}, "lib/../main.js"),
       "",
       {"lib/x.js", "main.js", "plugin.json"}},
      {"bytes above 0x7f in names",
       kBoth,
       With({{"d\xc3\xa9j\xc3\xa0.js", "x"}}),
       "",
       {"d\xc3\xa9j\xc3\xa0.js", "main.js", "plugin.json"}},
      {"one top folder is taken off",
       kZip,
       {{"tools-main/plugin.json", Manifest("src/main.js")},
        {"tools-main/src/main.js", "m"},
        {"tools-main/.github/ci.yml", "h"}},
       "",
       {"plugin.json", "src/main.js"}},
      {"a root plugin.json keeps every path",
       kZip,
       {{"src/main.js", "m"}, {"plugin.json", Manifest("src/main.js")}, {"src/plugin.json", "{}"}},
       "",
       {"plugin.json", "src/main.js", "src/plugin.json"}},
      {"README first at the root",
       kZip,
       {{"README.md", "r"}, {"tools/plugin.json", Manifest()}, {"tools/main.js", "m"}},
       std::string(kNoTopFolder)},
      {"two top folders", kZip, {{"a/plugin.json", Manifest()}, {"b/x.js", "m"}}, std::string(kNoTopFolder)},
      {"a top folder without plugin.json",
       kZip,
       {{"a/main.js", "m"}, {"a/b/plugin.json", Manifest()}},
       std::string(kNoTopFolder)},
      {"only hidden files",
       kZip,
       {{".plugin.json", Manifest()}, {"__MACOSX/plugin.json", Manifest()}},
       std::string(kNoTopFolder)},
      {"a trailing dot", kBoth, With({{"lib./x.js", ""}}), Unsafe("lib./x.js")},
      {"a trailing dot at the end", kBoth, With({{"x.js.", ""}}), Unsafe("x.js.")},
      {"a trailing space", kBoth, With({{"a b /x.js", ""}}), Unsafe("a b /x.js")},
      {"a control byte", kBoth, With({{"a\x01.js", ""}}), Unsafe("a\x01.js")},
      {"a colon", kFolder, With({{"a:b.js", ""}}), Unsafe("a:b.js")},
      {"two files in different case", kBoth, With({{"A.js", ""}, {"a.js", ""}}),
       "The plugin holds 'a.js' twice, in different case"},
      {"two folders in different case", kBoth, With({{"Lib/x.js", ""}, {"lib/y.js", ""}}),
       "The plugin holds the folders 'Lib' and 'lib', in different case"},
      {"a deeper folder in different case", kBoth, With({{"a/Lib/x.js", ""}, {"a/lib/y.js", ""}}),
       "The plugin holds the folders 'a/Lib' and 'a/lib', in different case"},
      {"a file and a folder", kBoth, With({{"Lib/x.js", ""}, {"lib", ""}}),
       "The plugin's 'lib' is both a file and a folder"},
      {"manifest not JSON",
       kBoth,
       {{"plugin.json", "{"}, {"main.js", ""}},
       "plugin.json is invalid: plugin.json is not a JSON object"},
  };
  // Device names are refused in any case, with any extension and at any depth: "nul.tar.gz" is
  // judged by what stands before its first dot, "lib/Nul.x/y.js" by a folder in its middle. The
  // names "com10" and "con1" above are the counterpart that loads.
  for (const char* name :
       {"CON", "con.js", "Aux.txt", "nul.tar.gz", "com1", "LPT9.x", "com0", "prn", "lib/Nul.x/y.js"}) {
    cases.push_back({std::string("reserved ") + name, kBoth, With({{name, ""}}), Unsafe(name)});
  }
  // Windows forbids these characters in file names. The folder half of each case writes them to
  // disk, so the test needs a file system that takes them.
  for (const char* name : {"a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"}) {
    cases.push_back({std::string("forbidden ") + name, kBoth, With({{name, ""}}), Unsafe(name)});
  }
  const std::string needsMore =
      R"({"id": "tool", "name": "Tool", "version": "1.0", "apiVersion": 1, "entry": "main.js", "requires": ["holograms"]})";
  // The expected message comes from CheckCompatibility itself, given the same API version and
  // feature as the JSON above, so a change of its wording needs no change here.
  scripting::PluginManifest manifest;
  manifest.entry = "main.js";
  manifest.apiVersion = 1;
  manifest.requiredFeatures = {"holograms"};
  // Should CheckCompatibility accept the manifest, the message would be empty and the case would
  // expect a package without paths. It would then fail on the two files that load, not pass
  // unnoticed.
  cases.push_back({"a feature not offered",
                   kBoth,
                   {{"plugin.json", needsMore}, {"main.js", ""}},
                   scripting::CheckCompatibility(manifest, scripting::PluginFeatureNames).value_or("")});
  return cases;
}

struct Loaded {
  std::expected<scripting::PluginPackage, std::string> package;
  // The path given to LoadPluginPackage, which for a zip is the archive file itself. Messages that
  // quote the path are built from it.
  fs::path folder;
};

// Writes the files under `where` and loads them through the same call a user's choice takes. A
// folder goes to "plugin" and a zip to "plugin.zip", so both can share one `where`, but two folder
// cases can't: the files of the first would join the second. Any source but kFolder is written as
// a zip.
Loaded LoadAs(Source source, const std::vector<PackageFile>& files, const fs::path& where) {
  if (source == kFolder) {
    const fs::path folder = where / "plugin";
    for (const PackageFile& file : files) WriteText(folder / file.path, file.contents);
    return {LoadPluginPackage(folder), folder};
  }
  const fs::path archive = where / "plugin.zip";
  const auto bytes = packagetest::Zip(files);
  // WriteText takes characters, so the archive's bytes are viewed as such without a copy. `bytes`
  // has to live until the call returns.
  WriteText(archive, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return {LoadPluginPackage(archive), archive};
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  if (const std::size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(PluginPackageTest, EdgeCasesAsFoldersAndZips) {
  testing_support::ScratchFolder scratch("package");
  int run = 0;
  for (const PackageCase& c : Cases()) {
    for (const Source source : {kFolder, kZip}) {
      // For a kZip case the folder pass gives 2 & 1 = 0 and is skipped.
      if (!(c.sources & source)) continue;
      SCOPED_TRACE(c.name + (source == kFolder ? " (folder)" : " (zip)"));
      // The counter goes up once per load, not per case, so the folder and the zip of one case
      // each get a fresh place.
      const fs::path where = scratch.path() / std::to_string(run++);
      const Loaded loaded = LoadAs(source, c.files, where);
      if (!c.message.empty()) {
        ASSERT_FALSE(loaded.package.has_value());
        EXPECT_EQ(loaded.package.error(), c.message);
        continue;
      }
      ASSERT_TRUE(loaded.package.has_value()) << loaded.package.error();
      std::vector<std::string> paths;
      for (const PackageFile& file : loaded.package->files) paths.push_back(file.path);
      EXPECT_EQ(paths, c.paths);
      EXPECT_EQ(loaded.package->manifest.id, "tool");
      // Python hashes the loaded files in their loaded order, so the digest must cover the sorted
      // paths with the top folder taken off, not the zip's own order. Its script and listing are
      // written beside the plugin and after the load, so they never become part of it.
      EXPECT_EQ(loaded.package->digest, packagetest::PythonDigest(where, loaded.package->files));
      // The bytes are the files' own: each loaded path maps back to one written file.
      for (const PackageFile& file : loaded.package->files) {
        // The second comparison serves the case whose top folder is taken off: the loaded
        // "src/main.js" was written as "tools-main/src/main.js".
        const auto written = std::ranges::find_if(
            c.files, [&](const PackageFile& w) { return w.path == file.path || w.path == "tools-main/" + file.path; });
        ASSERT_NE(written, c.files.end()) << file.path;
        EXPECT_EQ(file.contents, written->contents) << file.path;
      }
    }
  }
}

// The entry must match a file's path exactly: "Main.js" does not find "main.js", and "lib/main.js"
// does not fall back to the one at the root. The folder's refusal gives its path and the hint, the
// zip's only the entry.
TEST(PluginPackageTest, EntryModuleMissingOrInAnotherCase) {
  testing_support::ScratchFolder scratch("entry");
  int run = 0;
  for (const char* entry : {"Main.js", "gone.js", "lib/main.js"}) {
    SCOPED_TRACE(entry);
    const std::vector<PackageFile> files = {{"plugin.json", Manifest(entry)}, {"main.js", ""}};
    const fs::path where = scratch.path() / std::to_string(run++);
    const Loaded asFolder = LoadAs(kFolder, files, where);
    ASSERT_FALSE(asFolder.package.has_value());
    EXPECT_EQ(asFolder.package.error(), platform::ToUtf8(asFolder.folder) +
                                            " holds plugin.json but not its entry module '" + entry + "'. " +
                                            std::string(kHint));
    const Loaded asZip = LoadAs(kZip, files, where);
    ASSERT_FALSE(asZip.package.has_value());
    EXPECT_EQ(asZip.package.error(), std::string("The plugin has no entry module '") + entry + "'");
  }
}

TEST(PluginPackageTest, ChecksOfFilesAlone) {
  // Only files handed over directly can lack plugin.json: both readers make sure of it first.
  const auto none = scripting::CheckPackageFiles({{"main.js", ""}, {"sub/plugin.json", Manifest()}});
  // The "sub/plugin.json" in the list does not stand in for one at the root.
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "The folder has no plugin.json");
  // Given out of order, the files come back sorted by their bytes, upper case first.
  const auto sorted = scripting::CheckPackageFiles(
      {{"plugin.json", Manifest()}, {"main.js", "m"}, {"Z.js", "z"}, {"\xc3\xa9.js", "e"}, {"lib/a", "a"}});
  ASSERT_TRUE(sorted.has_value()) << sorted.error();
  std::vector<std::string> paths;
  for (const PackageFile& file : sorted->files) paths.push_back(file.path);
  // Bytes compare as unsigned: 'Z' is 0x5a, 'l' 0x6c and the accented letter starts with 0xc3, so
  // it comes last. As a signed char it would come first.
  EXPECT_EQ(paths, (std::vector<std::string>{"Z.js", "lib/a", "main.js", "plugin.json", "\xc3\xa9.js"}));
  // The digest belongs to the sorted list, so the order in which files were handed over has no
  // effect on it.
  EXPECT_EQ(sorted->digest, scripting::HashPluginFiles(sorted->files));
}

// The path's name decides how it is read, before its contents are looked at. A folder, its
// plugin.json and a zip of the same files must all end in one digest.
TEST(PluginPackageTest, ChosenPathKinds) {
  testing_support::ScratchFolder scratch("chosen");
  const std::vector<PackageFile> files = With({});
  const fs::path folder = scratch.path() / "tool";
  for (const PackageFile& file : files) WriteText(folder / file.path, file.contents);
  const auto bytes = packagetest::Zip(files);
  const std::string_view zipBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The same archive bytes under two names: the extension counts in any case, so ".ZIP" loads, but
  // only the last one counts, so ".zip.txt" is refused though its contents are sound.
  WriteText(scratch.path() / "archive.ZIP", zipBytes);
  WriteText(scratch.path() / "archive.zip.txt", zipBytes);
  // Unlike the zip extension, the manifest's name must match in case, so choosing this file is
  // refused.
  WriteText(scratch.path() / "other" / "Plugin.JSON", Manifest());
  // The folder's digest is the reference for the other choices. If the folder were refused,
  // value() would throw and end the test here.
  const std::string digest = LoadPluginPackage(folder).value().digest;

  for (const fs::path& loads : {folder, folder / "plugin.json", scratch.path() / "archive.ZIP"}) {
    const auto package = LoadPluginPackage(loads);
    ASSERT_TRUE(package.has_value()) << loads << ": " << package.error();
    EXPECT_EQ(package->digest, digest) << loads;
  }
  const std::string choose = "Choose a plugin's zip archive or its plugin.json";
  EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(scratch.path() / "other" / "Plugin.JSON")), choose);
  EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(scratch.path() / "archive.zip.txt")), choose);
  EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(scratch.path() / "missing")), choose);
  // A missing path that ends in .zip is taken for an archive and fails on reading, while the
  // missing path without an extension above gets the general advice.
  const fs::path missingZip = scratch.path() / "missing.zip";
  EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(missingZip)), "Could not read " + missingZip.string());
  const fs::path empty = scratch.path() / "empty";
  fs::create_directories(empty);
  EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(empty)), empty.string() + " has no plugin.json");
  // Choosing a plugin.json stands for choosing its folder, so even when the file is absent the
  // message names the folder.
  EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(empty / "plugin.json")), empty.string() + " has no plugin.json");
}

// A link is refused as such, wherever it leads: here each target exists inside the same folder,
// and the link is neither followed nor left out.
TEST(PluginPackageTest, LinksInAChosenFolderRefuseThePackage) {
  testing_support::ScratchFolder scratch("links");
  struct LinkCase {
    const char* link;
    const char* target;  // relative to the folder
    const char* package;
  };
  // The system resolves a link's target from the folder the link is in, so "../main.js" in lib is
  // the plugin's own main.js. The three cases are a linked file, a linked folder and a linked
  // manifest.
  const std::vector<LinkCase> cases = {
      {"lib/x.js", "../main.js", "lib/x.js"},
      {"lib", "elsewhere", "lib"},
      {"plugin.json", "real.json", "plugin.json"},
  };
  int run = 0;
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.link);
    const fs::path folder = scratch.path() / std::to_string(run++);
    // The extra files are the targets of the second and third link, so those links do not dangle
    // and being a link is the only ground for refusal.
    for (const PackageFile& file : With({{"real.json", Manifest()}, {"elsewhere/y.js", ""}})) {
      // The link takes this file's place: create_symlink throws when the name already exists, as
      // plugin.json would in the third case.
      if (file.path != c.link) WriteText(folder / file.path, file.contents);
    }
    // Needed for "lib/x.js", whose parent folder no written file has created. For the other links
    // the parent is the plugin folder, and creating it again does nothing.
    fs::create_directories((folder / c.link).parent_path());
    fs::create_symlink(c.target, folder / c.link);
    const auto package = LoadPluginPackage(folder);
    ASSERT_FALSE(package.has_value());
    EXPECT_EQ(package.error(), "The plugin's '" + std::string(c.package) +
                                   "' is a link or special file, which plugins can't hold, reading " + folder.string() +
                                   ". " + std::string(kHint));
    // The folder reader alone gives the message bare.
    EXPECT_EQ(packagetest::Refusal(scripting::ReadPluginFolder(folder)),
              "The plugin's '" + std::string(c.package) + "' is a link or special file, which plugins can't hold");
  }
}

TEST(PluginPackageTest, FileCountLimit) {
  testing_support::ScratchFolder scratch("count");
  const fs::path folder = scratch.path() / "tool";
  for (const PackageFile& file : With({})) WriteText(folder / file.path, file.contents);
  // With the manifest and main.js these make 4094 + 2 = 4096 files, exactly the limit. Dividing by
  // 100 spreads them over the folders f0 to f40, which are not counted themselves.
  for (int i = 0; i < 4094; ++i) WriteText(folder / ("f" + std::to_string(i / 100)) / std::to_string(i), "");
  // Hidden files and folders do not count.
  for (int i = 0; i < 20; ++i) WriteText(folder / ".git" / std::to_string(i), "");
  WriteText(folder / ".DS_Store", "");
  const auto full = LoadPluginPackage(folder);
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(full->files.size(), 4096u);

  // The 4097th file that counts, and so the first one over the limit.
  WriteText(folder / "one-more", "");
  const auto over = LoadPluginPackage(folder);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(),
            "A plugin can't hold more than 4096 files, reading " + folder.string() + ". " + std::string(kHint));
}

// The limit is inclusive and holds for the sum of a folder's files, for one file read alone and
// for the zip itself. The folder's refusal adds its path and the hint, the other two give the bare
// sentence.
TEST(PluginPackageTest, ByteLimitOfFilesAndOfTheZip) {
  testing_support::ScratchFolder scratch("bytes");
  const fs::path folder = scratch.path() / "tool";
  std::uint64_t written = 0;
  for (const PackageFile& file : With({})) {
    WriteText(folder / file.path, file.contents);
    written += file.contents.size();
  }
  // Sparse: the bytes read are zeros and take no disk.
  const fs::path big = folder / "big.bin";
  WriteText(big, "");
  // The big file gets what the small ones leave over, so the sum is the limit to the byte.
  fs::resize_file(big, scripting::kPackageByteLimit - written);
  {
    // The inner block frees this package of 256 MiB before the folder is loaded again.
    const auto exact = LoadPluginPackage(folder);
    ASSERT_TRUE(exact.has_value()) << exact.error();
    std::uint64_t total = 0;
    for (const PackageFile& file : exact->files) total += file.contents.size();
    // 256 * 1024 * 1024, written out so that a changed constant fails here and does not just move
    // the test along with it.
    EXPECT_EQ(total, 268435456u);
  }

  fs::resize_file(big, scripting::kPackageByteLimit - written + 1);
  EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(folder)),
            std::string(kTooLarge) + ", reading " + folder.string() + ". " + std::string(kHint));
  fs::resize_file(big, scripting::kPackageByteLimit + 1);
  EXPECT_EQ(packagetest::Refusal(scripting::ReadPackageContents(big, scripting::kPackageByteLimit)), kTooLarge);
  // The remainder of a folder's budget gives the same sentence.
  EXPECT_EQ(packagetest::Refusal(scripting::ReadPackageContents(folder / "main.js", 10)), kTooLarge);
  // main.js is 11 bytes long: a limit of 10 refuses it, and a limit of 11 returns it whole.
  EXPECT_EQ(scripting::ReadPackageContents(folder / "main.js", 11).value_or("(refused)"), "export {};\n");
  fs::remove(big);

  // A zip of more than 256 MiB is refused before it is read as an archive.
  const fs::path archive = scratch.path() / "huge.zip";
  WriteText(archive, "");
  // 257 << 20 is 1 MiB over the limit. The file is all zeros and no archive, so getting the size
  // message shows that the size is checked first.
  fs::resize_file(archive, 257u << 20);
  EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(archive)), kTooLarge);
}

}  // namespace

namespace {

// Follows a package through an install: check the files, write them out, read the folder back. The
// digest of what is read must equal the package's, or an installed plugin could not be compared
// with what was checked.
TEST(PluginPackageTest, InstalledFolderGivesThePackagesDigest) {
  testing_support::ScratchFolder scratch("installed");
  std::vector<PackageFile> files = With({{"b.js", "b"}, {"A.js", "a"}, {"lib/z.js", "z"}, {"lib/Y/x.js", "x"}});
  // 7919 % 1000 is 919, which shares no factor with 1000, so the 200 names are distinct but jump
  // about: 0, 919, 838 and so on. They arrive unsorted, and neither order of creation nor numeric
  // order matches the byte order.
  for (int i = 0; i < 200; ++i) files.push_back({"many/" + std::to_string(i * 7919 % 1000), std::to_string(i)});
  const auto package = scripting::CheckPackageFiles(files);
  ASSERT_TRUE(package.has_value()) << package.error();
  const fs::path folder = scratch.path() / "tool";
  for (const PackageFile& file : package->files) WriteText(folder / file.path, file.contents);
  // The install record is hidden, so it is no part of what the folder reads as.
  WriteText(folder / ".plenora-install", package->digest);
  const auto read = scripting::ReadPluginFolder(folder);
  ASSERT_TRUE(read.has_value()) << read.error();
  std::vector<std::string> paths;
  for (const PackageFile& file : *read) paths.push_back(file.path);
  // Directory iteration has no fixed order, so the folder reader must sort by itself. The digest
  // depends on the order, and an unsorted list would give another one for the same files.
  EXPECT_TRUE(std::ranges::is_sorted(paths)) << "listed in the folder's own order";
  EXPECT_EQ(scripting::HashPluginFiles(*read), package->digest);
  EXPECT_EQ(read->size(), package->files.size());
}

}  // namespace

namespace {

TEST(PluginPackageTest, HiddenPathsAndPackagePaths) {
  struct Hidden {
    const char* path;
    bool hidden;
  };
  // A path is hidden when any of its parts starts with a dot or is exactly "__MACOSX". Another
  // case or a longer name does not count, nor does a dot inside a name, and the empty part in
  // "a//b" is not hidden either.
  for (const Hidden& c : std::vector<Hidden>{{"", false},
                                             {"main.js", false},
                                             {".git", true},
                                             {".DS_Store", true},
                                             {"lib/.hidden/b.js", true},
                                             {"a/b/.plenora-install", true},
                                             {"__MACOSX", true},
                                             {"x/__MACOSX/y", true},
                                             {"__macosx/y", false},
                                             {"__MACOSX2/y", false},
                                             {"a.b/c.d", false},
                                             {"a//b", false}}) {
    EXPECT_EQ(scripting::IsHiddenPackagePath(c.path), c.hidden) << c.path;
  }
  EXPECT_EQ(scripting::ToPackagePath(fs::path("lib") / "x.js"), "lib/x.js");
  // A backslash becomes a slash even where the file system takes it as an ordinary character of a
  // name.
  EXPECT_EQ(scripting::ToPackagePath(fs::path("a\\b.js")), "a/b.js");
  // The byte 0xff can't occur in UTF-8, so it is replaced by U+FFFD, which is the three bytes ef
  // bf bd. Package paths thus stay valid UTF-8.
  EXPECT_EQ(scripting::ToPackagePath(fs::path("\xff.js")), "\xef\xbf\xbd.js");
}

}  // namespace
