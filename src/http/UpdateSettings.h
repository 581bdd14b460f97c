// The update checker's settings file, "updates.txt": lines of a key, "=" and a value.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace updates {

struct UpdateSettings {
  bool automatic_checks = true;
  std::string skipped_version;  ///< a version text that parses, or empty for none
  bool operator==(const UpdateSettings&) const = default;
};

/// Lines split at "\n", one trailing "\r" removed; empty lines, lines without "=" and unknown
/// keys are skipped, a later line overrides an earlier one. "automatic_checks=off" (exactly)
/// turns checks off, any other value on; a "skipped_version" that does not parse is ignored.
[[nodiscard]] UpdateSettings ParseSettings(std::string_view text);

/// "automatic_checks=on" or "=off" and a line feed, then "skipped_version=…" and a line feed
/// when a version is skipped.
[[nodiscard]] std::string FormatSettings(const UpdateSettings& settings);

/// The settings of the file at `path`; the defaults when it is missing or unreadable.
[[nodiscard]] UpdateSettings ReadSettings(const std::filesystem::path& path);

/// Replaces the file at `path` through a temporary sibling; on failure the old file stays.
[[nodiscard]] std::expected<void, std::string> WriteSettings(const std::filesystem::path& path,
                                                             const UpdateSettings& settings);

}  // namespace updates
