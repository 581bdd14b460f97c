// Durable file writes on Linux: exclusive creation, fsync of the file and of its folder.
#include "platform/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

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

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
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
  const bool written = WriteAll(fd, bytes);
  const bool synced = written && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (written && synced && closed) return {};
  ::unlink(path.c_str());
  return std::unexpected(NewFileError::WriteFailed);
}

bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  SyncFolderOf(to);
  return true;
}

std::expected<void, ReplaceError> ReplaceFileContents(const std::filesystem::path& target,
                                                      std::span<const std::uint8_t> bytes) {
  std::random_device random;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::filesystem::path temporary = TemporarySibling(target, random);
    const auto written = WriteNewFile(temporary, bytes);
    if (!written) {
      if (written.error() == NewFileError::Exists) continue;
      if (written.error() == NewFileError::CannotCreate) break;  // no other name fares better
      return std::unexpected(ReplaceError::WriteFailed);         // already removed
    }
    if (ReplaceFile(temporary, target)) return {};
    ::unlink(temporary.c_str());
    return std::unexpected(ReplaceError::WriteFailed);
  }
  return std::unexpected(ReplaceError::NoTemporary);
}

}  // namespace platform
