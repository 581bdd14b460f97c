// Exclusive locks on lock files that end with their holder, between processes and within one.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

/// The exclusive whole-file lock held through one open descriptor of a lock file. Move-only;
/// destroying it (or assigning another lock over it) closes the descriptor, which is the only
/// way the lock ends. The lock also ends when the process does, however it ends.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  friend std::optional<FileLock> LockFile(const std::filesystem::path& path);
  friend std::optional<FileLock> WaitForFileLock(const std::filesystem::path& path);
  explicit FileLock(int fd) : fd_(fd) {}

  int fd_ = -1;  ///< -1 only once moved from
};

/// Opens `path` for reading and writing, creating it when missing, and takes the exclusive
/// lock on the whole file without waiting. None when the file cannot be opened or when any
/// other open descriptor holds a lock on it: another lock of this process, another
/// process's, and classic record locks (fcntl, lockf) all count. The lock is on the file that
/// `path` names when this returns: a file removed or replaced between the open and the lock
/// is opened again (a few times, then none). Others may still open, read or delete the file;
/// holders delete a lock file only while they hold its lock.
[[nodiscard]] std::optional<FileLock> LockFile(const std::filesystem::path& path);

/// As LockFile, but waits, without a time limit, while another descriptor holds a lock on the
/// file, and takes the lock once it is free. Signals that interrupt the wait do not end it.
/// None only when the file cannot be opened, the lock request fails for another reason, or
/// the file is replaced again at every attempt.
[[nodiscard]] std::optional<FileLock> WaitForFileLock(const std::filesystem::path& path);

}  // namespace platform
