// Whole-file reads within size limits for the plugin-only natives: files a plugin reaches by
// name (its data files, files the user chose) and files of the plugin itself (command icons,
// images), read from its in-memory files or from inside its folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace scripting {

struct PluginNativeContext;

/// The largest file ReadFileLimited reads: 256 MiB, that size included.
inline constexpr std::uint64_t kWholeFileLimit = 268435456;

/// The bytes of the regular file at `path` (links followed), at most kWholeFileLimit of them.
/// `label` names the file in messages. Throws ScriptException: Error "Could not read {label}:
/// {reason}" when its size cannot be had (missing, a folder, a pipe or a device, a name
/// holding a NUL byte), the
/// RangeError "{label} is larger than 268435456 bytes", and Error "Could not read {label}"
/// when the read fails, which includes a file that grew past the limit after its size was
/// checked. Reads at most the limit and one byte; never waits on a pipe or a device.
[[nodiscard]] std::string ReadFileLimited(const std::filesystem::path& path, std::string_view label);

/// The bytes of one of the calling plugin's own files, at most `limit` of them. `relative` is
/// lexically normal and inside the plugin folder by IsPathInside. With in-memory files
/// (`context.files`) only those are read, under the path's file key; otherwise the file is
/// resolved on disk under `context.folder` with links followed and must still lie inside the
/// resolved folder and be a regular file. `description` names the file in messages. Throws the
/// TypeError "Could not read the {description}" (missing, unreadable, outside after links, not
/// a regular file, a name holding a NUL byte, or grown past the limit during the read) and the
/// RangeError "The
/// {description} is larger than {limit} bytes".
[[nodiscard]] std::string ReadFileWithin(const PluginNativeContext& context, const std::filesystem::path& relative,
                                         std::uint64_t limit, std::string_view description);

}  // namespace scripting
