// Whole-file reads within limits: exactly the limit reads, one byte more does not; pipes and
// devices never block; a file that grows after its size check fails; files of a plugin are
// read inside its folder after links, or from its in-memory files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "scripting/LimitedFiles.h"
#include "scripting/PluginRecord.h"
#include "scripting/ScriptException.h"
#include "scripting/src/files/LimitedReads.h"
#include "scripting/support/ScriptingFixture.h"

namespace {

namespace fs = std::filesystem;
using scripting_testing::ScriptingTest;

// Checks the limited file readers by running each read inside a lambda and turning its result into
// something comparable: no failure plus the bytes, or the kind and message of the thrown
// ScriptException. The tests build real files, links and pipes in the scratch folder, so the
// expected outcomes depend on how the system treats them. Reads by plain path, reads inside a
// plugin folder and reads from in-memory files each get a table of rows. A callback run in the
// middle of a read stands for another program changing the file.
struct Failure {
  std::uint32_t kind = 0;
  std::string message;
  bool operator==(const Failure&) const = default;
};

// Returns nullopt when `read` completes and the failure when it throws a ScriptException; any
// other exception passes through and fails the test. `bytes` is written only on success, so a
// value set beforehand survives a failed read.
template <typename Read>
std::optional<Failure> FailureOf(Read&& read, std::string* bytes = nullptr) {
  try {
    std::string got = read();
    if (bytes != nullptr) *bytes = std::move(got);
  } catch (const scripting::ScriptException& exception) {
    return Failure{exception.kind, exception.message};
  }
  return std::nullopt;
}

// Takes the wording from the generic category, so the expected messages match the C library in use
// instead of a fixed text.
std::string SystemText(int error) { return std::generic_category().message(error); }

class LimitedReadsTest : public ScriptingTest {
 protected:
  // Extending an empty file makes the added part read as zero bytes, so a file at the limit needs
  // no buffer of that size here.
  fs::path Sized(const std::string& name, std::uintmax_t size) {
    const fs::path path = Write(name, "");
    fs::resize_file(path, size);
    return path;
  }
};

TEST_F(LimitedReadsTest, WholeFilesReadUpToTheLimit) {
  const fs::path exact = Sized("exact.bin", scripting::kWholeFileLimit);
  std::string bytes;
  EXPECT_EQ(FailureOf([&] { return scripting::ReadFileLimited(exact, "exact.bin"); }, &bytes), std::nullopt);
  EXPECT_EQ(bytes.size(), scripting::kWholeFileLimit);
  bytes = {};
  // One byte more, 268435457 in all, must be refused, and the message names the limit rather than
  // the file's size.
  fs::resize_file(exact, scripting::kWholeFileLimit + 1);
  EXPECT_EQ(FailureOf([&] { return scripting::ReadFileLimited(exact, "exact.bin"); }),
            (Failure{1, "exact.bin is larger than 268435456 bytes"}));
}

TEST_F(LimitedReadsTest, WholeFileReadsOfWhatIsNoRegularFileFailWithoutWaiting) {
  const fs::path fifo = scratch_ / "fifo";
  // Nothing ever opens the writing end, so a plain blocking open for reading would hang the test
  // here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(scratch_ / "folder");
  Write("text.txt", "abc\r\n\0z");
  Write("empty.txt", "");
  fs::create_symlink(scratch_ / "text.txt", scratch_ / "link.txt");
  struct Row {
    fs::path path;
    std::optional<Failure> failure;
    std::string bytes;
  };
  // Line endings come back unchanged and a link to a regular file is followed. A folder has its
  // own error, EISDIR, while the pipe and the device share ENOTSUP. The length 13 counts 8
  // characters, the NUL and 4 more, which keeps the NUL inside the name.
  const Row rows[] = {
      {scratch_ / "text.txt", std::nullopt, "abc\r\n"},
      {scratch_ / "link.txt", std::nullopt, "abc\r\n"},
      {scratch_ / "empty.txt", std::nullopt, ""},
      {scratch_ / "none.txt", Failure{4, "Could not read the file: " + SystemText(ENOENT)}, ""},
      {scratch_ / "folder", Failure{4, "Could not read the file: " + SystemText(EISDIR)}, ""},
      {fifo, Failure{4, "Could not read the file: " + SystemText(ENOTSUP)}, ""},
      {"/dev/zero", Failure{4, "Could not read the file: " + SystemText(ENOTSUP)}, ""},
      // The system would read text.txt: a NUL byte ends the name it is given.
      {scratch_ / std::string("text.txt\0.bin", 13), Failure{4, "Could not read the file: " + SystemText(EINVAL)}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.string());
    // The preset shows that the empty file's read really stored an empty string.
    std::string bytes = "unset";
    EXPECT_EQ(FailureOf([&] { return scripting::ReadFileLimited(row.path, "the file"); }, &bytes), row.failure);
    if (!row.failure) {
      EXPECT_EQ(bytes, row.bytes);
    }
  }
}

// The read takes at most the limit and one byte: a file that grows past the limit between the
// size check and the read fails instead of being read whole.
TEST_F(LimitedReadsTest, AFileGrowingAfterItsSizeCheckFails) {
  const fs::path path = Write("grow.bin", "0123456789");
  // `size` is captured by value because the returned callback runs after this call has ended.
  const auto growTo = [&](std::size_t size) { return [&path, size] { fs::resize_file(path, size); }; };
  // The 10 bytes pass the check against 16, then the file becomes 17 bytes long. This ends as kind
  // 4, not as the kind 1 used when the size check itself refuses a file.
  EXPECT_EQ(FailureOf([&] { return scripting::files::ReadFileLimitedWith(path, "grow.bin", 16, growTo(17)); }),
            (Failure{4, "Could not read grow.bin"}));
  // Without going back to 10 bytes, the file left at 17 would already fail the size check.
  fs::resize_file(path, 10);
  std::string bytes;
  // Growth up to the limit is accepted, and all 16 bytes arrive, not just the 10 present at the
  // check.
  EXPECT_EQ(FailureOf([&] { return scripting::files::ReadFileLimitedWith(path, "grow.bin", 16, growTo(16)); }, &bytes),
            std::nullopt);
  EXPECT_EQ(bytes.size(), 16u);

  fs::create_directories(scratch_ / "plugin");
  const fs::path icon = Write("plugin/icon.svg", "0123456789");
  scripting::PluginNativeContext context;
  context.folder = scratch_ / "plugin";
  EXPECT_EQ(FailureOf([&] {
              return scripting::files::ReadFileWithinWith(context, "icon.svg", 16, "icon",
                                                          [&] { fs::resize_file(icon, 100); });
            }),
            (Failure{0, "Could not read the icon"}));
}

TEST_F(LimitedReadsTest, PluginFilesAreReadInsideTheFolderAfterLinks) {
  // The byte 0xFF never occurs in UTF-8, so the folder is found only if its path is used as raw
  // bytes.
  const std::string folderName = "plug\xFFin";
  const fs::path folder = scratch_ / folderName;
  fs::create_directories(folder / "icons");
  Write(folderName + "/icons/a.svg", "<svg/>");
  Write(folderName + "/icons/exact.bin", std::string(64, 'e'));
  Write(folderName + "/icons/over.bin", std::string(65, 'o'));
  Write("outside.svg", "outside");
  fs::create_symlink(scratch_ / "outside.svg", folder / "icons/out.svg");
  fs::create_symlink("/dev/zero", folder / "icons/zero.svg");
  fs::create_symlink("a.svg", folder / "icons/in.svg");
  // Resolved from `icons`, this link leads to the scratch folder, so "icons/up/outside.svg" leaves
  // the plugin folder without containing "..".
  fs::create_symlink("../..", folder / "icons/up");
  ASSERT_EQ(::mkfifo((folder / "icons/fifo.svg").c_str(), 0600), 0);
  // A plugin folder reached through a link must still count as containing its own files, so both
  // paths have to be compared after links are resolved.
  fs::create_directory_symlink(folder, scratch_ / "linked");

  struct Row {
    fs::path folder;
    fs::path relative;
    std::optional<Failure> failure;
    std::string bytes;
  };
  const Failure unreadable{0, "Could not read the thing"};
  // Only the size refusal has its own kind and message; a missing file, a link leading out, a pipe
  // and an empty plugin folder path all give the same answer. The length 14 is 11 characters, the
  // NUL and 2 more.
  const Row rows[] = {
      {folder, "icons/a.svg", std::nullopt, "<svg/>"},
      {folder, "icons/in.svg", std::nullopt, "<svg/>"},
      {scratch_ / "linked", "icons/a.svg", std::nullopt, "<svg/>"},
      {folder, "icons/exact.bin", std::nullopt, std::string(64, 'e')},
      {folder, "icons/over.bin", Failure{1, "The thing is larger than 64 bytes"}, ""},
      {folder, "icons/out.svg", unreadable, ""},
      {folder, "icons/zero.svg", unreadable, ""},
      {folder, "icons/up/outside.svg", unreadable, ""},
      {folder, "icons/fifo.svg", unreadable, ""},
      {folder, "icons", unreadable, ""},
      {folder, "icons/none.svg", unreadable, ""},
      {fs::path(), "icons/a.svg", unreadable, ""},
      {folder, std::string("icons/a.svg\0.x", 14), unreadable, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder.string() + " " + row.relative.string());
    scripting::PluginNativeContext context;
    context.folder = row.folder;
    std::string bytes = "unset";
    EXPECT_EQ(FailureOf([&] { return scripting::ReadFileWithin(context, row.relative, 64, "thing"); }, &bytes),
              row.failure);
    if (!row.failure) {
      EXPECT_EQ(bytes, row.bytes);
    }
  }
}

// With in-memory files the disk is never read, even where it holds the file.
TEST_F(LimitedReadsTest, InMemoryFilesAreReadByKey) {
  fs::create_directories(scratch_ / "plugin/icons");
  Write("plugin/icons/disk.svg", "disk");
  const std::map<std::string, std::string> files = {{"icons/a.svg", "memory"}, {"icons/big.svg", std::string(65, 'b')}};
  scripting::PluginNativeContext context;
  context.folder = scratch_ / "plugin";
  // The context holds a pointer to the map, which therefore has to outlive the reads below.
  context.files = &files;
  struct Row {
    fs::path relative;
    std::optional<Failure> failure;
    std::string bytes;
  };
  // A backslash in the request finds the key written with a forward slash, and the limit of 64
  // applies to in-memory content too.
  const Row rows[] = {
      {"icons/a.svg", std::nullopt, "memory"},
      {"icons\\a.svg", std::nullopt, "memory"},
      {"icons/big.svg", Failure{1, "The thing is larger than 64 bytes"}, ""},
      {"icons/disk.svg", Failure{0, "Could not read the thing"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.relative.string());
    std::string bytes = "unset";
    EXPECT_EQ(FailureOf([&] { return scripting::ReadFileWithin(context, row.relative, 64, "thing"); }, &bytes),
              row.failure);
    if (!row.failure) {
      EXPECT_EQ(bytes, row.bytes);
    }
  }
}

}  // namespace
