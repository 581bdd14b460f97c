// The two ways a plugin engine reads the modules it imports: from the plugin's in-memory files,
// or from its folder on disk, never from outside the folder once links are resolved.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "scripting/Engine.h"

namespace scripting {

/// The text under the file key of `path` taken lexically relative to `folder`, or nothing when
/// the path does not lie inside the folder or `files` has no such key. Reads no disk.
[[nodiscard]] std::optional<std::string> ReadFromFiles(const std::map<std::string, std::string>& files,
                                                       const std::filesystem::path& folder,
                                                       const std::filesystem::path& path);

/// The regular file `path` when, after both it and `folder` are resolved through the links
/// that exist, it lies inside the folder and is smaller than kPluginFileReadLimit; else
/// nothing. Never blocks on a pipe or a device.
[[nodiscard]] std::optional<std::string> ReadInsideFolder(const std::filesystem::path& folder,
                                                          const std::filesystem::path& path);

/// A reader over `files` (which must outlive it) for a plugin whose folder is `folder`.
[[nodiscard]] ModuleReader SnapshotReader(const std::map<std::string, std::string>& files,
                                          std::filesystem::path folder);
/// A reader of the folder on disk.
[[nodiscard]] ModuleReader FolderReader(std::filesystem::path folder);

}  // namespace scripting
