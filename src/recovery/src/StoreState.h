// The state a recovery store owns, shared with its background write; and the write itself.
// RecoveryStore.cpp holds creation, listing, claiming and removal; RecoveryWrite.cpp the
// writes; Description.cpp the description's text.
#pragma once

#include <filesystem>
#include <future>
#include <optional>
#include <span>
#include <string>

#include "recovery/RecoveryStore.h"

namespace recovery {

/// The background write reads `folder` and `id` only; both are fixed for the store's life,
/// and the state keeps its address while the store moves.
struct RecoveryStore::Impl {
  Impl(std::filesystem::path folder, std::string id, FileLock lock)
      : folder(std::move(folder)), id(std::move(id)), lock(std::move(lock)) {}

  const std::filesystem::path folder;
  const std::string id;
  FileLock lock;
  std::future<WriteResult> pendingWrite;  ///< valid from BeginWrite until its result is taken
  std::optional<WriteResult> keptResult;  ///< a finished write's result not handed out yet
  bool written = false;
};

/// Writes the project copy, then the description, of the state's own id. Never throws: an
/// exception on the way becomes the write's error.
[[nodiscard]] WriteResult WriteRecoveryFiles(const RecoveryStore::Impl& state,
                                             std::span<const std::uint8_t> bytes,
                                             const RecoveryInfo& info);

}  // namespace recovery
