// The per-user data folder: where it is, created when missing and tested for writing.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

/// The data folder: `given` (the "--app-data" folder) when not empty, else
/// PLENORA_DATA_DIR when set, else "plenora" in $XDG_DATA_HOME (default ~/.local/share).
/// The folder and its missing parents are created and a test file is written and removed.
/// The error is a sentence fragment without a final period.
[[nodiscard]] std::expected<std::filesystem::path, std::string> ResolveDataFolder(
    const std::filesystem::path& given);
