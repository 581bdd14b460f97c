// The files of a recovery id: their names, their id, and removing them.
#include <system_error>
#include <vector>

#include "recovery/RecoveryStore.h"

namespace recovery {

std::filesystem::path RecoveryPath(const std::filesystem::path& folder, std::string_view id,
                                   std::string_view extension) {
  std::string name(id);
  name += extension;
  return folder / std::filesystem::path(name);
}

bool IsKeptAside(const std::filesystem::path& path) { return path.filename().string().ends_with(kDamagedSuffix); }

std::string RecoveryIdOf(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return name.substr(0, name.find('.'));
}

void RemoveRecoveryFiles(const std::filesystem::path& folder, std::string_view id) {
  std::vector<std::filesystem::path> doomed;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    if (RecoveryIdOf(path) == id && path.extension() != ".lock" && !IsKeptAside(path)) doomed.push_back(path);
  }
  for (const std::filesystem::path& path : doomed) {
    std::error_code ignored;  // a folder of that name that is not empty stays, for instance
    std::filesystem::remove(path, ignored);
  }
}

}  // namespace recovery
