// Whole-file reads on Linux: open without waiting, fstat the descriptor, read to the size (a
// large file in parts at once).
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

namespace platform {
namespace {

/// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

/// Reads until `buffer` is full; false on an error or an early end of the file.
bool ReadAll(int fd, std::vector<std::uint8_t>& buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

/// Reads [offset, offset + size) of the file into `into`; false on an error or an early end.
bool ReadPart(int fd, std::uint8_t* into, std::uint64_t offset, std::uint64_t size) {
  std::uint64_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(fd, into + done, static_cast<std::size_t>(size - done), static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;
    done += static_cast<std::uint64_t>(got);
  }
  return true;
}

/// From this size on a file is read in parts at once, each of at least half of it.
constexpr std::uint64_t kPartedReadBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kMostParts = 8;

/// Reads the first `size` bytes of the file into `into`, a large file in parts at once.
bool ReadInParts(int fd, std::uint8_t* into, std::uint64_t size) {
  const std::uint64_t parts = size < kPartedReadBytes ? 1 : std::min(kMostParts, size / (kPartedReadBytes / 2));
  std::atomic<bool> failed{false};
  const auto read = [&](std::uint64_t part) {
    const std::uint64_t begin = size * part / parts;
    const std::uint64_t end = size * (part + 1) / parts;
    if (!ReadPart(fd, into + begin, begin, end - begin)) failed.store(true, std::memory_order_relaxed);
  };
  {
    std::vector<std::jthread> readers;
    for (std::uint64_t part = 1; part < parts; ++part) {
      try {
        readers.emplace_back(read, part);
      } catch (const std::system_error&) {
        read(part);
      }
    }
    read(0);
  }  // the readers are joined here
  return !failed.load();
}

/// The size of the opened file when it is a regular file below `sizeLimit` bytes.
std::expected<std::uint64_t, ReadFileError> RegularSize(const Descriptor& file, std::uint64_t sizeLimit) {
  if (file.Get() < 0) return std::unexpected(ReadFileError::CannotOpen);
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0 || status.st_size < 0) return std::unexpected(ReadFileError::CannotOpen);
  if (S_ISDIR(status.st_mode)) return std::unexpected(ReadFileError::Folder);
  if (!S_ISREG(status.st_mode)) return std::unexpected(ReadFileError::NotRegular);
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size >= sizeLimit) return std::unexpected(ReadFileError::TooLarge);
  return size;
}

/// O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
int OpenForReading(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ReadFileError> ReadRegularFile(const std::filesystem::path& path,
                                                                        std::uint64_t sizeLimit) {
  const Descriptor file(OpenForReading(path));
  const auto size = RegularSize(file, sizeLimit);
  if (!size) return std::unexpected(size.error());
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(*size));
  if (!ReadAll(file.Get(), buffer)) return std::unexpected(ReadFileError::ReadFailed);
  return buffer;
}

std::expected<FileBytes, ReadFileError> ReadRegularFileBytes(const std::filesystem::path& path,
                                                             std::uint64_t sizeLimit) {
  const Descriptor file(OpenForReading(path));
  const auto size = RegularSize(file, sizeLimit);
  if (!size) return std::unexpected(size.error());
  FileBytes bytes;
  bytes.size_ = static_cast<std::size_t>(*size);
  // Default-initialised: the read writes every byte, so nothing is filled before it.
  bytes.data_.reset(new std::uint8_t[std::max<std::size_t>(bytes.size_, 1)]);
  if (!ReadInParts(file.Get(), bytes.data_.get(), *size)) return std::unexpected(ReadFileError::ReadFailed);
  return bytes;
}

}  // namespace platform
