// A staged replacement in its separate steps: the target changes only after the bytes were
// written whole and flushed, and every refused step leaves the old file and no temporary.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cstdint>
#include <expected>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/DurableFile.h"
#include "support/ScratchFolder.h"

namespace {
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

enum class Step { Fill, Flush, Write, Commit };

TEST(StagedReplacement, TheTargetChangesOnlyAfterAWholeFlushedWrite) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool replaced;  ///< the last step succeeds and the target holds the new bytes
  };
  const std::vector<Case> cases = {
      {"fill, flush and commit", {Step::Fill, Step::Flush, Step::Commit}, true},
      {"write and commit", {Step::Write, Step::Commit}, true},
      {"commit after a fill that was not flushed", {Step::Fill, Step::Commit}, false},
      {"commit before anything was written", {Step::Commit}, false},
      {"flush before anything was filled", {Step::Flush, Step::Commit}, false},
      {"a second fill", {Step::Fill, Step::Fill, Step::Flush, Step::Commit}, false},
      {"a second flush", {Step::Fill, Step::Flush, Step::Flush, Step::Commit}, false},
      {"a fill after a write", {Step::Write, Step::Fill, Step::Commit}, false},
  };
  const std::string oldText = "the old contents";
  const std::string newText = "the new contents, longer than the old";
  const std::span<const std::uint8_t> newBytes(reinterpret_cast<const std::uint8_t*>(newText.data()),
                                               newText.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScratchFolder folder("plenora_durable_file");
    const fs::path target = folder.path() / "file.txt";
    std::ofstream(target, std::ios::binary) << oldText;

    auto staged = platform::StagedReplacement::Start(target);
    ASSERT_TRUE(staged.has_value());
    std::expected<void, platform::ReplaceError> last;
    for (const Step step : c.steps) {
      switch (step) {
        case Step::Fill:
          last = staged->Fill(newBytes);
          break;
        case Step::Flush:
          last = staged->Flush();
          break;
        case Step::Write:
          last = staged->Write(newBytes);
          break;
        case Step::Commit:
          last = staged->Commit();
          break;
      }
    }
    EXPECT_EQ(last.has_value(), c.replaced);
    if (!c.replaced) EXPECT_EQ(last.error(), platform::ReplaceError::WriteFailed);
    EXPECT_EQ(ReadText(target), c.replaced ? newText : oldText);
    // No temporary is left either way, not even before the replacement ends.
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"file.txt"});
  }
}

/// Bytes that differ from their neighbours and from the bytes a whole number of megabytes
/// away, so that a batch written at the wrong place shows.
std::vector<std::uint8_t> PlacedBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t mixed = (i ^ (i >> 17)) * 0x9E3779B97F4A7C15ull;
    bytes[i] = static_cast<std::uint8_t>(mixed >> 56);
  }
  return bytes;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

/// Sets the process's file size limit to `bytes` (SIGXFSZ ignored) until destroyed.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) : handler_(::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, handler_);
  }

 private:
  rlimit saved_{};
  void (*handler_)(int);
};

// Prepare grows the sibling only as a hint: whatever it was told, before the fill, the file
// ends up holding exactly the filled bytes, also when they run over several batches.
TEST(StagedReplacement, PreparedOrNotTheFileHoldsExactlyTheFilledBytes) {
  struct Case {
    const char* name;
    std::size_t size;
    std::vector<std::size_t> prepared;  ///< Prepare's sizes before the fill, in order
    bool prepareAfterFill;              ///< a Prepare of twice the size between fill and flush
  };
  const std::vector<Case> cases = {
      {"not prepared, several batches", 25 * kMiB + 12345, {}, false},
      {"prepared for more", 3 * kMiB + 5, {5 * kMiB}, false},
      {"prepared for less, then more", 3 * kMiB + 5, {kMiB, 2 * kMiB + 7, 4 * kMiB}, false},
      {"prepared for less", 3 * kMiB + 5, {kMiB + 3}, false},
      {"prepared for the size", 3 * kMiB + 5, {3 * kMiB + 5}, false},
      {"prepared for more, then less", 3 * kMiB + 5, {6 * kMiB, kMiB}, false},
      {"prepared after the fill", 3 * kMiB + 5, {}, true},
      {"nothing, prepared for some", 0, {kMiB}, false},
      // From 16 MiB on the fill is flushed while it goes on, in smaller batches.
      {"flushed as it goes, exactly its batches", 16 * kMiB, {}, false},
      {"flushed as it goes, prepared for the size", 17 * kMiB + 3, {17 * kMiB + 3}, false},
      {"flushed as it goes, prepared for more", 21 * kMiB + 7, {30 * kMiB}, false},
      {"flushed as it goes, prepared for less", 21 * kMiB + 7, {2 * kMiB}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScratchFolder folder("plenora_durable_file");
    const fs::path target = folder.path() / "file.bin";
    std::ofstream(target, std::ios::binary) << "old";
    const std::vector<std::uint8_t> bytes = PlacedBytes(c.size);
    auto staged = platform::StagedReplacement::Start(target);
    ASSERT_TRUE(staged.has_value());
    for (const std::size_t size : c.prepared) staged->Prepare(size);
    ASSERT_TRUE(staged->Fill(bytes).has_value());
    if (c.prepareAfterFill) staged->Prepare(2 * c.size);
    ASSERT_TRUE(staged->Flush().has_value());
    ASSERT_TRUE(staged->Commit().has_value());
    const std::vector<std::uint8_t> written = ReadBytes(target);
    ASSERT_EQ(written.size(), bytes.size());
    EXPECT_TRUE(written == bytes);
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"file.bin"});
  }
}

