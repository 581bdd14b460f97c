// The plugin data folder: the resolver that turns a data file name into a path inside the
// calling plugin's folder, and the usage count that a write must pass.
#pragma once

#include <cstdint>
#include <filesystem>

#include "scripting/PluginRecord.h"
#include "scripting/src/natives/Call.h"

namespace scripting {

/// Most bytes the regular files of one plugin's data folder may hold together, and most
/// files, folders and links it may hold; both values themselves are allowed.
inline constexpr std::uint64_t kDataFolderBytes = 1073741824;
inline constexpr std::uint64_t kDataFolderEntries = 10000;

/// The path inside the plugin's data folder that argument 0 names. Checks the
/// "files.pluginData" grant, refuses a missing data folder (Error), an empty name, a name
/// holding a NUL byte or one whose normal form leaves the folder (TypeError), a data folder
/// that is a symbolic link and a name that passes through one, its file included (TypeError,
/// links looked at without being followed). With `create`, makes the folders above the file
/// (Error "Could not create the plugin's data folder").
[[nodiscard]] std::filesystem::path PluginDataPath(const Call& call, const PluginNativeContext& plugin, bool create);

/// What a data folder would hold after a write.
struct DataFolderUsage {
  std::uint64_t bytes = 0;
  std::uint64_t entries = 0;

  bool operator==(const DataFolderUsage&) const = default;
};

/// The usage of `dataFolder` once `target` (inside it) holds `dataSize` bytes: the folders
/// and file the write would create, every entry of the folder at any depth (linked folders
/// are not entered), the sizes of its regular files other than the target, and `dataSize`.
/// The walk ends as soon as either count is past its limit, and quietly at a walk error;
/// bytes are held at one past their limit, so sizes never wrap round.
[[nodiscard]] DataFolderUsage CountDataFolderUsage(const std::filesystem::path& dataFolder,
                                                   const std::filesystem::path& target, std::uint64_t dataSize);

}  // namespace scripting
