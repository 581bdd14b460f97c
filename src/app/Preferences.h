// "preferences.json": the user's choices kept from one run to the next.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/UnitSettings.h"
#include "render/Environment.h"

/// The interface theme: 0 dark, 1 light, 2 follow the system.
enum class InterfaceTheme : std::uint8_t { Dark = 0, Light = 1, System = 2 };

/// Every member unset in a default record, which is what a missing file gives.
struct Preferences {
  std::optional<model::UnitSettings> new_model_units;
  std::optional<drawing::Environment> environment;
  std::optional<std::string> feedback_email;
  std::map<std::string, std::string> shortcuts;  ///< command identifier to shortcut text
  std::optional<bool> recovery_files;
  std::optional<InterfaceTheme> theme;

  friend bool operator==(const Preferences&, const Preferences&) = default;
};

/// The record of `text`; members of the wrong type or with unknown names stay unset, and
/// text that is not one JSON object gives a record with every member unset.
[[nodiscard]] Preferences ParsePreferences(std::string_view text);

/// The file text for `preferences`: `currentText`'s object with the six managed members
/// replaced (removed when unset) and every other member kept; two-space indentation, sorted
/// names, UTF-8 (invalid bytes become U+FFFD) and one closing line feed.
[[nodiscard]] std::string FormatPreferences(const Preferences& preferences,
                                            std::string_view currentText);

/// The record in the file at `path`; a missing or unreadable file gives the default record.
[[nodiscard]] Preferences LoadPreferences(const std::filesystem::path& path);

/// At start-up: a file whose text is not one JSON object (or nests deeper than JSON is
/// read) is moved to DamagedPreferencesPath, replacing an older copy, with one warning, and
/// the defaults follow. A file that cannot be moved is left alone (the next save keeps it
/// aside). True when the file was moved.
bool MoveDamagedPreferencesAside(const std::filesystem::path& path);

/// Rewrites the file's managed members from `preferences`, keeping the rest, through a
/// temporary sibling: a failed save leaves the old file whole. A file whose text is not one
/// JSON object is first copied to DamagedPreferencesPath (replacing an older copy); when that
/// copy cannot be written the file is left alone. Failures are logged and returned.
[[nodiscard]] std::expected<void, std::string> SavePreferences(const std::filesystem::path& path,
                                                               const Preferences& preferences);

/// "preferences.json.damaged" beside "preferences.json": `path` with ".damaged" appended.
[[nodiscard]] std::filesystem::path DamagedPreferencesPath(const std::filesystem::path& path);
