// Durable file writes on Linux: exclusive creation, fsync of the file and of its folder.
#include "platform/DurableFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr int kTemporaryNameAttempts = 32;

// Keeps the temporary names of one process apart; the random part keeps them apart from other
// processes and from leftovers of earlier runs.
std::atomic<std::uint64_t> temporaryCounter{0};

std::filesystem::path TemporarySibling(const std::filesystem::path& target, std::random_device& random) {
  std::filesystem::path name = target;
  name += fmt::format(".tmp-{}-{}", static_cast<std::uint32_t>(random()), temporaryCounter.fetch_add(1));
  return name;
}

/// Writes of this many bytes at most, each handed to the disk as soon as it is in the cache,
/// so that the flush at the end waits only for the last ones.
constexpr std::size_t kWriteBatch = std::size_t{8} << 20;
/// Writes of this many bytes or more are also flushed while they go on (FlushBehind), in
/// batches of kFlushBehindBatch.
constexpr std::size_t kFlushBehindFrom = std::size_t{16} << 20;
constexpr std::size_t kFlushBehindBatch = std::size_t{4} << 20;

/// Flushes a file on a thread of its own, again each time its writer tells of more bytes
/// written, so that the disk takes the first batches while later ones are still copied in
/// and the flush at the end waits only for the last. The first flush that fails ends the
/// flushing; its errno is kept, since the system reports a failed write-back only once.
class FlushBehind {
 public:
  explicit FlushBehind(int fd) : fd_(fd) {
    try {
      thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    } catch (const std::system_error&) {
      // No second thread: the flush at the end does all of it.
    }
  }
  FlushBehind(const FlushBehind&) = delete;
  FlushBehind& operator=(const FlushBehind&) = delete;
  ~FlushBehind() { Stop(); }

  [[nodiscard]] bool Running() const { return thread_.joinable(); }
  /// Tells the thread that more bytes were written.
  void Wrote() {
    {
      const std::lock_guard guard(lock_);
      ++written_;
    }
    more_.notify_one();
  }
  /// Ends the flushing once a flush under way is done: 0, or the errno of a flush that failed.
  int Stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    return error_;
  }

 private:
  void Run(std::stop_token stop) {
    std::unique_lock guard(lock_);
    for (std::uint64_t seen = 0;;) {
      more_.wait(guard, stop, [&] { return written_ > seen; });
      if (stop.stop_requested()) return;
      seen = written_;
      guard.unlock();
      const int failed = ::fdatasync(fd_) == 0 ? 0 : errno;
      guard.lock();
      if (failed != 0) {
        error_ = failed;
        return;
      }
    }
  }

  int fd_;
  std::mutex lock_;
  std::condition_variable_any more_;
  std::uint64_t written_ = 0;  ///< the writes told of so far
  int error_ = 0;
  std::jthread thread_;  ///< last, so that it ends before what it uses
};

/// 0 when `bytes` were written whole, else the errno of the write, or of a flush behind the
/// writes, that failed.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::optional<FlushBehind> behind;
  if (bytes.size() >= kFlushBehindFrom) behind.emplace(fd);
  const std::size_t batch = behind && behind->Running() ? kFlushBehindBatch : kWriteBatch;
  off_t offset = 0;
  int failed = 0;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), batch));
    if (written < 0) {
      if (errno == EINTR) continue;
      failed = errno;
      break;
    }
    // Only a hint to start the write-back; the fsync that follows is what guarantees it.
    if (bytes.size() > batch) ::sync_file_range(fd, offset, written, SYNC_FILE_RANGE_WRITE);
    offset += written;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    if (behind) behind->Wrote();
  }
  if (behind) {
    const int flushFailed = behind->Stop();
    if (failed == 0) failed = flushFailed;
  }
  return failed;
}

/// The most bytes a file of this process may hold (RLIMIT_FSIZE): growing one past that
/// would raise SIGXFSZ.
std::size_t FileSizeLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<std::size_t>::max()));
}

/// Waits until the file's bytes are on the disk: 0, or the errno of the flush.
int Sync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

/// Writes `bytes` whole and flushes them to the disk: 0, or the errno of the step that failed.
int WriteAndSync(int fd, std::span<const std::uint8_t> bytes) {
  if (const int failed = WriteAll(fd, bytes); failed != 0) return failed;
  return Sync(fd);
}

/// Writes `bytes` whole, flushes them to the disk and closes `fd`; false when any step failed
/// (the descriptor is closed all the same).
bool WriteSyncClose(int fd, std::span<const std::uint8_t> bytes) {
  const bool synced = WriteAndSync(fd, bytes) == 0;
  const bool closed = ::close(fd) == 0;
  return synced && closed;
}

/// The failure a write's or a creation's errno stands for, `otherwise` when it names none.
ReplaceError FailureOf(int error, ReplaceError otherwise) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return ReplaceError::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
      return otherwise == ReplaceError::NoTemporary ? ReplaceError::ReadOnly : otherwise;
    default:
      return otherwise;
  }
}

/// Whether `path` still names the file open as `fd`.
bool StillNamed(int fd, const std::filesystem::path& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

/// Whether `suffix` is what TemporarySibling puts after ".tmp-": digits, "-", digits.
bool IsTemporarySuffix(std::string_view suffix) {
  const std::size_t dash = suffix.find('-');
  if (dash == std::string_view::npos) return false;
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.size() <= 20 &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(suffix.substr(0, dash)) && digits(suffix.substr(dash + 1));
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

namespace {

/// Creates `path` exclusively with `mode` (less the umask), then, when `exact`, sets exactly
/// `mode`; writes, flushes and closes it.
std::expected<void, NewFileError> CreateAndWrite(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                                 mode_t mode, bool exact) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    return std::unexpected(errno == EEXIST ? NewFileError::Exists : NewFileError::CannotCreate);
  }
  // The umask only ever took bits away, so until this the file had no bit beyond `mode`.
  if (exact) static_cast<void>(::fchmod(fd, mode));
  if (WriteSyncClose(fd, bytes)) return {};
  ::unlink(path.c_str());
  return std::unexpected(NewFileError::WriteFailed);
}

}  // namespace

