// Lock files on Linux: open-file-description locks, which conflict between descriptors of one
// process as well as between processes (classic fcntl locks do not, and closing any
// descriptor of the file would drop them).
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {
namespace {

// A lock file removed and made anew between our open and our lock sends us round again; more
// than a few rounds in a row means the folder is being churned, and we give up.
constexpr int kLockAttempts = 8;

enum class Attempt { Locked, Held, Replaced, Failed };

Attempt TryLock(int fd, const std::filesystem::path& path, bool wait) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end of the file, however far it grows
  while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole) != 0) {
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? Attempt::Held : Attempt::Failed;
  }
  // A holder may have deleted the file after we opened it and before we locked it; our lock
  // is then on a file that nobody else will ever open. Only the file the path names counts.
  struct stat locked {};
  struct stat named {};
  if (::fstat(fd, &locked) != 0) return Attempt::Failed;
  if (::stat(path.c_str(), &named) != 0) return errno == ENOENT ? Attempt::Replaced : Attempt::Failed;
  if (locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) return Attempt::Replaced;
  return Attempt::Locked;
}

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

/// The descriptor holding the lock on the file `path` names, or -1.
int OpenAndLock(const std::filesystem::path& path, bool wait) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    const Attempt result = TryLock(fd, path, wait);
    if (result == Attempt::Locked) return fd;
    ::close(fd);
    if (result != Attempt::Replaced) return -1;
  }
  return -1;
}

}  // namespace

std::optional<FileLock> LockFile(const std::filesystem::path& path) {
  const int fd = OpenAndLock(path, false);
  if (fd < 0) return std::nullopt;
  return FileLock(fd);
}

std::optional<FileLock> WaitForFileLock(const std::filesystem::path& path) {
  const int fd = OpenAndLock(path, true);
  if (fd < 0) return std::nullopt;
  return FileLock(fd);
}

}  // namespace platform
