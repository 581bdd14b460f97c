// Usage statistics on disk and their identity: "analytics.txt", the milestone names, random
// ids and the operating system text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace telemetry {

/// The first steps an installation can take.
enum class Milestone : std::uint8_t {
  Launch = 0,
  Geometry = 1,
  Save = 2,
  Import = 3,
  Plugin = 4,
  Mcp = 5,
};
inline constexpr int kMilestoneCount = 6;

/// "launch", "geometry", …; empty for a kind above 5.
[[nodiscard]] std::string_view MilestoneName(Milestone kind);
/// "app_launched", "app_geometry_created", …; empty for a kind above 5.
[[nodiscard]] std::string_view EventName(Milestone kind);
/// The kind of an exact milestone name.
[[nodiscard]] std::optional<Milestone> ParseMilestone(std::string_view text);

/// Whether this file state lets the reporter write "analytics.txt".
enum class SettingsFile : std::uint8_t {
  Writable,
  /// The file exists but could not be read: statistics stay off and it is never rewritten.
  Unreadable,
};

/// The contents of "analytics.txt".
struct Settings {
  std::string installation_id;
  bool enabled = true;
  std::set<Milestone> milestones;  ///< every milestone this installation ever reached
  SettingsFile file = SettingsFile::Writable;

  friend bool operator==(const Settings&, const Settings&) = default;
};

/// A random version 4 UUID, 36 lower-case characters in the groups 8-4-4-4-12.
[[nodiscard]] std::string NewUuid();

/// "Linux " and the kernel release, or "Linux" when it cannot be read.
[[nodiscard]] std::string OsVersionText();

/// Whether a switch value turns statistics off: "off", "0", "false" or "no" in any case.
[[nodiscard]] bool IsOffValue(std::string_view value);

/// The settings of a file's text. A missing or invalid id gets a new one and no milestones;
/// a valid id without a "milestones" line counts every milestone as reached.
[[nodiscard]] Settings ReadSettings(std::string_view text);

/// Three lines: "installation_id=…", "usage_statistics=on" or "off", "milestones=" and the
/// names in kind order joined by ",".
[[nodiscard]] std::string WriteSettings(const Settings& settings);

/// The settings of the file at `path` (missing: the defaults of empty text), written back when
/// their normal form differs from what was read. A file that exists but cannot be read gives
/// statistics off and stays as it is.
[[nodiscard]] Settings LoadSettings(const std::filesystem::path& path);

/// Replaces the file through a temporary sibling; a failure is not reported (the values stay
/// in memory). Does nothing for an unreadable file.
void SaveSettings(const std::filesystem::path& path, const Settings& settings);

}  // namespace telemetry
