// Installing a checked plugin package into the plugins folder under the install lock that all
// running instances share (staging folder, journal, folder swap), and finishing or discarding
// at start-up the installs that a crash cut off.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileLock.h"
#include "scripting/PluginPackage.h"

namespace scripting {

/// @name Records
/// @{

/// A readable install journal.
struct InstallJournal {
  /// The folder being installed, one plain path component relative to the journal's folder.
  std::filesystem::path directory;
  /// Nanoseconds since 1970 when the journal was written; 0 when absent or not unsigned.
  std::uint64_t sequence = 0;
};

/// Why an install failed.
struct InstallError {
  std::string message;  ///< UTF-8, shown to the user
  /// The new version is staged with its journal, and the next start-up's recovery puts it in
  /// place; false when nothing of the attempt is left.
  bool finishesAtNextStart = false;
};

/// The install lock file, a direct child of the plugins folder; created on first use, never
/// deleted, always empty.
inline constexpr char kInstallLockName[] = ".plenora-install.lock";
/// The install record in every installed plugin folder: the package's digest, no line end.
inline constexpr char kInstallRecordName[] = ".plenora-install";

/// @}
/// @name Installing
/// @{

/// Installs `package` as the folder `target`, whose parent is the plugins folder (created
/// when missing): its files and then the install record are written into a new staging folder
/// beside the target and flushed to the disk, a journal naming the target is written, older
/// cut-off attempts at the same target are discarded, the earlier version is moved aside, the
/// staging folder moved into place and the earlier version removed. Waits for the install
/// lock without a time limit and holds it until it returns. A package path that is empty,
/// starts with "/", holds a NUL or an empty, "." or ".." component fails with "Could not
/// write " and the path under `target` before anything is written; so does a target without
/// a plain last component. Whenever the earlier version is not in place afterwards, the new
/// one is, or `finishesAtNextStart` is set. Never throws.
[[nodiscard]] std::expected<void, InstallError> InstallPackage(const PluginPackage& package,
                                                               const std::filesystem::path& target);

/// Waits for and takes the install lock on kInstallLockName in `pluginsFolder`; the lock lasts
/// as long as the returned value. Empty when the file cannot be opened or locked.
[[nodiscard]] std::optional<platform::FileLock> LockInstalls(const std::filesystem::path& pluginsFolder);

/// Moves `staging` into place as `target`, an existing target (anything, a link too) going to
/// `backup` first and put back when the move fails. The backup is removed once the plugins
/// folder's new entries are on the disk. Errors: "Could not replace {target}: {system text}"
/// (nothing changed), "Could not write {target}: {system text}" and, when putting back failed
/// too, "; the earlier version couldn't be put back either: {system text}".
[[nodiscard]] std::expected<void, std::string> ReplacePluginFolder(const std::filesystem::path& staging,
                                                                   const std::filesystem::path& backup,
                                                                   const std::filesystem::path& target);

/// The journal at `path`, empty when it is unreadable: not a JSON object, no string
/// "directory", or one that is not a single plain path component (empty, starting with ".",
/// holding a separator, not UTF-8).
[[nodiscard]] std::optional<InstallJournal> ReadInstallJournal(const std::filesystem::path& path);

/// Removes the staging folder, the backup folder and the journal of the install that the
/// journal at `journal` belongs to. Errors are ignored.
void CleanInstallTemporaries(const std::filesystem::path& journal);

/// @}
/// @name Recovery at start-up
/// @{

/// Under the install lock, finishes every cut-off install in `pluginsFolder` whose journal is
/// readable (the newest journal per folder; older ones discarded), removes staging and backup
/// folders whose journal is gone, and leaves unreadable journals and their folders as they
/// are. The messages in the order they arose; none when `pluginsFolder` is not a folder.
[[nodiscard]] std::vector<std::string> RecoverInstallJournals(const std::filesystem::path& pluginsFolder);

/// @}

}  // namespace scripting
