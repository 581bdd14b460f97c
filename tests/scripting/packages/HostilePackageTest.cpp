// Archives written by Python's zipfile that try to reach outside, hide links, repeat names or
// unpack past the limits; pipes and devices where files belong; names that are not UTF-8.
// Each is refused with its message, nothing is written, and nothing waits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scripting/packages/PackageFiles.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using packagetest::Manifest;
using packagetest::WriteText;
using scripting::LoadPluginPackage;

// Gives the plugin loader archives and folders that it must refuse, with a few it must accept, and
// compares the exact text of each refusal. The archives come from a Python script run once into a
// scratch folder, and a table pairs them with their messages. Pipes, device links and odd names
// are made directly on disk. ReadPackageContents and ReadPluginFolder are also called on their
// own, because LoadPluginPackage may word a refusal differently or add the folder and this hint to
// it.
constexpr std::string_view kHint =
    "Choose the plugin's zip archive, such as the one GitHub's Code > Download ZIP gives, or the plugin.json in a "
    "folder that holds only that plugin";

// Writes one archive per case into argv[1]; each holds a valid plugin.json and main.js and
// then the entry the case is named for.
constexpr std::string_view kHostileWriter = R"(import os, struct, sys, warnings, zipfile
warnings.simplefilter("ignore")
out = sys.argv[1]
manifest = '{"id": "tool", "name": "Tool", "version": "1.0", "apiVersion": 1, "entry": "main.js"}'

def archive(name, extra, compression=zipfile.ZIP_STORED):
    with zipfile.ZipFile(os.path.join(out, name), "w", compression) as z:
        z.writestr("plugin.json", manifest)
        z.writestr("main.js", "export {};\n")
        extra(z)

archive("dotdot.zip", lambda z: z.writestr(zipfile.ZipInfo("../x.js"), "x"))
archive("absolute.zip", lambda z: z.writestr(zipfile.ZipInfo("/abs.js"), "x"))
archive("drive.zip", lambda z: z.writestr(zipfile.ZipInfo("C:\\x.js"), "x"))
archive("backslash.zip", lambda z: z.writestr(zipfile.ZipInfo("lib\\x.js"), "x"))

def link(z):
    info = zipfile.ZipInfo("lib.js")
    info.create_system = 3
    info.external_attr = 0o120777 << 16
    z.writestr(info, "main.js")
archive("link.zip", link)
archive("twice.zip", lambda z: z.writestr("main.js", "again"))
archive("reserved.zip", lambda z: z.writestr("con." + "a" * 60000, "x"))

def bomb(z):
    with z.open("zeros.bin", "w") as f:
        for _ in range(300):
            f.write(bytes(1 << 20))
archive("bomb.zip", bomb, zipfile.ZIP_DEFLATED)

# One MiB of one letter, both headers claiming it unpacks to 100 bytes.
archive("lying.zip", lambda z: z.writestr("letters.txt", "x" * (1 << 20)), zipfile.ZIP_DEFLATED)
path = os.path.join(out, "lying.zip")
data = bytearray(open(path, "rb").read())
for signature, offset in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
    at = data.find(signature)
    while at >= 0:
        name_length = struct.unpack_from("<H", data, at + (26 if signature == b"PK\x03\x04" else 28))[0]
        start = at + (30 if signature == b"PK\x03\x04" else 46)
        if data[start:start + name_length] == b"letters.txt":
            struct.pack_into("<I", data, at + offset, 100)
        at = data.find(signature, at + 4)
open(path, "wb").write(bytes(data))

def many(count, folders):
    def fill(z):
        for i in range(folders):
            z.writestr(zipfile.ZipInfo("d%d/" % i), "")
        for i in range(count - 2):
            z.writestr("d%d/f%d.js" % (i % 50, i), "")
    return fill
archive("files-and-folders.zip", many(4096, 50))
archive("too-many.zip", many(4097, 0))
)";

