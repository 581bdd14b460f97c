// Files written so that a crash or a failed write leaves either the old or the new contents.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

namespace platform {

enum class NewFileError {
  Exists,        ///< a file or folder of that name is there already
  CannotCreate,  ///< the folder refuses a new file
  WriteFailed,   ///< writing or flushing failed; the partial file has been removed
};

/// Creates `path`, which must not exist yet, writes `bytes` to it and flushes it to the disk.
[[nodiscard]] std::expected<void, NewFileError> WriteNewFile(const std::filesystem::path& path,
                                                             std::span<const std::uint8_t> bytes);

/// Moves `from` over `to` in one step (a reader sees the old file or the new one, never a
/// mix) and flushes the folder entry to the disk. False when the move failed; `to` is then
/// untouched and `from` stays.
[[nodiscard]] bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
