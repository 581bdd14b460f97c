// What a file's attributes say without opening it: its kind, size and last write time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

/// A file's attributes, links followed.
struct FileStamp {
  bool regular = false;       ///< a regular file
  std::uint64_t size = 0;     ///< in bytes
  std::int64_t written = 0;   ///< last write time in nanoseconds since the epoch
};

/// The attributes of `path`, following links; nothing when they cannot be read. Any thread.
[[nodiscard]] std::optional<FileStamp> ReadFileStamp(const std::filesystem::path& path);

}  // namespace platform
