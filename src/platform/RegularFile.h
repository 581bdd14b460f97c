// Reading a whole regular file into memory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace platform {

enum class ReadFileError {
  CannotOpen,  ///< missing or unreadable
  Folder,      ///< a folder
  NotRegular,  ///< neither a regular file nor a folder: a pipe, a socket, a device
  TooLarge,    ///< the file holds `sizeLimit` bytes or more; nothing was read
  ReadFailed,  ///< reading failed or ended before the size the file had when opened
};

/// The whole content of the regular file `path`, read into one buffer sized from the opened
/// file's own size. The kind is tested on the opened descriptor, which is opened without
/// waiting, so a pipe or a device is refused without blocking and without being read.
/// Other readers and writers are not kept out. Any thread may call it.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ReadFileError> ReadRegularFile(const std::filesystem::path& path,
                                                                                      std::uint64_t sizeLimit);

/// A whole file's bytes, in storage that was not zero-filled before the read; the first byte
/// is aligned as operator new aligns (16 bytes here).
class FileBytes {
 public:
  FileBytes() = default;
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return {data_.get(), size_}; }

 private:
  friend std::expected<FileBytes, ReadFileError> ReadRegularFileBytes(const std::filesystem::path&, std::uint64_t);
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

/// ReadRegularFile for large files: the same checks and errors, and a file of 16 MiB or more
/// is read in up to eight parts at once, from threads of its own (a part whose thread cannot
/// start is read on the calling thread).
[[nodiscard]] std::expected<FileBytes, ReadFileError> ReadRegularFileBytes(const std::filesystem::path& path,
                                                                           std::uint64_t sizeLimit);

}  // namespace platform
