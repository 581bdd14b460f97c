// Installing a package: staged beside the target, flushed, journalled, swapped into place.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <system_error>

#include "platform/PathText.h"
#include "platform/RandomSource.h"
#include "scripting/PluginInstall.h"
#include "scripting/src/packages/InstallSteps.h"

namespace scripting {
namespace packages {
namespace {

namespace fs = std::filesystem;

// Installs a package so that an interruption leaves either a usable plugin folder or enough on the
// disk to finish later. InstallPackage checks the names, takes the folder's lock and runs an
// Attempt, which writes the files to a hidden sibling folder, flushes them, writes a journal,
// clears older attempts and swaps the new folder in by renaming. The journal is the turning point:
// a failure before it discards everything staged, and after it the temporaries stay if the target
// is missing. The step callback is told of each stage reached.
constexpr int kStagingAttempts = 8;
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kFinishesLater = "; Plenora finishes installing it at its next start";

void Report(const StepCallback& step, InstallStep done) {
  // An empty callback is allowed; the overloads without a system parameter pass one.
  if (step) step(done);
}

/// Whether a package path is relative, "/"-separated, and names nothing above or beside the
/// folder it is written into: no empty, "." or ".." component, no NUL, valid UTF-8.
bool IsWritablePackagePath(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos || !platform::IsValidUtf8(path)) return false;
  std::size_t start = 0;
  while (true) {
    // With no further "/" the part runs to the end of the path. "a/../b" stops at its second part,
    // and "/a" and "a/" both fail on an empty part.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

/// Whether the plugin id can start a temporary name: one component, no NUL, UTF-8.
bool IsNameableId(std::string_view id) {
  // A leading dot is allowed here, unlike in a target name, because ChooseStaging puts a dot of
  // its own in front of the id.
  return !id.empty() && id.find('/') == std::string_view::npos && id.find('\0') == std::string_view::npos &&
         platform::IsValidUtf8(id);
}

/// Whether `target` ends in a name that the journal holds unchanged and its reader accepts.
bool IsPlainTarget(const fs::path& target) {
  // A path that ends in "/" has an empty filename and is refused, and so is "..", which starts
  // with a dot.
  const std::string name = target.filename().native();
  return !name.empty() && name.front() != '.' && name.find('\0') == std::string::npos && platform::IsValidUtf8(name);
}

std::uint64_t JournalSequence() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(now);
  // Counts nanoseconds since the clock's epoch in steps of 100, whatever the clock's own tick: one
  // second is 10,000,000 ticks and gives 1,000,000,000. It follows the wall clock, so setting the
  // clock back can make a later number smaller.
  return static_cast<std::uint64_t>(ticks.count()) * 100;
}

// The false says that nothing is left for the next start to finish. The results that carry
// kFinishesLater set it to true.
InstallError Failed(std::string message) { return InstallError{std::move(message), false}; }

/// One install attempt under the lock, from the staging folder on.
class Attempt {
 public:
  // folder_ is computed from target_, so target_ must stay declared before it. The package, system
  // and callback are held by reference and must outlive the attempt.
  Attempt(const PluginPackage& package, fs::path target, InstallSystem& system, const StepCallback& step)
      : package_(package), target_(std::move(target)), folder_(target_.parent_path()), system_(system), step_(step) {
    // A bare folder name has no parent path, and the folder is then the current one.
    if (folder_.empty()) folder_ = ".";
  }

  std::expected<void, InstallError> Run() {
    if (!IsNameableId(package_.manifest.id) || !ChooseStaging()) {
      // Nothing has been created at this point, so there is nothing to discard.
      return std::unexpected(Failed("Could not write to " + platform::ToUtf8(folder_)));
    }
    if (auto staged = Stage(); !staged) return Discard(staged.error());
    if (auto journal = WriteJournal(); !journal) return Discard(journal.error());
    // Set only once the journal and its directory entry are flushed. From here on Abandon keeps
    // the temporaries.
    journalWritten_ = true;
    Report(step_, InstallStep::JournalWritten);
    // Runs after our own journal is on the disk, so an older attempt is dropped only when this one
    // can be finished in its place.
    Supersede();
    Report(step_, InstallStep::Superseded);
    auto replaced = ReplacePluginFolder(staging_, backup_, target_, system_, step_);
    if (replaced) {
      system_.RemoveAll(journal_);
      Report(step_, InstallStep::Done);
      return {};
    }
    // If the target is there after a failed swap, nothing needs finishing and the staged copy
    // goes. If it is missing, the staged folder, the backup and the journal are all kept for the
    // next start.
    if (IsPresent(target_)) return Discard(replaced.error());
    return std::unexpected(InstallError{replaced.error() + std::string(kFinishesLater), true});
  }