// One archive of the script and the refusal expected for it. The message is a std::string because
// one of them is put together at run time around a name of 60000 letters.
struct HostileCase {
  const char* archive;
  std::string message;  // empty: loads
};

// Runs all archives through the loader and checks after each, whether refused or loaded, that no
// file has appeared. The archives must be written before the listing that serves as the baseline
// is taken.
TEST(HostilePackageTest, PythonWrittenArchivesAreRefusedAndNothingIsWritten) {
  testing_support::ScratchFolder scratch("hostile");
  const fs::path zips = scratch.path() / "zips";
  fs::create_directories(zips);
  // The folder passed here is the script's argv[1], so it has to exist before the run.
  packagetest::RunPython(scratch.path(), kHostileWriter, {zips.string()});
  const std::vector<HostileCase> cases = {
      {"dotdot.zip", "The archive's path '../x.js' leaves its folder"},
      {"absolute.zip", "The archive's path '/abs.js' leaves its folder"},
      {"drive.zip", "The archive's path 'C:\\x.js' leaves its folder"},
      {"backslash.zip", "The archive's path 'lib\\x.js' leaves its folder"},
      {"link.zip", "The archive's 'lib.js' is a symbolic link, which isn't supported"},
      {"twice.zip", "The archive holds 'main.js' more than once"},
      {"reserved.zip", "The plugin's 'con." + std::string(60000, 'a') + "' has a name that not every system allows"},
      {"bomb.zip", "The archive unpacks to more than 256 MB"},
      {"lying.zip", "The archive's 'letters.txt' is damaged"},
      {"too-many.zip", "The archive holds more than 4096 files"},
      {"files-and-folders.zip", ""},
  };
  // Taken after the script has run, so that its archives belong to the baseline and only what the
  // loader adds would differ.
  const std::vector<std::string> before = packagetest::Listing(scratch.path());
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.archive);
    // Stops at an archive that was not written, which would otherwise show up as a confusing wrong
    // message.
    ASSERT_TRUE(fs::exists(zips / c.archive));
    const auto package = LoadPluginPackage(zips / c.archive);
    if (c.message.empty()) {
      ASSERT_TRUE(package.has_value()) << package.error();
      // The script adds count - 2 files to plugin.json and main.js: 4094 + 2 = 4096, exactly at
      // the limit. The 50 folder entries neither count towards it nor appear among the files. In
      // too-many.zip 4095 + 2 = 4097 is one over.
      EXPECT_EQ(package->files.size(), 4096u);
      // The files come sorted by path: the "d" folders, then main.js, then plugin.json.
      EXPECT_EQ(package->files.back().path, "plugin.json");
    } else {
      ASSERT_FALSE(package.has_value());
      EXPECT_EQ(package.error(), c.message);
    }
    EXPECT_EQ(packagetest::Listing(scratch.path()), before);
    // Where "../x.js" would land if it were unpacked from the folder of the archives.
    EXPECT_FALSE(fs::exists(zips.parent_path() / "x.js"));
    // The working directory lies outside the listing, so an entry unpacked there needs a check of
    // its own.
    EXPECT_FALSE(fs::exists(fs::current_path() / "lib.js"));
  }
}

