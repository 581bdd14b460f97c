// Recovery files: copies of unsaved work kept per window in a recovery folder, under a lock
// that ends with the window's process, so that other windows can list and claim them later.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileLock.h"

namespace recovery {

// A recovery id: 16 lower-case hexadecimal digits. Everything of an id lives in the recovery
// folder under it: the project copy "<id>.plen", its description "<id>.json" and the lock
// file "<id>.lock". An id belongs to a running window exactly while some process holds the
// lock on its lock file.

/// @name Files of an id
/// @{
using platform::FileLock;
using platform::LockFile;

/// `folder` joined with `id` followed by `extension` (".plen", ".json", ".lock").
[[nodiscard]] std::filesystem::path RecoveryPath(const std::filesystem::path& folder, std::string_view id,
                                                 std::string_view extension);
/// The id of a file of the folder: its file name up to the first dot (a name without a dot
/// is its own id; a name starting with a dot has the empty id).
[[nodiscard]] std::string RecoveryIdOf(const std::filesystem::path& path);
/// A copy kept aside by KeepDamagedRecoveryEntry: its name ends with ".damaged".
[[nodiscard]] bool IsKeptAside(const std::filesystem::path& path);
/// Deletes every file of `id` in `folder` but its lock file; failures are ignored.
void RemoveRecoveryFiles(const std::filesystem::path& folder, std::string_view id);
/// @}

/// What the caller says about a copy.
struct RecoveryInfo {
  std::filesystem::path documentPath;  ///< empty for a document never saved
  std::string name;                    ///< as shown to the user, UTF-8; empty when never saved
  /// 100-nanosecond ticks since 1970-01-01 00:00:00 UTC; stored as whole seconds.
  std::optional<std::int64_t> savedAt;
  std::string appVersion;
};

/// A recovery file of another window, found by List. The last four fields come from its
/// description; a missing or damaged one leaves them empty or absent.
struct RecoveryFile {
  std::string id;
  std::filesystem::path projectPath;  ///< the project copy
  std::filesystem::path documentPath;
  std::string name;
  std::optional<std::int64_t> savedAt;  ///< ticks, a whole number of seconds
  std::string appVersion;
};

/// A claimed recovery file: this window holds its lock until DiscardRecoveryEntry, the
/// entry's destruction (which keeps every file) or a move assignment over it.
struct RecoveryEntry {
  RecoveryEntry(RecoveryFile file, std::filesystem::path folder, FileLock lock);
  RecoveryEntry(RecoveryEntry&& other) noexcept;
  RecoveryEntry& operator=(RecoveryEntry&& other) noexcept;

  RecoveryFile file;
  std::filesystem::path folder;  ///< the claiming store's folder
  std::optional<FileLock> lock;  ///< empty after DiscardRecoveryEntry or a move
};

/// Deletes the claimed file's project copy, description and lock file and releases the lock.
/// Nothing happens when the entry holds no lock; the other fields stay.
void DiscardRecoveryEntry(RecoveryEntry& entry);

/// The suffix of a copy kept aside because it could not be read: such a file is never
/// listed, claimed or removed by the store.
inline constexpr std::string_view kDamagedSuffix = ".damaged";

/// For a claimed copy that could not be read: moves it to its name followed by
/// kDamagedSuffix (replacing an older one), deletes its description and lock file and
/// releases the lock, so that later sessions no longer offer it. The path it was moved to;
/// none when the entry holds no lock or the move failed (the files then stay, the lock is
/// released).
std::optional<std::filesystem::path> KeepDamagedRecoveryEntry(RecoveryEntry& entry);

/// A write's outcome; the error is a message for the user and the log.
using WriteResult = std::expected<void, std::string>;

/// One per window. Owns a recovery id and its lock from Create to destruction, and writes the
/// window's copy under it. Every member is called from one thread; only the background write
/// runs elsewhere. Move-only; a moved-from store holds nothing.
class RecoveryStore {
 public:
  /// Makes `folder` and its parents and takes a fresh id with its lock. Refusals: "Could not
  /// create the recovery folder: " and the system's reason; "Could not lock a recovery file
  /// in " and the folder, when 8 fresh ids could not be locked.
  [[nodiscard]] static std::expected<RecoveryStore, std::string> Create(std::filesystem::path folder);

  RecoveryStore(RecoveryStore&& other) noexcept;
  RecoveryStore& operator=(RecoveryStore&& other) noexcept;
  /// Waits for a pending write (its result is dropped), deletes the own lock file and
  /// releases the lock. The project copy and description stay for other windows to offer.
  ~RecoveryStore();

  /// @name Other windows' files
  /// @{
  /// The recovery files of other ids that no running window holds, newest first (files
  /// without a time last, equal times in ascending id order). Removes the files of unheld ids
  /// that have no project copy, lock files included. An unreadable folder lists nothing. A
  /// copy whose description is there but damaged is not listed: copy and description are
  /// kept aside under their names followed by kDamagedSuffix (the lock file goes), and the
  /// copy's new path is added to `keptAside`.
  [[nodiscard]] std::vector<RecoveryFile> List(std::vector<std::filesystem::path>& keptAside) const;
  [[nodiscard]] std::vector<RecoveryFile> List() const;
  /// Takes `file`'s lock for this window. Refusals: "This recovery file belongs to the
  /// running session" (this store's id or an empty one), "Another Plenora window is using
  /// this recovery file" (held elsewhere, also by an entry of this window), "The recovery
  /// file no longer exists" (the lock is released again; nothing is removed).
  [[nodiscard]] std::expected<RecoveryEntry, std::string> Claim(const RecoveryFile& file) const;
  /// @}

  /// @name This window's copy
  /// @{
  /// Writes the project copy (`bytes`, a complete project file, stored as given) and then its
  /// description, on the calling thread, after a pending write has finished. Refusals:
  /// "Could not write the recovery file: " and the project writer's message (the previous
  /// copy and description stay); "Could not write the recovery file's description" or
  /// "Could not replace the recovery file's description" (the new copy stays with the
  /// previous description).
  [[nodiscard]] WriteResult WriteNow(std::span<const std::uint8_t> bytes, const RecoveryInfo& info);
  /// Waits for a pending write, then starts WriteNow's work on a background thread and
  /// returns at once; the bytes are moved in, not copied.
  void BeginWrite(std::vector<std::uint8_t> bytes, RecoveryInfo info);
  /// The result of a finished background write not handed out yet; never blocks.
  [[nodiscard]] std::optional<WriteResult> PollWrite();
  /// A background write runs, or its result waits for PollWrite.
  [[nodiscard]] bool HasPendingWrite() const;
  /// Waits for a pending write and drops its result, then deletes the own copy and
  /// description. The id and its lock stay; later writes use them.
  void Discard();
  /// A write has been started since creation or the last Discard, whatever its outcome.
  bool HasRecoveryFile() const;
  /// @}

  /// This window's id.
  const std::string& Id() const;

  struct Impl;

 private:
  explicit RecoveryStore(std::unique_ptr<Impl> impl);
  /// The state; using a moved-from store is a programming error.
  Impl& State() const;
  void WaitForWrite();
  void Close();

  std::unique_ptr<Impl> impl_;
};

}  // namespace recovery