std::expected<void, NewFileError> WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return CreateAndWrite(path, bytes, 0666, false);
}

std::expected<void, NewFileError> WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                               std::filesystem::perms permissions) {
  return CreateAndWrite(path, bytes, static_cast<mode_t>(permissions & std::filesystem::perms::all), true);
}

bool FlushFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  return flushed && closed;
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
      prepared_(other.prepared_),
      filled_(other.filled_),
      written_(other.written_),
      present_(std::exchange(other.present_, false)) {}

StagedReplacement::~StagedReplacement() { Discard(); }

std::expected<StagedReplacement, ReplaceError> StagedReplacement::Start(const std::filesystem::path& target) {
  std::random_device random;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::filesystem::path temporary = TemporarySibling(target, random);
    // Read-write: Prepare reads the sibling's pages into the cache.
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(FailureOf(errno, ReplaceError::NoTemporary));  // no other name fares better
    }
    // Locked while it is ours. A cleaner may have taken the new file for a stale one between
    // the creation and the lock: then the name no longer names it, and another is made.
    if (::flock(fd, LOCK_EX) == 0 && StillNamed(fd, temporary)) {
      return StagedReplacement(target, std::move(temporary), fd);
    }
    ::close(fd);
  }
  return std::unexpected(ReplaceError::NoTemporary);
}

std::expected<void, ReplaceError> StagedReplacement::Write(std::span<const std::uint8_t> bytes) {
  if (auto filled = Fill(bytes); !filled) return filled;
  return Flush();
}

void StagedReplacement::Prepare(std::size_t bytes, std::stop_token stop) noexcept {
  if (fd_ < 0 || filled_) return;
  bytes = std::min(bytes, FileSizeLimit());
  if (bytes <= prepared_) return;
  // The sibling grows without taking disk space; reading what it grew by puts cleared pages
  // in the cache, which the Fill then writes over.
  if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return;
  const std::size_t from = prepared_;
  prepared_ = bytes;
  try {
    constexpr std::size_t kStep = std::size_t{1} << 18;
    std::vector<char> sink(kStep);
    for (std::size_t at = from; at < bytes && !stop.stop_requested(); at += kStep) {
      if (::pread(fd_, sink.data(), std::min(kStep, bytes - at), static_cast<off_t>(at)) <= 0) return;
    }
  } catch (...) {
    // No memory for the reads: the Fill takes the pages itself.
  }
}

std::expected<void, ReplaceError> StagedReplacement::Fill(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || filled_) {
    Discard();
    return std::unexpected(ReplaceError::WriteFailed);
  }
  // The descriptor, and with it the lock, stays open until the move or the removal.
  if (const int failed = WriteAll(fd_, bytes); failed != 0) {
    Discard();
    return std::unexpected(FailureOf(failed, ReplaceError::WriteFailed));
  }
  // A sibling that Prepare grew past the bytes is cut back to them.
  if (prepared_ > bytes.size() && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) {
    const int failed = errno;
    Discard();
    return std::unexpected(FailureOf(failed, ReplaceError::WriteFailed));
  }
  filled_ = true;
  return {};
}

std::expected<void, ReplaceError> StagedReplacement::Flush() {
  if (fd_ < 0 || !filled_ || written_) {
    Discard();
    return std::unexpected(ReplaceError::WriteFailed);
  }
  if (const int failed = Sync(fd_); failed != 0) {
    Discard();
    return std::unexpected(FailureOf(failed, ReplaceError::WriteFailed));
  }
  written_ = true;
  return {};
}

std::expected<void, ReplaceError> StagedReplacement::Commit() {
  if (present_ && written_ && ReplaceFile(temporary_, target_)) {
    present_ = false;
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    // The bytes were flushed before the move, so a failing close loses nothing.
    static_cast<void>(closed);
    return {};
  }
  Discard();
  return std::unexpected(ReplaceError::WriteFailed);
}

void StagedReplacement::Discard() noexcept {
  // Removed while still locked, so no cleaner removes a file of the same name meanwhile.
  if (present_) ::unlink(temporary_.c_str());
  present_ = false;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::expected<void, ReplaceError> ReplaceFileContents(const std::filesystem::path& target,
                                                      std::span<const std::uint8_t> bytes) {
  auto staged = StagedReplacement::Start(target);
  if (!staged) return std::unexpected(staged.error());
  if (auto written = staged->Write(bytes); !written) return written;
  return staged->Commit();
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& target) noexcept {
  try {
    const std::string prefix = target.filename().string() + ".tmp-";
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      const std::filesystem::path path = entry->path();
      const std::string name = path.filename().string();
      if (!name.starts_with(prefix) || !IsTemporarySuffix(std::string_view(name).substr(prefix.size()))) continue;
      // Never through a link, never a pipe: the kind is that of the opened file.
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) continue;
      struct stat status {};
      // Unlocked means its writer is gone; it is removed while locked by us, so no new
      // replacement of the same name can be caught in between.
      if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          StillNamed(fd, path) && ::unlink(path.c_str()) == 0) {
        ++removed;
      }
      ::close(fd);
    }
    return removed;
  } catch (...) {
    return 0;
  }
}

}  // namespace platform
