// Reading a whole regular file into memory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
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

}  // namespace platform
