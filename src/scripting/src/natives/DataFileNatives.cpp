// The plugin data folder: files a plugin keeps by name in a folder of its own, read, written
// whole within the folder's size and entry limits, removed and listed. Every call reads the
// disk afresh; symbolic links are refused in names and never followed by a walk.
#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/PathText.h"
#include "scripting/LimitedFiles.h"
#include "scripting/PluginPath.h"
#include "scripting/PluginPermissionChecks.h"
#include "scripting/ReplaceFiles.h"
#include "scripting/src/natives/PluginCalls.h"
#include "scripting/src/natives/PluginDataFiles.h"
#include "scripting/src/natives/Readers.h"

namespace scripting {
namespace {

namespace fs = std::filesystem;

// ListDataFiles leaves out names with this ending. CountDataFolderUsage does not, so such files
// still count towards both limits.
constexpr std::string_view kPartialEnding = ".plenora-partial";

void RequireDataPermission(const PluginNativeContext& plugin) {
  // A missing permissions record counts as a refusal; the null test has to come first because the
  // field is read through that pointer.
  RequirePermission(plugin, plugin.permissions != nullptr && plugin.permissions->pluginData, "files.pluginData");
}

/// Whether `path` is a symbolic link itself; a path that cannot be looked at is not.
bool IsLink(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at the link itself, where status would report on its target and hide the
  // link. The error_code overload keeps a failed look from throwing.
  return fs::is_symlink(fs::symlink_status(path, error));
}

/// What `path` is with links followed; not_found also when it cannot be examined.
fs::file_type KindOf(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Failure and absence share one answer, so callers test a single value: ReadDataFile returns
  // null for it, and CountDataFolderUsage takes the entry as one still to be created.
  if (error || status.type() == fs::file_type::none) return fs::file_type::not_found;
  return status.type();
}

/// `total` + `more`, held at one past the byte limit so that no sum of sizes wraps round.
std::uint64_t AddCapped(std::uint64_t total, std::uint64_t more) {
  constexpr std::uint64_t kCap = kDataFolderBytes + 1;
  // Both sides are clamped before the addition, so the sum stays far below the 64-bit range. If
  // the limit were 10, the cap would be 11: 8 + 2 gives 10, which is allowed, while 8 + 5 gives
  // 11, which is enough to exceed the limit.
  return std::min(kCap, std::min(total, kCap) + std::min(more, kCap));
}

}  // namespace

// Turns argument 0 into a path in the plugin's folder. Permission, folder, name and links are
// checked in that order, and folders are made last, so a refused call leaves nothing behind on
// disk.
fs::path PluginDataPath(const Call& call, const PluginNativeContext& plugin, bool create) {
  RequireDataPermission(plugin);
  if (plugin.dataFolder.empty()) throw ScriptException{4, "Plenora keeps no plugin data in this build"};
  const std::string name = call.ArgString(0);
  const PluginPath normal = NormalPluginPath(name);
  // The system would end the name at a NUL byte and so reach another file.
  if (name.empty() || name.find('\0') != std::string::npos || !IsPathInside(normal)) {
    throw MakeTypeError(fmt::format("Data file names are paths inside the plugin's data folder, not '{}'", name));
  }
  // Built from the normalised name, so the link checks below walk the same parts that the returned
  // path has.
  const fs::path relative = platform::PathFromUtf8(PluginPathText(normal));
  const fs::path result = plugin.dataFolder / relative;
  // The loop below starts beneath the data folder, so the folder itself needs this separate test.
  if (IsLink(plugin.dataFolder)) throw MakeTypeError("The plugin's data folder is a link, which plugins don't follow");
  fs::path reached = plugin.dataFolder;
  for (const fs::path& part : relative) {
    reached /= part;
    // Every prefix is tested, not just the end: for `a/b.txt` first `a`, then `a/b.txt`. A linked
    // `a` would otherwise redirect everything under it. Parts that don't exist yet are no links
    // and pass.
    if (IsLink(reached)) {
      throw MakeTypeError(fmt::format("'{}' in the plugin's data folder is a link, which plugins don't follow", name));
    }
  }
  if (create) {
    std::error_code error;
    // Only the parent folders are made, never the file. The error code is tested and not the
    // return value, which is also false when the folders already exist.
    fs::create_directories(result.parent_path(), error);
    if (error) throw ScriptException{4, "Could not create the plugin's data folder"};
  }
  return result;
}

// Computes the usage as it would be after the write: the new file's size and the entries it would
// add come first, then what the folder already holds, minus the target's old bytes.
DataFolderUsage CountDataFolderUsage(const fs::path& dataFolder, const fs::path& target, std::uint64_t dataSize) {
  DataFolderUsage usage{AddCapped(0, dataSize), 0};
  const auto over = [&usage] { return usage.bytes > kDataFolderBytes || usage.entries > kDataFolderEntries; };
  fs::path reached = dataFolder;
  for (const fs::path& part : target.lexically_relative(dataFolder)) {
    reached /= part;
    // Only missing parts count here, since the walk counts the existing ones. Writing `a/b.txt`
    // adds 2 while `a` is missing, 1 when only the file is new and 0 on an overwrite.
    if (KindOf(reached) == fs::file_type::not_found) ++usage.entries;
  }
  if (over() || KindOf(dataFolder) != fs::file_type::directory) return usage;
  std::error_code error;
  fs::recursive_directory_iterator walk(dataFolder, fs::directory_options::none, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    ++usage.entries;
    const fs::directory_entry& entry = *walk;
    std::error_code kindError;
    // The target's old bytes are skipped because the write replaces them: overwriting 300 bytes
    // with 500 beside a 200-byte file gives 700. The link test precedes is_regular_file, which
    // would follow the link.
    if (entry.path().native() != target.native() && !entry.is_symlink(kindError) && !kindError &&
        entry.is_regular_file(kindError) && !kindError) {
      std::error_code sizeError;
      const std::uintmax_t size = entry.file_size(sizeError);
      if (!sizeError) usage.bytes = AddCapped(usage.bytes, size);
    }
    // Whatever else another program put there is never looked at: the write is refused anyway.
    if (over()) break;
  }
  return usage;
}

namespace natives {

JSValue ReadDataFile(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "read data files");
  const fs::path path = PluginDataPath(call, plugin, false);
  const fs::file_type kind = KindOf(path);
  if (kind == fs::file_type::not_found || kind == fs::file_type::directory) return JS_NULL;
  const bool asBytes = call.ArgBool(1);
  const std::string label = call.ArgString(0);
  const std::string bytes = ReadFileLimited(path, label);
  return asBytes ? MakeByteArray(call, bytes) : call.MakeString(bytes);
}

JSValue WriteDataFile(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "write data files");
  const std::string data = ArgData(call, 1);
  // Resolved without creating anything, so a write refused by the limits leaves no empty folders.
  const fs::path target = PluginDataPath(call, plugin, false);
  const DataFolderUsage usage = CountDataFolderUsage(plugin.dataFolder, target, data.size());
  // Usage exactly at a limit is still accepted.
  if (usage.bytes > kDataFolderBytes || usage.entries > kDataFolderEntries) {
    throw MakeRangeError(fmt::format("A plugin's data folder holds at most {} MiB in {} files and folders",
                                     kDataFolderBytes / 1048576, kDataFolderEntries));
  }
  const std::string label = call.ArgString(0);
  // The path is resolved a second time, now creating the parents; this also repeats the link
  // checks after the walk, just before writing.
  WriteFileLimited(PluginDataPath(call, plugin, true), data, label);
  return JS_UNDEFINED;
}