// Opening a pipe for reading normally waits for a writer, and none exists here, while /dev/zero
// never comes to an end. A loader that simply opened and read them would hang this test instead of
// failing it.
TEST(HostilePackageTest, PipesAndDevicesWhereFilesBelongDoNotBlock) {
  testing_support::ScratchFolder scratch("special");
  const fs::path& root = scratch.path();
  // An ASSERT inside a lambda leaves only the lambda: if mkfifo fails, the test is marked as
  // failed but goes on.
  auto fifo = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  };
  // plugin.json a pipe, or a link to a device.
  const fs::path piped = root / "piped";
  fifo(piped / "plugin.json");
  // The entry module is there, so plugin.json is the only thing wrong with the folder.
  WriteText(piped / "main.js", "");
  const fs::path device = root / "device";
  fs::create_directories(device);
  fs::create_symlink("/dev/zero", device / "plugin.json");
  WriteText(device / "main.js", "");
  for (const fs::path& folder : {piped, device}) {
    // A plugin.json that is not a regular file counts as absent, whether the folder or the file
    // itself is chosen.
    EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(folder)), folder.string() + " has no plugin.json");
    EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(folder / "plugin.json")), folder.string() + " has no plugin.json");
    // A file swapped for either after its kind was tested is refused as unreadable.
    EXPECT_EQ(
        packagetest::Refusal(scripting::ReadPackageContents(folder / "plugin.json", scripting::kPackageByteLimit)),
        "Could not read " + (folder / "plugin.json").string());
  }
  // The chosen zip a pipe, or a link to a device.
  fifo(root / "pipe.zip");
  fs::create_symlink("/dev/zero", root / "zero.zip");
  // Here the special file is the choice itself, so the refusal speaks of reading it and not of a
  // missing plugin.json.
  for (const char* name : {"pipe.zip", "zero.zip"}) {
    EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(root / name)), "Could not read " + (root / name).string());
  }
  // A pipe among the files.
  const fs::path inside = root / "inside";
  // A valid manifest and entry module get the loader as far as listing the files, where it meets
  // the pipe.
  WriteText(inside / "plugin.json", Manifest());
  WriteText(inside / "main.js", "");
  fifo(inside / "lib" / "feed.js");
  EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(inside)),
            "The plugin's 'lib/feed.js' is a link or special file, which plugins can't hold, reading " +
                inside.string() + ". " + std::string(kHint));
}

// Names are written as raw bytes, which needs a file system that accepts them. Refusals must show
// them as valid text, so bytes that can't be decoded appear as a replacement character.
TEST(HostilePackageTest, NamesThatAreNotUtf8) {
  testing_support::ScratchFolder scratch("names");
  // U+FFFD in UTF-8.
  const std::string replacement = "\xef\xbf\xbd";
  // The chosen folder's own name is no part of the package.
  const fs::path chosen = scratch.path() / "\xff";
  WriteText(chosen / "plugin.json", Manifest());
  WriteText(chosen / "main.js", "m");
  const auto loaded = LoadPluginPackage(chosen);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->files.size(), 2u);

  struct NameCase {
    std::string written;  // relative to the folder
    std::string shown;
  };
  // In the second case the message stops at the folder, whose own name is already refused, and
  // leaves out "/x.js". In the third, 0xc3 opens a two-byte sequence that "(" can't continue, so
  // only 0xc3 is replaced and "(" is kept.
  const std::vector<NameCase> cases = {
      {"\xff.js", replacement + ".js"},
      {"lib\xfe/x.js", "lib" + replacement},
      {"lib/a\xc3(.js", "lib/a" + replacement + "(.js"},
  };
  int run = 0;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.shown);
    // A folder of its own for each case, so that a bad name from one can't cause the refusal of
    // the next.
    const fs::path folder = scratch.path() / std::to_string(run++);
    WriteText(folder / "plugin.json", Manifest());
    WriteText(folder / "main.js", "m");
    WriteText(folder / c.written, "x");
    const std::string message = "The plugin's '" + c.shown + "' has a name that not every system allows";
    // The folder reader gives the bare message; the loader adds the folder and the hint to the
    // same text.
    EXPECT_EQ(packagetest::Refusal(scripting::ReadPluginFolder(folder)), message);
    EXPECT_EQ(packagetest::Refusal(LoadPluginPackage(folder)),
              message + ", reading " + folder.string() + ". " + std::string(kHint));
  }
  // Hidden, such a name is left out like any other.
  const fs::path hidden = scratch.path() / "hidden";
  WriteText(hidden / "plugin.json", Manifest());
  WriteText(hidden / "main.js", "m");
  // The folder's name starts with a dot and also holds a bad byte. It loads only if hidden entries
  // are skipped before names are checked.
  WriteText(hidden / ".\xff" / "x.js", "x");
  EXPECT_TRUE(LoadPluginPackage(hidden).has_value());
}

}  // namespace
