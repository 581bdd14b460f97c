// Whole-file reads: a large file read in parts holds every byte in place, and both reads
// refuse the same files the same way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/RegularFile.h"
#include "support/ScratchFolder.h"

namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

/// Bytes that differ from their neighbours and from the same place in another part.
std::vector<std::uint8_t> Pattern(std::uint64_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = 0x9E3779B9u;
  for (std::uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(RegularFile, ReadsEveryByteInPlaceAtEachSize) {
  testing_support::ScratchFolder folder("plenora_regular_file");
  // Around the size from which the file is read in parts, sizes that do not split evenly, and
  // one read in the most parts.
  for (const std::uint64_t size :
       {std::uint64_t{0}, std::uint64_t{1}, 16 * kMiB - 1, 16 * kMiB, 16 * kMiB + 3, 24 * kMiB + 1, 40 * kMiB + 7,
        64 * kMiB + 5}) {
    SCOPED_TRACE(size);
    const fs::path path = folder.path() / ("file-" + std::to_string(size));
    const std::vector<std::uint8_t> bytes = Pattern(size);
    Write(path, bytes);
    const auto read = platform::ReadRegularFileBytes(path, kNoLimit);
    ASSERT_TRUE(read.has_value());
    const std::vector<std::uint8_t> got(read->Bytes().begin(), read->Bytes().end());
    EXPECT_TRUE(got == bytes) << "the bytes read differ from the file";
    const auto whole = platform::ReadRegularFile(path, kNoLimit);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(*whole == got);
  }
}

TEST(RegularFile, BothReadsRefuseTheSameFiles) {
  testing_support::ScratchFolder folder("plenora_regular_file");
  const fs::path fifo = folder.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would hang here
  fs::create_directory(folder.path() / "folder");
  const fs::path large = folder.path() / "large";
  Write(large, Pattern(17 * kMiB));
  struct Case {
    fs::path path;
    std::uint64_t limit;
    platform::ReadFileError error;
  };
  const Case kCases[] = {
      {folder.path() / "missing", kNoLimit, platform::ReadFileError::CannotOpen},
      {folder.path() / "folder", kNoLimit, platform::ReadFileError::Folder},
      {fifo, kNoLimit, platform::ReadFileError::NotRegular},
      {"/dev/zero", kNoLimit, platform::ReadFileError::NotRegular},
      {large, 17 * kMiB, platform::ReadFileError::TooLarge},
      {large, 4, platform::ReadFileError::TooLarge},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const auto parted = platform::ReadRegularFileBytes(c.path, c.limit);
    ASSERT_FALSE(parted.has_value());
    EXPECT_EQ(parted.error(), c.error);
    const auto whole = platform::ReadRegularFile(c.path, c.limit);
    ASSERT_FALSE(whole.has_value());
    EXPECT_EQ(whole.error(), c.error);
  }
  // One byte under the limit is read.
  const auto read = platform::ReadRegularFileBytes(large, 17 * kMiB + 1);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Bytes().size(), 17 * kMiB);
}

}  // namespace
