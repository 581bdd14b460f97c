// The zip reader and writer against the machine's own zip tools: Debian's zip and unzip and
// Python's zipfile. A missing tool fails the test and names the package.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "document/ExternalTool.h"
#include "document/zip/HostileZip.h"
#include "document/zip/RawZip.h"
#include "document/Sha256.h"
#include "document/Zip.h"

namespace {

namespace fs = std::filesystem;
using testing_support::HasTool;
using testing_support::ReadBytes;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::WriteBytes;
using ziptest::Bytes;
using ziptest::Noise;
using ziptest::ToBytes;

// Both arguments must be string literals, as they are joined to the text around them. ASSERT_TRUE
// returns from the enclosing function, so the macro belongs directly in a test body; inside a
// helper it would end the helper and let the test go on.
#define REQUIRE_TOOL(tool, package) \
  ASSERT_TRUE(HasTool(tool)) << "'" tool "' is needed: apt-get install " package

// Prints one line per entry: UTF-8 name in hex, SHA-256 of the data, method, flags, date and
// the host system that made it; exits 1 when an entry fails its CRC.
constexpr const char* kListScript = R"(import sys, zipfile, hashlib
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        print("damaged", bad)
        sys.exit(1)
    for i in z.infolist():
        print(i.filename.encode("utf-8").hex(), hashlib.sha256(z.read(i)).hexdigest(),
              i.compress_type, i.flag_bits, "%04d-%02d-%02d" % i.date_time[:3], i.create_system)
)";

// One line of the script's output. The numbers start at -1 because 0 is a value the tests expect
// for method and system: a line that ends early leaves -1 and cannot pass for a match.
struct Listed {
  std::string name;
  std::string sha256;
  int method = -1;
  int flags = -1;
  std::string date;
  int system = -1;
};

std::string FromHex(const std::string& hex) {
  std::string out;
  // Takes two digits at a time, so "c3bc" gives the two bytes C3 BC. The bound i + 1 < size keeps
  // substr on whole pairs; a single digit left at the end is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Python's view of an archive; fails the test when Python refuses it.
std::vector<Listed> ListWithPython(const TempDir& dir, const fs::path& archive) {
  const fs::path script = dir.Path() / "list.py";
  WriteBytes(script, ToBytes(kListScript));
  const auto result =
      RunCommand("python3 " + ShellQuote(script.string()) + " " + ShellQuote(archive.string()));
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. The caller still gets a list, so it should check its size before indexing.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::vector<Listed> listed;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    Listed l;
    std::string hexName;
    // Extraction splits at white space, which is why the script prints names in hex: a name with a
    // space in it would otherwise shift the fields after it.
    fields >> hexName >> l.sha256 >> l.method >> l.flags >> l.date >> l.system;
    l.name = FromHex(hexName);
    listed.push_back(l);
  }
  return listed;
}

// Repetitive text that deflate shrinks well, in contrast to Noise. The line numbers make a lost,
// repeated or swapped stretch visible.
Bytes Prose(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "line " + std::to_string(i) + " of the notes\n";
  return ToBytes(text);
}

// Leaves the archive's order out of a comparison, since the outside tools choose their own.
// Entries with the same name collapse into the last one, so the number of entries has to be
// checked separately where it matters.
std::map<std::string, Bytes> ByName(const std::vector<zip::ZipEntry>& entries) {
  std::map<std::string, Bytes> m;
  for (const auto& e : entries) m[e.name] = e.data;
  return m;
}

