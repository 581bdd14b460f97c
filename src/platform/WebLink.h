// Opening a web address in the user's browser, or a folder or file in the desktop's own
// program for it, through the desktop's opener.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// Starts `opener` (by default "xdg-open", found on PATH) with the address as its one argument,
/// without a shell, and does not wait for it. Only "https://" addresses without spaces or
/// control characters are opened; anything else, or a failed start, is an error message to
/// follow "Could not open …: " (an opener missing from PATH gives "no program opens links here").
[[nodiscard]] std::expected<void, std::string> OpenWebLink(std::string_view address,
                                                           std::string_view opener = "xdg-open");

/// Starts `opener` as OpenWebLink does with `path` as its one argument (a relative path
/// behind "./", so that it never reads as an option). An empty path, an opener missing from
/// PATH ("nothing opens files here") or a failed start is an error message to follow
/// "Could not open …: ".
[[nodiscard]] std::expected<void, std::string> OpenInShell(const std::filesystem::path& path,
                                                           std::string_view opener = "xdg-open");

}  // namespace platform
