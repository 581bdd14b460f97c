// Which plugin folders exist: the plugins built into the program, served from memory, and the
// plugin folders found directly inside a folder on disk, the installed plugins folder.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "scripting/PluginRecord.h"

namespace scripting {

/// One file of a built-in plugin: its path relative to the plugin folder, and its bytes.
struct BuiltInFile {
  std::string_view path;
  std::string_view text;
};

/// One plugin built into the program: its id and every file it has.
struct BuiltInPlugin {
  std::string_view id;
  std::span<const BuiltInFile> files;
};

/// The plugins built into the program, in the order they register.
[[nodiscard]] std::span<const BuiltInPlugin> BuiltInPlugins();

/// The folder name built-in plugins are named under; no folder of that name is read.
inline constexpr std::string_view kBuiltInPluginsFolder = "plenora-plugins";

/// One folder entry per plugin of `table`, in table order: folder "plenora-plugins/{id}", the
/// text of its "plugin.json" (empty when it has none) and all its files by path. Never fails.
[[nodiscard]] std::vector<PluginFolder> BuiltInPluginFolders(std::span<const BuiltInPlugin> table);

/// BuiltInPluginFolders of the program's own table.
[[nodiscard]] std::vector<PluginFolder> BuiltInPluginFolders();

/// The plugin folders directly inside `pluginsFolder`, sorted by path: every entry that is a
/// folder after links are followed, whose name does not begin with ".", and inside which
/// something named "plugin.json" exists. The manifest text is that file's bytes when it is a
/// regular file smaller than kPluginFileReadLimit, else empty (reads never wait on a pipe or a
/// device). A folder that cannot be listed gives an empty list; the listing stops at the first
/// entry that cannot be read. Never throws.
[[nodiscard]] std::vector<PluginFolder> DiscoverPluginFolders(const std::filesystem::path& pluginsFolder);

}  // namespace scripting
