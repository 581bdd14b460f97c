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

enum class ReplaceError {
  NoTemporary,  ///< no temporary sibling could be created (32 names tried)
  WriteFailed,  ///< writing, flushing or the move failed; the temporary file is removed
};

/// Replaces `target` with `bytes` through a temporary sibling: `target` followed by
/// ".tmp-", a value of the system's random device, "-" and a process-wide counter, so
/// the name begins with the target's file name and no two calls of one process share it.
/// The sibling is created exclusively (up to 32 names), written whole, flushed to the
/// disk and moved over `target` (ReplaceFile). On failure `target` is as it was and no
/// temporary file is left. Any thread may call it. Throws only what making a name throws
/// (std::bad_alloc, or a std::exception of a failing random device), before any file is
/// touched.
[[nodiscard]] std::expected<void, ReplaceError> ReplaceFileContents(
    const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace platform
