// Whole-file reads on Linux: open without waiting, fstat the descriptor, read to the size.
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

std::expected<std::vector<std::uint8_t>, ReadFileError> ReadRegularFile(const std::filesystem::path& path,
                                                                        std::uint64_t sizeLimit) {
  // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) return std::unexpected(ReadFileError::CannotOpen);
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0 || status.st_size < 0) return std::unexpected(ReadFileError::CannotOpen);
  if (S_ISDIR(status.st_mode)) return std::unexpected(ReadFileError::Folder);
  if (!S_ISREG(status.st_mode)) return std::unexpected(ReadFileError::NotRegular);
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size >= sizeLimit) return std::unexpected(ReadFileError::TooLarge);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  if (!ReadAll(file.Get(), buffer)) return std::unexpected(ReadFileError::ReadFailed);
  return buffer;
}

}  // namespace platform
