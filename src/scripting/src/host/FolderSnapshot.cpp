// The summary of a plugin folder's files that tells a changed folder from an unchanged one.
#include <chrono>
#include <system_error>

#include "scripting/PluginHost.h"

namespace scripting {

FolderSnapshot TakeFolderSnapshot(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  constexpr std::uint64_t kMostFiles = 4096;
  FolderSnapshot snapshot;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    std::error_code kindError;
    if (!fs::is_regular_file(walk->status(kindError)) || kindError) continue;
    ++snapshot.fileCount;
    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(walk->path(), sizeError);
    snapshot.totalBytes += sizeError ? ~std::uint64_t{0} : static_cast<std::uint64_t>(size);
    std::error_code timeError;
    const fs::file_time_type written = fs::last_write_time(walk->path(), timeError);
    if (!timeError) {
      const std::int64_t ticks =
          std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
      if (ticks > snapshot.newestModification) snapshot.newestModification = ticks;
    }
    if (snapshot.fileCount == kMostFiles) break;
  }
  return snapshot;
}

}  // namespace scripting
