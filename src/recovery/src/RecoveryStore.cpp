// Creating a recovery store, listing and claiming other windows' files, and removing files.
#include "recovery/RecoveryStore.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "base/Check.h"
#include "recovery/src/Description.h"
#include "recovery/src/StoreState.h"

namespace recovery {
namespace {

constexpr int kIdAttempts = 8;

/// A fresh id from the random device and the clock, so that two windows started at once, or
/// a random device that repeats itself, still draw apart.
std::string DrawId() {
  std::random_device device;
  const std::uint64_t r1 = device();
  const std::uint64_t r2 = device();
  const auto t = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  std::mt19937_64 generator(((r1 << 32) | r2) ^ t);
  return fmt::format("{:016x}", generator());
}

/// A regular file after following links; a missing file, a folder, a dangling link or an
/// unreadable status are not.
bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

void RemoveIgnoringErrors(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

/// The ids of the folder's files in ascending byte order, without `ownId` and the empty id.
std::set<std::string> OtherIds(const std::filesystem::path& folder, const std::string& ownId) {
  std::set<std::string> ids;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (IsKeptAside(it->path())) continue;
    std::string id = RecoveryIdOf(it->path());
    if (!id.empty() && id != ownId) ids.insert(std::move(id));
  }
  return ids;
}

RecoveryFile DescribedFile(std::string id, std::filesystem::path projectPath, RecoveryInfo info) {
  return RecoveryFile{std::move(id),        std::move(projectPath), std::move(info.documentPath),
                      std::move(info.name), info.savedAt,           std::move(info.appVersion)};
}

/// Renames the copy and then its description to their names followed by kDamagedSuffix; the
/// copy's new path, none when it could not be moved (both then stay).
std::optional<std::filesystem::path> KeepDescribedCopyAside(const std::filesystem::path& projectPath,
                                                            const std::filesystem::path& descriptionPath) {
  std::filesystem::path copy = projectPath;
  copy += kDamagedSuffix;
  std::error_code error;
  std::filesystem::rename(projectPath, copy, error);
  if (error) return std::nullopt;
  std::filesystem::path description = descriptionPath;
  description += kDamagedSuffix;
  std::filesystem::rename(descriptionPath, description, error);  // left over, a later List removes it
  return copy;
}

/// Newest first; files without a time after all files with one.
bool NewerThan(const RecoveryFile& a, const RecoveryFile& b) {
  return a.savedAt && (!b.savedAt || *a.savedAt > *b.savedAt);
}

}  // namespace

RecoveryEntry::RecoveryEntry(RecoveryFile file, std::filesystem::path folder, FileLock lock)
    : file(std::move(file)), folder(std::move(folder)), lock(std::move(lock)) {}

RecoveryEntry::RecoveryEntry(RecoveryEntry&& other) noexcept
    : file(std::move(other.file)), folder(std::move(other.folder)), lock(std::exchange(other.lock, std::nullopt)) {}

RecoveryEntry& RecoveryEntry::operator=(RecoveryEntry&& other) noexcept {
  if (this != &other) {
    file = std::move(other.file);
    folder = std::move(other.folder);
    lock = std::exchange(other.lock, std::nullopt);  // releases the lock held before
  }
  return *this;
}

void DiscardRecoveryEntry(RecoveryEntry& entry) {
  if (!entry.lock) return;
  RemoveRecoveryFiles(entry.folder, entry.file.id);
  // The lock file goes while its lock is held: whoever opened it before then finds, once
  // locked, that the name no longer leads to it, and takes the name's new file instead.
  RemoveIgnoringErrors(RecoveryPath(entry.folder, entry.file.id, ".lock"));
  entry.lock.reset();
}

std::optional<std::filesystem::path> KeepDamagedRecoveryEntry(RecoveryEntry& entry) {
  if (!entry.lock) return std::nullopt;
  std::filesystem::path aside = entry.file.projectPath;
  aside += kDamagedSuffix;
  std::error_code error;
  std::filesystem::rename(entry.file.projectPath, aside, error);
  if (error) {
    entry.lock.reset();
    return std::nullopt;
  }
  DiscardRecoveryEntry(entry);  // the copy aside is not one of the id's files any more
  return aside;
}

std::expected<RecoveryStore, std::string> RecoveryStore::Create(std::filesystem::path folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("Could not create the recovery folder: " + error.message());
  for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
    std::string id = DrawId();
    std::error_code ignored;  // an error while testing counts as no copy
    if (std::filesystem::exists(RecoveryPath(folder, id, ".plen"), ignored)) continue;
    std::optional<FileLock> lock = LockFile(RecoveryPath(folder, id, ".lock"));
    if (!lock) continue;
    return RecoveryStore(std::make_unique<Impl>(std::move(folder), std::move(id), std::move(*lock)));
  }
  return std::unexpected("Could not lock a recovery file in " + folder.string());
}

