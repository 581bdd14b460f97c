// The built-in plugin folders and the discovery of plugin folders on disk.
#include "scripting/PluginDiscovery.h"

#include <algorithm>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"

namespace scripting {

namespace fs = std::filesystem;

std::vector<PluginFolder> BuiltInPluginFolders(std::span<const BuiltInPlugin> table) {
  std::vector<PluginFolder> folders;
  folders.reserve(table.size());
  for (const BuiltInPlugin& plugin : table) {
    std::map<std::string, std::string> files;
    for (const BuiltInFile& file : plugin.files) files.emplace(file.path, file.text);
    PluginFolder folder;
    folder.folder = fs::path(std::string(kBuiltInPluginsFolder)) / fs::path(std::string(plugin.id));
    if (const auto manifest = files.find("plugin.json"); manifest != files.end())
      folder.manifestText = manifest->second;
    folder.builtInFiles = std::move(files);
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::vector<PluginFolder> BuiltInPluginFolders() { return BuiltInPluginFolders(BuiltInPlugins()); }

std::vector<PluginFolder> DiscoverPluginFolders(const fs::path& pluginsFolder) {
  std::vector<PluginFolder> folders;
  std::error_code error;
  fs::directory_iterator entries(pluginsFolder, error);
  if (error) return folders;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const fs::path& path = entries->path();
    // Names are bytes here; ones that are not UTF-8 are compared with U+FFFD in place.
    if (platform::ToUtf8(path.filename()).starts_with('.')) continue;
    std::error_code queried;
    if (!fs::is_directory(fs::status(path, queried)) || queried) continue;
    const fs::path manifestPath = path / "plugin.json";
    if (!fs::exists(fs::status(manifestPath, queried)) || queried) continue;
    // Regular files only, without waiting on a pipe or a device, and never a huge one.
    PluginFolder folder;
    folder.folder = path;
    folder.manifestText = ReadFileText(manifestPath, kPluginFileReadLimit).value_or(std::string());
    folders.push_back(std::move(folder));
  }
  // Folder names compared by their bytes: every upper-case letter before any lower-case one.
  std::sort(folders.begin(), folders.end(),
            [](const PluginFolder& a, const PluginFolder& b) { return a.folder.compare(b.folder) < 0; });
  return folders;
}

}  // namespace scripting
