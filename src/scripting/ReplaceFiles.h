// Files written whole so that a reader sees the old file or the new one, never a mix: JSON
// state files through a ".tmp" sibling, plugin files within the whole-file limit through a
// ".plenora-partial" sibling; and damaged files moved aside.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "scripting/LimitedFiles.h"

namespace scripting {

// kWholeFileLimit (scripting/LimitedFiles.h) bounds whole-file writes as it bounds reads.

/// Writes `value` as `target`: indented by two spaces, keys in byte order, non-ASCII text as
/// UTF-8 (invalid bytes as U+FFFD), a line feed at the end; created with its missing parent
/// folders, flushed to the disk and moved over `target` in one step. An empty `target`
/// writes nothing. Errors: "Could not write " and `target` + ".tmp", or "Could not replace "
/// and `target` (paths as UTF-8); `target` is then as it was and no temporary file is left.
/// Temporaries that killed writes left beside `target` go first, so at most one outlives a
/// write. Never throws.
[[nodiscard]] std::expected<void, std::string> WriteFileReplacing(const std::filesystem::path& target,
                                                                  const nlohmann::json& value);

/// Moves the file at `path` to the same path with ".damaged" added, replacing an older one,
/// and says so in one sentence for the caller's notice: "It is kept as {}." or "It couldn't be
/// kept aside, so it will be replaced: {}" with the system's message. Never throws.
[[nodiscard]] std::string KeepDamagedFile(const std::filesystem::path& path);

/// Whether damaged text at `path` is a file of its own that KeepDamagedFile may move aside: not
/// a link, not a folder, and its kind known.
[[nodiscard]] bool IsOwnFile(const std::filesystem::path& path);

/// Makes `target` hold exactly `data`: written to a new sibling named `target` + "." + eight
/// random lower-case hex digits + ".plenora-partial" (8 names tried) with the target's
/// permission bits, flushed and moved over it. Throws scripting::ScriptException: a
/// RangeError "{label} would be larger than 268435456 bytes" before anything is touched;
/// an Error (kind 4) "Could not write {label}" when no sibling could be made, the write
/// failed, or the target is read-only (no write bit at all) or not a regular file (a folder,
/// a pipe, a device: never replaced). After a failure the target is as it was and no sibling
/// is left. Links are followed for the target's kind and bits; the move replaces the link.
void WriteFileLimited(const std::filesystem::path& target, std::string_view data, std::string_view label);

}  // namespace scripting
