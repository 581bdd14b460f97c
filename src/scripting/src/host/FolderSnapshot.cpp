// The summary of a plugin folder's files that tells a changed folder from an unchanged one.
#include <system_error>

#include "platform/FileStamp.h"
#include "scripting/PluginHost.h"

namespace scripting {

FolderSnapshot TakeFolderSnapshot(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  FolderSnapshot snapshot;
  std::uint64_t visited = 0;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    // Folders and other entries count towards the bound too, so a deep tree of empty folders
    // cannot make the walk long.
    if (++visited > kSnapshotMostEntries) break;
    const std::optional<platform::FileStamp> stamp = platform::ReadFileStamp(walk->path());
    if (!stamp || !stamp->regular) continue;
    ++snapshot.fileCount;
    snapshot.totalBytes += stamp->size;
    if (stamp->written > snapshot.newestModification) snapshot.newestModification = stamp->written;
    if (snapshot.fileCount == kSnapshotMostFiles) break;
  }
  return snapshot;
}

}  // namespace scripting