  /// After an unexpected exception: what is left is kept only when the journal lets the next
  /// start finish it.
  InstallError Abandon() {
    if (journalWritten_) {
      return InstallError{"Could not write " + platform::ToUtf8(target_) + std::string(kFinishesLater), true};
    }
    // An empty path means no staging folder was made, so there is nothing to remove.
    if (!staging_.empty()) {
      system_.RemoveAll(staging_);
      system_.RemoveAll(journal_);
    }
    return Failed("Could not write " + platform::ToUtf8(target_));
  }

 private:
  bool ChooseStaging() {
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
      const std::optional<std::uint32_t> value = platform::SystemRandom32();
      if (!value) continue;
      // The id "tools" with the value 42 gives ".tools-0000002a". All three temporaries share this
      // base, which lets CleanInstallTemporaries work out the other two from the journal's name.
      const std::string base = fmt::format(".{}-{:08x}", package_.manifest.id, *value);
      const fs::path staging = folder_ / platform::PathFromUtf8(base + ".installing");
      // A name that can't be created, for instance because it is taken, costs one try, and the
      // next draws a new number.
      if (!system_.CreateFolder(staging)) continue;
      staging_ = staging;
      backup_ = folder_ / platform::PathFromUtf8(base + ".replaced");
      journal_ = folder_ / platform::PathFromUtf8(base + std::string(kJournalSuffix));
      Report(step_, InstallStep::StagingCreated);
      return true;
    }
    return false;
  }

  /// Writes every file, then flushes every folder made for them, deepest first, and the
  /// staging folder's own entry.
  std::expected<void, std::string> Stage() {
    // In descending order a folder comes before its parent, so "s/a/b" is flushed ahead of "s/a",
    // and "s" comes last.
    std::set<fs::path, std::greater<>> folders{staging_};
    const auto write = [&](std::string_view path, std::string_view contents) -> std::expected<void, std::string> {
      const fs::path location = staging_ / platform::PathFromUtf8(path);
      // The folders between the file and the staging folder; those above a known one are known.
      fs::path parent = location.parent_path();
      while (parent != staging_ && folders.insert(parent).second) parent = parent.parent_path();
      system_.CreateFolders(location.parent_path());
      if (!system_.WriteNewFile(location, contents)) {
        return std::unexpected("Could not write " + platform::ToUtf8(location));
      }
      Report(step_, InstallStep::FileWritten);
      return {};
    };
    for (const PackageFile& file : package_.files) {
      if (auto written = write(file.path, file.contents); !written) return written;
    }
    // The digest goes through the same writer as the package's files, so its folder is flushed
    // with theirs.
    if (auto written = write(kInstallRecordName, package_.digest); !written) return written;
    for (const fs::path& folder : folders) {
      if (!system_.FlushFolder(folder)) return std::unexpected("Could not write " + platform::ToUtf8(folder));
    }
    // Comes before the journal is written, so that a journal found after a crash does not name a
    // staging folder whose entry was lost.
    if (!system_.FlushFolder(folder_)) return std::unexpected("Could not write " + platform::ToUtf8(staging_));
    Report(step_, InstallStep::Staged);
    return {};
  }

  /// The journal, and its name in the plugins folder, on the disk.
  std::expected<void, std::string> WriteJournal() {
    // Only the target's last component is recorded, since the journal lies in the same folder as
    // the target.
    const std::string text = FormatInstallJournal(target_.filename(), JournalSequence());
    if (!system_.WriteNewFile(journal_, text) || !system_.FlushFolder(folder_)) {
      return std::unexpected("Could not write " + platform::ToUtf8(journal_));
    }
    return {};
  }

  /// Discards older cut-off attempts at the same target.
  void Supersede() {
    // Paths are gathered first and removed after the loop, because whether a directory iterator
    // notices entries removed while it runs is unspecified.
    std::vector<fs::path> superseded;
    std::error_code error;
    for (fs::directory_iterator entry(folder_, error), end; !error && entry != end; entry.increment(error)) {
      const fs::path path = entry->path();
      const std::string name = platform::ToUtf8(path.filename());
      // Our own journal has to be passed over: it names the same target, and cleaning it up would
      // delete the folder just staged.
      if (name.size() < kJournalSuffix.size() || !name.starts_with('.') || !name.ends_with(kJournalSuffix) ||
          path.filename() == journal_.filename()) {
        continue;
      }
      const std::optional<InstallJournal> journal = ReadInstallJournal(path);
      // Journals that can't be read or that name another target are left alone.
      if (journal && journal->directory == target_.filename()) superseded.push_back(path);
    }
    for (const fs::path& journal : superseded) CleanInstallTemporaries(journal, system_);
  }

  std::unexpected<InstallError> Discard(std::string message) {
    // The backup is not touched. Whenever this runs, the target has either not been moved yet or
    // is present again.
    system_.RemoveAll(staging_);
    system_.RemoveAll(journal_);
    return std::unexpected(Failed(std::move(message)));
  }