std::vector<zip::ZipEntry> WriterSample() {
  std::vector<zip::ZipEntry> entries;
  entries.push_back({"material.json", ToBytes(R"({"name": "brick"})")});
  entries.push_back({"textures/brick.png", Noise(40'000, 9)});
  entries.push_back({"empty.txt", {}});
  entries.push_back(
      {"\xC3\xBC"
       "ber/caf\xC3\xA9 \xE2\x82\xAC.txt",
       Prose(20)});
  return entries;
}

TEST(ZipTools, UnzipTestsTheWritersArchives) {
  REQUIRE_TOOL("unzip", "unzip");
  TempDir dir;
  const auto archive = zip::WriteArchive(WriterSample());
  ASSERT_TRUE(archive) << archive.error();
  const fs::path path = dir.Path() / "written.zip";
  WriteBytes(path, *archive);
  const auto result = RunCommand("unzip -t " + ShellQuote(path.string()));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("No errors detected"), std::string::npos) << result.output;
  // Reported separately from the errors: the archive must pass without unzip finding something odd
  // that it can work around.
  EXPECT_EQ(result.output.find("warning"), std::string::npos) << result.output;
}

TEST(ZipTools, PythonReadsTheWritersArchives) {
  REQUIRE_TOOL("python3", "python3");
  TempDir dir;
  const std::vector<zip::ZipEntry> entries = WriterSample();
  const auto archive = zip::WriteArchive(entries);
  ASSERT_TRUE(archive) << archive.error();
  const fs::path path = dir.Path() / "written.zip";
  WriteBytes(path, *archive);
  const std::vector<Listed> listed = ListWithPython(dir, path);
  ASSERT_EQ(listed.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(listed[i].name, entries[i].name);
    // The script hashes what Python itself unpacked, so equal hashes show that another reader gets
    // the same bytes, without sending them through the text output.
    EXPECT_EQ(listed[i].sha256, util::Sha256Hex(entries[i].data));
    // The writer stores its entries without compression, sets the UTF-8 flag and uses the first
    // date the zip format can express, so the output does not depend on the time it is made.
    EXPECT_EQ(listed[i].method, 0);
    EXPECT_EQ(listed[i].flags, 0x0800);
    EXPECT_EQ(listed[i].date, "1980-01-01");
    // The system is the upper byte of the "version made by" field; 0 stands for MS-DOS, where the
    // external attributes carry no Unix file mode.
    EXPECT_EQ(listed[i].system, 0);
  }
}

// A folder tree as Debian's zip sees it: names on disk and the names the reader must give.
struct TreeFile {
  std::string onDisk;
  std::string read;
  Bytes data;
};

// The streaming test takes the first and third files by index, so new files belong at the end. The
// set mixes text that compresses, noise that does not, an empty file, nested folders and names in
// two encodings.
std::vector<TreeFile> Tree() {
  return {
      {"plain.txt", "plain.txt", ToBytes("plain\n")},
      {"empty.txt", "empty.txt", {}},
      {"notes/long.txt", "notes/long.txt", Prose(2000)},
      {"notes/deep/random.bin", "notes/deep/random.bin", Noise(30'000, 5)},
      {"na\xC3\xAFve caf\xC3\xA9.txt", "na\xC3\xAFve caf\xC3\xA9.txt", ToBytes("utf-8\n")},
      {"\xCE\xA9/\xE2\x82\xAC.txt", "\xCE\xA9/\xE2\x82\xAC.txt", Prose(50)},
      // Not UTF-8, so read as code page 437: 0x81 is U+00FC.
      {"\x81"
       "ber.txt",
       "\xC3\xBC"
       "ber.txt",
       ToBytes("code page 437\n")},
  };
}

void WriteTree(const fs::path& root) {
  for (const TreeFile& f : Tree()) WriteBytes(root / f.onDisk, f.data);
}

TEST(ZipTools, ReadsArchivesOfDebiansZip) {
  REQUIRE_TOOL("zip", "zip");
  REQUIRE_TOOL("python3", "python3");
  TempDir dir;
  const fs::path root = dir.Path() / "tree";
  WriteTree(root);
  std::map<std::string, Bytes> expected;
  // Keyed by the name the reader must give, not the one on disk; the two differ for the code page
  // 437 file.
  for (const TreeFile& f : Tree()) expected[f.read] = f.data;

  struct Variant {
    const char* label;
    const char* options;
    int expectedMethod;  // a method that must occur in the archive
  };
  // With -0 zip stores everything; with -9 it deflates where that helps.
  const Variant variants[] = {{"stored", "-0", 0}, {"deflated", "-9", 8}};
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.label);
    // Placed beside the tree and not inside it, so that packing "." takes in neither this archive
    // nor the one from the previous variant.
    const fs::path archive = dir.Path() / (std::string(v.label) + ".zip");
    // Changing into the tree first makes the stored names relative to it, which is what the
    // expected names are.
    const auto made = RunCommand("cd " + ShellQuote(root.string()) + " && zip -q -r " + v.options +
                                 " " + ShellQuote(archive.string()) + " .");
    ASSERT_EQ(made.exitCode, 0) << made.output;

    bool methodSeen = false;
    bool folderSeen = false;
    // These checks concern the tool's output, not the reader: they make sure the archive really
    // contains the method and the folder records that the read below is meant to handle.
    for (const Listed& l : ListWithPython(dir, archive)) {
      methodSeen = methodSeen || l.method == v.expectedMethod;
      folderSeen = folderSeen || l.name.ends_with('/');
      // The deflated variant gets no such check, because zip may still store a file that deflate
      // would not make smaller, such as the empty one.
      if (v.expectedMethod == 0) {
        EXPECT_EQ(l.method, 0) << l.name;
      }
    }
    EXPECT_TRUE(methodSeen) << "zip made no entry with method " << v.expectedMethod;
    EXPECT_TRUE(folderSeen) << "zip made no folder entries";

    const auto read = zip::ReadArchive(ReadBytes(archive), ziptest::kPluginLimits, false);
    ASSERT_TRUE(read) << read.error();
    // The map comparison would hide a name returned twice, so the count is compared first. It also
    // shows that the folder records were left out.
    EXPECT_EQ(read->size(), expected.size());
    EXPECT_EQ(ByName(*read), expected);
  }
}

TEST(ZipTools, ReadsStreamedArchivesWithDataDescriptors) {
  REQUIRE_TOOL("zip", "zip");
  TempDir dir;
  const fs::path root = dir.Path() / "tree";
  WriteTree(root);
  // Written to a pipe, zip cannot seek back, so sizes and CRCs follow the data.
  const fs::path archive = dir.Path() / "streamed.zip";
  // The output goes through cat because a direct redirection would give zip a regular file, in
  // which it could go back and fill in the header.
  const auto made =
      RunCommand("cd " + ShellQuote(root.string()) +
                 " && zip -q - plain.txt notes/long.txt | cat > " + ShellQuote(archive.string()));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const Bytes bytes = ReadBytes(archive);
  ASSERT_GE(bytes.size(), 8u);
  // In the first local header the flags follow the 4-byte signature and the 2-byte version, so
  // byte 6 is their low byte. Bit 3 (0x08) announces a data descriptor; without it the test would
  // not cover the streamed form.
  ASSERT_TRUE(bytes[6] & 0x08) << "zip wrote no data descriptor";

  const auto read = zip::ReadArchive(bytes, ziptest::kMaterialLimits, false);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(ByName(*read), (std::map<std::string, Bytes>{{"plain.txt", Tree()[0].data},
                                                         {"notes/long.txt", Tree()[2].data}}));
}

TEST(ZipTools, RefusesSymbolicLinksStoredByDebiansZip) {
  REQUIRE_TOOL("zip", "zip");
  TempDir dir;
  const fs::path root = dir.Path() / "tree";
  WriteTree(root);
  // The target is relative, so it names plain.txt within the tree.
  fs::create_symlink("plain.txt", root / "link");
  const fs::path archive = dir.Path() / "links.zip";
  // -y stores the link itself; by default zip would follow it and store a normal copy of
  // plain.txt, leaving nothing to refuse.
  const auto made = RunCommand("cd " + ShellQuote(root.string()) + " && zip -q -y " +
                               ShellQuote(archive.string()) + " plain.txt link");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const auto read = zip::ReadArchive(ReadBytes(archive), ziptest::kPluginLimits, false);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "The archive's 'link' is a symbolic link, which isn't supported");
}

TEST(ZipTools, ReadsArchivesOfPythonsZipfile) {
  REQUIRE_TOOL("python3", "python3");
  TempDir dir;
  const fs::path archive = dir.Path() / "python.zip";
  const fs::path script = dir.Path() / "make.py";
  WriteBytes(script, ToBytes(R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("folder/", b"")
    z.writestr("folder/notes.txt", b"notes " * 5000)
    z.writestr("empty.bin", b"")
    z.writestr("\u00fcber.txt", "stra\u00dfe".encode("utf-8"))
    z.writestr("stored.txt", b"stored", compress_type=zipfile.ZIP_STORED)
)"));
  const auto made =
      RunCommand("python3 " + ShellQuote(script.string()) + " " + ShellQuote(archive.string()));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::string notes;
  // Repeats the script's b"notes " * 5000, which is 30,000 bytes.
  for (int i = 0; i < 5000; ++i) notes += "notes ";
  const auto read = zip::ReadArchive(ReadBytes(archive), ziptest::kMaterialLimits, false);
  ASSERT_TRUE(read) << read.error();
  // "folder/" is missing from the expected files because folder records are not returned.
  EXPECT_EQ(ByName(*read), (std::map<std::string, Bytes>{{"folder/notes.txt", ToBytes(notes)},
                                                         {"empty.bin", {}},
                                                         {"\xC3\xBC"
                                                          "ber.txt",
                                                          ToBytes("stra\xC3\x9F"
                                                                  "e")},
                                                         {"stored.txt", ToBytes("stored")}}));
}

TEST(ZipTools, CodePage437NamesMatchPython) {
  REQUIRE_TOOL("python3", "python3");
  TempDir dir;
  std::string name;
  // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and the loop would not
  // end. The 128 bytes start with 0x80, which cannot begin a UTF-8 character, so the name as a
  // whole is not valid UTF-8.
  for (int byte = 0x80; byte <= 0xFF; ++byte) name.push_back(static_cast<char>(byte));
  const fs::path archive = dir.Path() / "cp437.zip";
  // Stored leaves the flags at zero, so the name is not marked as UTF-8 and both readers have to
  // fall back to code page 437.
  WriteBytes(archive, ziptest::BuildArchive({ziptest::Stored(name, ToBytes("x"))}));
  const std::vector<Listed> listed = ListWithPython(dir, archive);
  ASSERT_EQ(listed.size(), 1u);
  const auto read = zip::ReadArchive(ReadBytes(archive), ziptest::kSkmLimits, true);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  // Python's decoding serves as the reference table, so the upper half of the code page is checked
  // without a second copy of it here. Backslash conversion is on but has no effect, as 0x5C is not
  // among the bytes.
  EXPECT_EQ(read->front().name, listed.front().name);
}

}  // namespace
