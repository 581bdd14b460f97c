// Files written so that a crash or a failed write leaves either the old or the new contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <stop_token>
#include <utility>

namespace platform {

enum class NewFileError {
  Exists,        ///< a file or folder of that name is there already
  CannotCreate,  ///< the folder refuses a new file
  WriteFailed,   ///< writing or flushing failed; the partial file has been removed
};

/// Creates `path`, which must not exist yet, writes `bytes` to it and flushes it to the disk.
[[nodiscard]] std::expected<void, NewFileError> WriteNewFile(const std::filesystem::path& path,
                                                             std::span<const std::uint8_t> bytes);
/// As above, and the new file has exactly `permissions` (masked to the owner, group and
/// others bits; the process's umask left out) from its creation on, so it is never readable
/// by more users than those. Giving the file these bits is best effort: when the system
/// refuses, the file keeps the bits it was created with, never more than `permissions`.
[[nodiscard]] std::expected<void, NewFileError> WriteNewFile(const std::filesystem::path& path,
                                                             std::span<const std::uint8_t> bytes,
                                                             std::filesystem::perms permissions);

/// Moves `from` over `to` in one step (a reader sees the old file or the new one, never a
/// mix) and flushes the folder entry to the disk. False when the move failed; `to` is then
/// untouched and `from` stays.
[[nodiscard]] bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

/// Waits until the entries of `folder` (the names of the files and folders in it, their
/// creations, renames and removals) are on the disk. False when the folder cannot be opened
/// or the flush fails.
[[nodiscard]] bool FlushFolder(const std::filesystem::path& folder);

enum class ReplaceError {
  NoTemporary,  ///< no temporary sibling could be created (32 names tried)
  WriteFailed,  ///< writing, flushing or the move failed; the temporary file is removed
  DiskFull,     ///< as either of the above, because the disk or the user's quota is full
  ReadOnly,     ///< no temporary sibling could be created: the folder or its disk is read-only
};

/// A replacement of a file through a temporary sibling in three steps, for a caller with other
/// work to do while the bytes go to the disk: Start creates the sibling, Write fills and
/// flushes it (on any one thread), Commit moves it over the target. Until a Commit succeeds
/// the target is as it was; destroying the replacement before then removes the sibling.
class StagedReplacement {
 public:
  /// Creates the temporary sibling of `target`, named and created as ReplaceFileContents
  /// does (NoTemporary when none of 32 names could be created). The sibling is locked
  /// (flock) until the replacement ends, so RemoveStaleTemporaries passes over it. Throws
  /// only what making a name throws, before any file is touched.
  [[nodiscard]] static std::expected<StagedReplacement, ReplaceError> Start(const std::filesystem::path& target);

  StagedReplacement(StagedReplacement&& other) noexcept;
  StagedReplacement& operator=(StagedReplacement&&) = delete;
  ~StagedReplacement();

  /// Readies the sibling's first `bytes` (up to the process's file size limit) in the
  /// system's file cache, so that a later Fill copies into memory that is there already
  /// instead of taking and clearing it page by page on the way. Only a hint, which may be
  /// given again with larger sizes while the bytes are still being made, from any one thread
  /// but never during Fill; stops early once `stop` is requested. Fill gives the file exactly
  /// its bytes either way.
  void Prepare(std::size_t bytes, std::stop_token stop = {}) noexcept;
  /// Writes `bytes` whole to the sibling and flushes them to the disk: Fill, then Flush.
  /// At most once; WriteFailed or DiskFull removes the sibling.
  [[nodiscard]] std::expected<void, ReplaceError> Write(std::span<const std::uint8_t> bytes);
  /// The first half of Write: `bytes` whole into the sibling, handed to the disk but not yet
  /// waited for; a large fill is also flushed as it goes, on a second thread, so that the
  /// Flush after it waits only for the last batches. At most once; WriteFailed or DiskFull
  /// removes the sibling.
  [[nodiscard]] std::expected<void, ReplaceError> Fill(std::span<const std::uint8_t> bytes);
  /// The second half of Write: waits until what Fill wrote is on the disk; at most once.
  /// WriteFailed when nothing was filled or the flush fails (DiskFull when the disk or the
  /// quota is full); either removes the sibling.
  [[nodiscard]] std::expected<void, ReplaceError> Flush();
  /// After a successful Write (or Fill and Flush), moves the sibling over the target
  /// (ReplaceFile); WriteFailed (the sibling removed) when the move fails or nothing was
  /// flushed.
  [[nodiscard]] std::expected<void, ReplaceError> Commit();

 private:
  StagedReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd);
  /// Closes and removes the sibling if it is still there.
  void Discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  std::size_t prepared_ = 0;  ///< the sibling's size as Prepare set it
  bool filled_ = false;
  bool written_ = false;  ///< filled and flushed
  bool present_ = false;  ///< the sibling exists and belongs to this replacement
};

/// Replaces `target` with `bytes` through a temporary sibling: `target` followed by
/// ".tmp-", a value of the system's random device, "-" and a process-wide counter, so
/// the name begins with the target's file name and no two calls of one process share it.
/// The sibling is created exclusively (up to 32 names), written whole, flushed to the
/// disk and moved over `target` (ReplaceFile). On failure `target` is as it was and no
/// temporary file is left. Any thread may call it. Throws only what making a name throws
/// (std::bad_alloc, or a std::exception of a failing random device), before any file is
/// touched.
[[nodiscard]] std::expected<void, ReplaceError> ReplaceFileContents(const std::filesystem::path& target,
                                                                    std::span<const std::uint8_t> bytes);

/// Removes the temporary siblings of `target` that earlier replacements left when their
/// process was killed: regular files named `target` + ".tmp-" + digits + "-" + digits that
/// no live replacement holds locked. Other files, and siblings being written, are kept.
/// The number removed; failures are passed over. Any thread may call it.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& target) noexcept;

}  // namespace platform