  const PluginPackage& package_;
  fs::path target_;
  fs::path folder_;
  InstallSystem& system_;
  const StepCallback& step_;
  fs::path staging_;
  fs::path backup_;
  fs::path journal_;
  bool journalWritten_ = false;
};

}  // namespace

bool IsPresent(const fs::path& path) {
  std::error_code error;
  // The link itself is examined and not what it points to, so a dangling symbolic link counts as
  // present and is moved aside like a folder. A status that can't be read counts as absent.
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

std::optional<platform::FileLock> LockInstalls(const fs::path& pluginsFolder, InstallSystem& system) {
  try {
    // The lock belongs to the returned object, so the caller has to keep that object for as long
    // as it works in the folder.
    return system.WaitForLock(pluginsFolder / kInstallLockName);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::expected<void, std::string> ReplacePluginFolder(const fs::path& staging, const fs::path& backup,
                                                     const fs::path& target, InstallSystem& system,
                                                     const StepCallback& step) {
  try {
    // Remembered now, because after the first rename the target is gone, and a failed second
    // rename must know whether there is a backup to put back.
    const bool existed = IsPresent(target);
    if (existed) {
      if (const std::error_code error = system.Rename(target, backup)) {
        return std::unexpected("Could not replace " + platform::ToUtf8(target) + ": " + error.message());
      }
      Report(step, InstallStep::MovedAside);
    }
    // Between the two renames no folder has the target's name. A crash in that gap is what the
    // journal covers.
    if (const std::error_code error = system.Rename(staging, target)) {
      std::string message = "Could not write " + platform::ToUtf8(target) + ": " + error.message();
      if (existed) {
        if (const std::error_code back = system.Rename(backup, target)) {
          message += "; the earlier version couldn't be put back either: " + back.message();
        }
      }
      return std::unexpected(std::move(message));
    }
    Report(step, InstallStep::MovedIntoPlace);
    // The earlier version goes only once the new names are on the disk; if they may not be,
    // the backup stays, and a later start removes it when its journal is gone.
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (system.FlushFolder(folder)) {
      system.RemoveAll(backup);
      Report(step, InstallStep::BackupRemoved);
    }
    // A failed flush still counts as success, since the new folder is already in place; only the
    // backup's removal is skipped.
    return {};
  } catch (const std::exception&) {
    return std::unexpected("Could not write " + platform::ToUtf8(target));
  }
}

std::expected<void, InstallError> InstallPackage(const PluginPackage& package, const fs::path& target,
                                                 InstallSystem& system, const StepCallback& step) {
  try {
    // Every path is checked before any folder is created, so a bad package leaves no trace.
    for (const PackageFile& file : package.files) {
      if (!IsWritablePackagePath(file.path)) {
        return std::unexpected(
            Failed("Could not write " + platform::ToUtf8(target) + "/" + platform::ReplaceInvalidUtf8(file.path)));
      }
    }
    if (!IsPlainTarget(target)) return std::unexpected(Failed("Could not write " + platform::ToUtf8(target)));
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // The lock file lives in this folder, so the folder has to exist before the lock can be taken.
    system.CreateFolders(folder);
    // Held until this function returns, which covers both the attempt and its clean-up.
    const std::optional<platform::FileLock> lock = LockInstalls(folder, system);
    if (!lock) return std::unexpected(Failed("Could not lock " + platform::ToUtf8(folder) + " for installing"));
    Report(step, InstallStep::Locked);
    Attempt attempt(package, target, system, step);
    // The inner try keeps the attempt alive, so that Abandon can still see how far it got. The
    // outer one also catches what Abandon itself throws.
    try {
      return attempt.Run();
    } catch (const std::exception&) {
      return std::unexpected(attempt.Abandon());
    }
  } catch (const std::exception&) {
    return std::unexpected(Failed("Could not write " + platform::ToUtf8(target)));
  }
}

}  // namespace packages

std::expected<void, InstallError> InstallPackage(const PluginPackage& package, const std::filesystem::path& target) {
  return packages::InstallPackage(package, target, packages::SystemInstallCalls(), {});
}

std::optional<platform::FileLock> LockInstalls(const std::filesystem::path& pluginsFolder) {
  return packages::LockInstalls(pluginsFolder, packages::SystemInstallCalls());
}

std::expected<void, std::string> ReplacePluginFolder(const std::filesystem::path& staging,
                                                     const std::filesystem::path& backup,
                                                     const std::filesystem::path& target) {
  // Takes no lock of its own, unlike InstallPackage, which holds one around the swap.
  return packages::ReplacePluginFolder(staging, backup, target, packages::SystemInstallCalls(), {});
}

}  // namespace scripting
