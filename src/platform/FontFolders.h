// The folders in which installed fonts are looked for.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

/// Font folders in scan order: every non-empty ';'-separated piece of "PLENORA_FONT_DIRS", as
/// written (not trimmed), then /usr/share/fonts, /usr/local/share/fonts and, when HOME is set,
/// ~/.local/share/fonts and ~/.fonts. Folders are not checked for existence.
[[nodiscard]] std::vector<std::filesystem::path> FontFolders();

/// FontFolders over given variable values; a missing or empty value adds nothing.
[[nodiscard]] std::vector<std::filesystem::path> FontFoldersFrom(std::optional<std::string_view> fontDirs,
                                                                 std::optional<std::string_view> home);

}  // namespace platform
