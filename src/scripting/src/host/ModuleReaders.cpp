// Module readers of plugin engines.
#include "scripting/src/host/ModuleReaders.h"

#include <system_error>
#include <utility>
#include <vector>

#include "platform/PathText.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginPath.h"

namespace scripting {
namespace {

namespace fs = std::filesystem;

/// The names of a normal path without a last empty name (a trailing separator) or a lone ".".
std::vector<std::string> Names(const PluginPath& path) {
  std::vector<std::string> names = path.elements;
  if (!names.empty() && names.back().empty()) names.pop_back();
  if (names.size() == 1 && names[0] == ".") names.clear();
  return names;
}

}  // namespace

// Compares whole path names, not text prefixes. With the folder "/p/a", the path "/p/a/lib/x.js"
// is looked up as "lib/x.js", while "/p/ab/x.js" fails at the second name.
std::optional<std::string> ReadFromFiles(const std::map<std::string, std::string>& files, const fs::path& folder,
                                         const fs::path& path) {
  const PluginPath base = NormalPluginPath(platform::ToUtf8(folder));
  const PluginPath target = NormalPluginPath(platform::ToUtf8(path));
  if (base.rootName != target.rootName || base.rootDirectory != target.rootDirectory) return std::nullopt;
  const std::vector<std::string> baseNames = Names(base);
  // A path with no more names than the folder can't be a file within it; the folder itself stops
  // here.
  if (target.elements.size() <= baseNames.size()) return std::nullopt;
  PluginPath relative;
  for (std::size_t i = 0; i < target.elements.size(); ++i) {
    if (i < baseNames.size()) {
      if (target.elements[i] != baseNames[i]) return std::nullopt;
    } else {
      relative.elements.push_back(target.elements[i]);
    }
  }
  if (!IsPathInside(relative)) return std::nullopt;
  const auto found = files.find(PluginPathText(relative, '/'));
  if (found == files.end()) return std::nullopt;
  return found->second;
}

// Both paths are resolved before they are compared, so a link inside the folder that points out of
// it is refused. Parts that don't exist yet are only normalised, and any resolving error gives
// nothing.
std::optional<std::string> ReadInsideFolder(const fs::path& folder, const fs::path& path) {
  std::error_code error;
  const fs::path root = fs::weakly_canonical(folder, error);
  if (error) return std::nullopt;
  const fs::path resolved = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  if (!IsPathInside(NormalPluginPath(platform::ToUtf8(resolved.lexically_relative(root))))) return std::nullopt;
  // Reads the resolved path, the same one that was checked, rather than the path passed in.
  return ReadFileText(resolved, kPluginFileReadLimit);
}

ModuleReader SnapshotReader(const std::map<std::string, std::string>& files, fs::path folder) {
  // The folder is moved into the reader, but the files are held by reference, so later changes to
  // the map show up in later reads.
  return [&files, folder = std::move(folder)](const fs::path& path) { return ReadFromFiles(files, folder, path); };
}

ModuleReader FolderReader(fs::path folder) {
  // The folder is resolved again at each read, so nothing is remembered between modules.
  return [folder = std::move(folder)](const fs::path& path) { return ReadInsideFolder(folder, path); };
}

}  // namespace scripting