// A fill that the file size limit cuts short, after some batches went well and after a
// Prepare for more than the limit: refused, the target keeps its old bytes, the temporary goes.
TEST(StagedReplacement, AFillCutShortIsRefusedAfterItsFirstBatches) {
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared" : "not prepared");
    testing_support::ScratchFolder folder("plenora_durable_file");
    const fs::path target = folder.path() / "file.bin";
    std::ofstream(target, std::ios::binary) << "old";
    const std::vector<std::uint8_t> bytes = PlacedBytes(25 * kMiB + 12345);
    auto staged = platform::StagedReplacement::Start(target);
    ASSERT_TRUE(staged.has_value());
    std::expected<void, platform::ReplaceError> filled;
    {
      const FileSizeLimit limit(12 * kMiB);
      if (prepared) staged->Prepare(bytes.size());
      filled = staged->Fill(bytes);
    }
    ASSERT_FALSE(filled.has_value());
    EXPECT_EQ(filled.error(), platform::ReplaceError::WriteFailed);
    EXPECT_FALSE(staged->Flush().has_value());
    EXPECT_FALSE(staged->Commit().has_value());
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"file.bin"});
  }
}

// A new file holds exactly the bits asked for, whatever the umask takes away, and an existing
// file is never opened: it keeps its bytes and its bits.
TEST(WriteNewFile, TheNewFileHasExactlyTheBitsAskedForAndNeverReplacesOne) {
  struct Case {
    const char* name;
    fs::perms permissions;
    fs::perms expected;
  };
  const Case cases[] = {
      {"owner only", fs::perms(0600), fs::perms(0600)},
      {"everyone may write: beyond the umask", fs::perms(0666), fs::perms(0666)},
      {"read-only", fs::perms(0444), fs::perms(0444)},
      {"set-user-id is not carried", fs::perms(04755), fs::perms(0755)},
  };
  const mode_t savedMask = ::umask(022);
  const std::string text = "new bytes";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScratchFolder folder("plenora_durable_file");
    const fs::path path = folder.path() / "file.bin";
    ASSERT_TRUE(platform::WriteNewFile(path, bytes, c.permissions).has_value());
    EXPECT_EQ(fs::status(path).permissions(), c.expected);
    EXPECT_EQ(ReadText(path), text);

    fs::permissions(path, fs::perms(0640));
    const auto again = platform::WriteNewFile(path, std::span<const std::uint8_t>(), c.permissions);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), platform::NewFileError::Exists);
    EXPECT_EQ(ReadText(path), text);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  }
  ::umask(savedMask);
}

// Prepare never grows the sibling past the file size limit, where the system would stop the
// process with SIGXFSZ; the bytes below the limit are still written.
TEST(StagedReplacementDeathTest, PrepareStaysWithinTheFileSizeLimit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int code = [] {
          testing_support::ScratchFolder folder("plenora_durable_file");
          const fs::path target = folder.path() / "file.bin";
          rlimit limited{};
          ::getrlimit(RLIMIT_FSIZE, &limited);
          limited.rlim_cur = kMiB;
          ::setrlimit(RLIMIT_FSIZE, &limited);
          ::signal(SIGXFSZ, SIG_DFL);
          auto staged = platform::StagedReplacement::Start(target);
          if (!staged) return 2;
          staged->Prepare(4 * kMiB);
          const std::vector<std::uint8_t> bytes = PlacedBytes(kMiB / 2);
          if (!staged->Write(bytes) || !staged->Commit()) return 3;
          return ReadBytes(target) == bytes ? 0 : 4;
        }();
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

// Only a folder is flushed: a file or a missing name is refused, not flushed as a file.
TEST(FlushFolder, FlushesOnlyAFolderThatIsThere) {
  testing_support::ScratchFolder folder("plenora_durable_file");
  std::ofstream(folder.path() / "file.txt") << "x";
  EXPECT_TRUE(platform::FlushFolder(folder.path()));
  EXPECT_FALSE(platform::FlushFolder(folder.path() / "file.txt"));
  EXPECT_FALSE(platform::FlushFolder(folder.path() / "missing"));
}

}  // namespace
