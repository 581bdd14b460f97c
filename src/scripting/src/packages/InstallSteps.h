// The inner forms of installing and recovering: the file system calls they make go through an
// InstallSystem that tests replace (to record the calls or fail one), and an install reports
// each step it has completed to a callback.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/FileLock.h"
#include "scripting/PluginInstall.h"

namespace scripting::packages {

/// The calls that change the disk or wait for it. Status queries and listings are made
/// directly.
class InstallSystem {
 public:
  virtual ~InstallSystem() = default;
  /// Waits for the exclusive lock on the file `path`, creating it when missing.
  virtual std::optional<platform::FileLock> WaitForLock(const std::filesystem::path& path) = 0;
  /// Creates the single folder `folder`; false when it was there already or cannot be made.
  virtual bool CreateFolder(const std::filesystem::path& folder) = 0;
  /// Creates `folder` and its missing parents; errors are ignored.
  virtual void CreateFolders(const std::filesystem::path& folder) = 0;
  /// Creates the file `path`, which must not exist, with `bytes`, flushed to the disk.
  virtual bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes) = 0;
  /// Flushes the entries of `folder` to the disk.
  virtual bool FlushFolder(const std::filesystem::path& folder) = 0;
  /// Renames `from` to `to`; the system's error, or none.
  virtual std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  /// Removes `path` with all its contents; errors are ignored.
  virtual void RemoveAll(const std::filesystem::path& path) = 0;
};

/// The real calls.
InstallSystem& SystemInstallCalls();

/// What an install has just completed, in this order.
enum class InstallStep : std::uint8_t {
  Locked,          ///< holds the install lock
  StagingCreated,  ///< the staging folder exists, still empty
  FileWritten,     ///< one more file (package files, then the install record) is staged
  Staged,          ///< every staged file and folder is on the disk
  JournalWritten,  ///< the journal is written and, with the plugins folder, on the disk
  Superseded,      ///< older attempts at the same target are discarded
  MovedAside,      ///< the earlier version is now the backup
  MovedIntoPlace,  ///< the staging folder is now the target
  BackupRemoved,   ///< the earlier version is gone
  Done,            ///< the journal is gone too
};

using StepCallback = std::function<void(InstallStep)>;

/// InstallPackage through `system`, calling `step` after each completed step.
[[nodiscard]] std::expected<void, InstallError> InstallPackage(const PluginPackage& package,
                                                               const std::filesystem::path& target,
                                                               InstallSystem& system, const StepCallback& step);

/// ReplacePluginFolder through `system`, calling `step` (when set) after each rename and the
/// backup's removal.
[[nodiscard]] std::expected<void, std::string> ReplacePluginFolder(const std::filesystem::path& staging,
                                                                   const std::filesystem::path& backup,
                                                                   const std::filesystem::path& target,
                                                                   InstallSystem& system, const StepCallback& step);

/// CleanInstallTemporaries through `system`.
void CleanInstallTemporaries(const std::filesystem::path& journal, InstallSystem& system);

/// LockInstalls through `system`.
[[nodiscard]] std::optional<platform::FileLock> LockInstalls(const std::filesystem::path& pluginsFolder,
                                                             InstallSystem& system);

/// RecoverInstallJournals through `system`.
[[nodiscard]] std::vector<std::string> RecoverInstallJournals(const std::filesystem::path& pluginsFolder,
                                                              InstallSystem& system);

/// The text of the install journal of `directory` written at `sequence`.
[[nodiscard]] std::string FormatInstallJournal(const std::filesystem::path& directory, std::uint64_t sequence);

/// The journal read from the bytes `text` (as ReadInstallJournal reads a file's).
[[nodiscard]] std::optional<InstallJournal> ParseInstallJournal(std::string_view text);

/// Whether anything, a link too, is at `path`: a status query without following links succeeds.
[[nodiscard]] bool IsPresent(const std::filesystem::path& path);

/// The part of an install temporary's file name that its journal, staging and backup names
/// share: `name` without its last `suffixLength` bytes (whole when shorter). The suffixes are
/// ASCII, so bytes and characters agree.
[[nodiscard]] std::string BaseOf(std::string_view name, std::size_t suffixLength);

}  // namespace scripting::packages