RecoveryStore::RecoveryStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RecoveryStore::Impl& RecoveryStore::State() const {
  CHECK(impl_ != nullptr, "a recovery store was used after it was moved from");
  return *impl_;
}

RecoveryStore::RecoveryStore(RecoveryStore&& other) noexcept = default;

RecoveryStore& RecoveryStore::operator=(RecoveryStore&& other) noexcept {
  if (this != &other) {
    Close();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

RecoveryStore::~RecoveryStore() { Close(); }

void RecoveryStore::Close() {
  if (!impl_) return;
  WaitForWrite();
  // As in DiscardRecoveryEntry: the name goes first, then the lock with the state.
  RemoveIgnoringErrors(RecoveryPath(impl_->folder, impl_->id, ".lock"));
  impl_.reset();
}

std::vector<RecoveryFile> RecoveryStore::List() const {
  std::vector<std::filesystem::path> keptAside;
  return List(keptAside);
}

std::vector<RecoveryFile> RecoveryStore::List(std::vector<std::filesystem::path>& keptAside) const {
  std::vector<RecoveryFile> files;
  const Impl& state = State();
  const std::filesystem::path& folder = state.folder;
  for (const std::string& id : OtherIds(folder, state.id)) {
    const std::filesystem::path lockPath = RecoveryPath(folder, id, ".lock");
    std::optional<FileLock> lock = LockFile(lockPath);
    if (!lock) continue;  // another window's
    std::filesystem::path projectPath = RecoveryPath(folder, id, ".plen");
    if (!IsRegularFile(projectPath)) {
      // Leftovers of an id without a copy; the lock file last, while it is still held.
      RemoveRecoveryFiles(folder, id);
      RemoveIgnoringErrors(lockPath);
      continue;
    }
    const std::filesystem::path descriptionPath = RecoveryPath(folder, id, ".json");
    std::expected<RecoveryInfo, std::string> info = ReadPresentDescription(descriptionPath);
    if (!info) {
      if (auto aside = KeepDescribedCopyAside(projectPath, descriptionPath)) {
        RemoveIgnoringErrors(lockPath);  // while it is still held
        keptAside.push_back(*std::move(aside));
      }
      continue;
    }
    files.push_back(DescribedFile(id, std::move(projectPath), *std::move(info)));
  }
  std::ranges::stable_sort(files, NewerThan);
  return files;
}

std::expected<RecoveryEntry, std::string> RecoveryStore::Claim(const RecoveryFile& file) const {
  const Impl& state = State();
  if (file.id.empty() || file.id == state.id) {
    return std::unexpected(std::string("This recovery file belongs to the running session"));
  }
  std::optional<FileLock> lock = LockFile(RecoveryPath(state.folder, file.id, ".lock"));
  if (!lock) return std::unexpected(std::string("Another Plenora window is using this recovery file"));
  if (!IsRegularFile(file.projectPath)) {
    return std::unexpected(std::string("The recovery file no longer exists"));
  }
  return RecoveryEntry(file, state.folder, std::move(*lock));
}

void RecoveryStore::Discard() {
  WaitForWrite();
  Impl& state = State();
  state.keptResult.reset();  // a failure of that last write is no longer news
  RemoveRecoveryFiles(state.folder, state.id);
  state.written = false;
}

bool RecoveryStore::HasRecoveryFile() const { return State().written; }

const std::string& RecoveryStore::Id() const { return State().id; }

}  // namespace recovery
