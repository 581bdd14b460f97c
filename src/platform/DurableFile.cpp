// Durable file writes on Linux: exclusive creation, fsync of the file and of its folder.
#include "platform/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include <fmt/format.h>

namespace platform {
namespace {

constexpr int kTemporaryNameAttempts = 32;

// Keeps the temporary names of one process apart; the random part keeps them apart from other
// processes and from leftovers of earlier runs.
std::atomic<std::uint64_t> temporaryCounter{0};

std::filesystem::path TemporarySibling(const std::filesystem::path& target,
                                       std::random_device& random) {
  std::filesystem::path name = target;
  name += fmt::format(".tmp-{}-{}", static_cast<std::uint32_t>(random()),
                      temporaryCounter.fetch_add(1));
  return name;
}

/// Writes of this many bytes at most, each handed to the disk as soon as it is in the cache,
/// so that the flush at the end waits only for the last ones.
constexpr std::size_t kWriteBatch = std::size_t{8} << 20;

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  off_t offset = 0;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), kWriteBatch));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Only a hint to start the write-back; the fsync that follows is what guarantees it.
    if (bytes.size() > kWriteBatch) ::sync_file_range(fd, offset, written, SYNC_FILE_RANGE_WRITE);
    offset += written;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

/// Writes `bytes` whole, flushes them to the disk and closes `fd`; false when any step failed
/// (the descriptor is closed all the same).
bool WriteSyncClose(int fd, std::span<const std::uint8_t> bytes) {
  const bool written = WriteAll(fd, bytes);
  const bool synced = written && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  return written && synced && closed;
}

void SyncFolderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::expected<void, NewFileError> WriteNewFile(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    return std::unexpected(errno == EEXIST ? NewFileError::Exists : NewFileError::CannotCreate);
  }
  if (WriteSyncClose(fd, bytes)) return {};
  ::unlink(path.c_str());
  return std::unexpected(NewFileError::WriteFailed);
}

bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  SyncFolderOf(to);
  return true;
}

StagedReplacement::StagedReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd), present_(true) {}

StagedReplacement::StagedReplacement(StagedReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      written_(other.written_),
      present_(std::exchange(other.present_, false)) {}

StagedReplacement::~StagedReplacement() { Discard(); }

std::expected<StagedReplacement, ReplaceError> StagedReplacement::Start(const std::filesystem::path& target) {
  std::random_device random;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::filesystem::path temporary = TemporarySibling(target, random);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return StagedReplacement(target, std::move(temporary), fd);
    if (errno != EEXIST) break;  // no other name fares better
  }
  return std::unexpected(ReplaceError::NoTemporary);
}

std::expected<void, ReplaceError> StagedReplacement::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || written_) {
    Discard();
    return std::unexpected(ReplaceError::WriteFailed);
  }
  const bool written = WriteSyncClose(std::exchange(fd_, -1), bytes);
  if (!written) {
    Discard();
    return std::unexpected(ReplaceError::WriteFailed);
  }
  written_ = true;
  return {};
}

std::expected<void, ReplaceError> StagedReplacement::Commit() {
  if (present_ && written_ && ReplaceFile(temporary_, target_)) {
    present_ = false;
    return {};
  }
  Discard();
  return std::unexpected(ReplaceError::WriteFailed);
}

void StagedReplacement::Discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (present_) ::unlink(temporary_.c_str());
  present_ = false;
}

std::expected<void, ReplaceError> ReplaceFileContents(const std::filesystem::path& target,
                                                      std::span<const std::uint8_t> bytes) {
  auto staged = StagedReplacement::Start(target);
  if (!staged) return std::unexpected(staged.error());
  if (auto written = staged->Write(bytes); !written) return written;
  return staged->Commit();
}

}  // namespace platform