JSValue RemoveDataFile(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "remove data files");
  const fs::path path = PluginDataPath(call, plugin, false);
  std::error_code error;
  // A missing name gives false without an error. An empty folder is removed like a file, while one
  // with contents fails and gives false.
  const bool removed = fs::remove(path, error);
  return MakeBool(removed && !error);
}

JSValue ListDataFiles(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "list data files");
  // No name is taken here, so PluginDataPath and its permission check are not involved; the check
  // must be made directly.
  RequireDataPermission(plugin);
  std::vector<std::string> names;
  const fs::path& folder = plugin.dataFolder;
  if (!folder.empty() && !IsLink(folder) && KindOf(folder) == fs::file_type::directory) {
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    // A folder that cannot be opened lists as empty, unlike a failure midway, which throws below
    // so that a shortened list is never mistaken for a full one.
    if (error) walk = fs::recursive_directory_iterator();
    for (const fs::recursive_directory_iterator end; walk != end;) {
      const fs::directory_entry& entry = *walk;
      std::error_code kindError;
      const bool link = entry.is_symlink(kindError);
      const bool file = !link && !kindError && entry.is_regular_file(kindError) && !kindError;
      const std::string fileName = platform::ToUtf8(entry.path().filename());
      if (file && !fileName.ends_with(kPartialEnding)) {
        std::string name = platform::ToUtf8(entry.path().lexically_relative(folder));
        std::replace(name.begin(), name.end(), '\\', '/');
        names.push_back(std::move(name));
      }
      walk.increment(error);
      if (error) throw std::runtime_error(fmt::format("Could not list the plugin's data files: {}", error.message()));
    }
  }
  // Directory iteration has no defined order; sorting gives scripts a stable one.
  std::sort(names.begin(), names.end());
  JSContext* context = call.Context();
  JSValue array = JS_NewArray(context);
  std::uint32_t i = 0;
  // JS_SetPropertyUint32 takes over the string's reference, so it is not freed here.
  for (const std::string& name : names) JS_SetPropertyUint32(context, array, i++, call.MakeString(name));
  return array;
}

}  // namespace natives
}  // namespace scripting
