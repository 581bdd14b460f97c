// Whole small text files of the data folder (preferences, settings): read, and replace safely.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace document {

/// The whole file as bytes; an empty string when it is missing, cannot be read or is no
/// regular file (a pipe or a device is not waited for), so callers treat a missing file and
/// an empty one alike.
[[nodiscard]] std::string ReadTextFile(const std::filesystem::path& path);

/// Writes `text` to a temporary sibling of `path` (its name begins with the target's file
/// name), flushes it to the disk and moves it over `path` in one step. On failure the old
/// file stays as it was, no temporary file is left and the message names the file.
/// Any thread may call it; concurrent writers never share a temporary name.
[[nodiscard]] std::expected<void, std::string> WriteTextFile(const std::filesystem::path& path,
                                                             std::string_view text);

}  // namespace document
