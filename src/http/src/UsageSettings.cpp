// "analytics.txt", milestone names, UUIDs and the operating system text.
#include "http/UsageSettings.h"

#include <sys/utsname.h>

#include <array>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "document/TextFiles.h"
#include "http/src/SettingsLines.h"

namespace telemetry {
namespace {

// Keeps the usage statistics settings: an installation id, an on/off switch and the milestones
// already reached. LoadSettings reads the file, lets ReadSettings fill in what is missing and
// writes the file back when its normal form differs. SaveSettings leaves a file alone that could
// not be read, so the id in it survives. The name table ties each milestone to its name in the
// file and to its event name.
struct MilestoneNames {
  std::string_view milestone;
  std::string_view event;
};

// The position is the enum value, and the code casts between the two, so the order must match
// Milestone. The first names are stored in users' files; after a rename, old entries would no
// longer be recognised.
constexpr std::array<MilestoneNames, kMilestoneCount> kNames = {{
    {"launch", "app_launched"},
    {"geometry", "app_geometry_created"},
    {"save", "app_project_saved"},
    {"import", "app_file_imported"},
    {"plugin", "app_plugin_loaded"},
    {"mcp", "app_mcp_attached"},
}};

bool IsIdCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool IsValidId(std::string_view value) {
  if (value.empty() || value.size() > 128) return false;
  for (const char c : value) {
    if (!IsIdCharacter(c)) return false;
  }
  return true;
}

/// The whole file, or no value when it exists but is no regular file or cannot be read. A
/// missing file reads as empty text.
std::optional<std::string> ReadExistingFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // Tested before the error code, which may be set for a missing file too.
  if (status.type() == std::filesystem::file_type::not_found) return std::string();
  // A directory or a pipe is refused before it is opened, as opening a pipe could block.
  if (error || status.type() != std::filesystem::file_type::regular) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::string_view MilestoneName(Milestone kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A value outside the table gives an empty name instead of reading past its end.
  return index < kNames.size() ? kNames[index].milestone : std::string_view();
}

std::string_view EventName(Milestone kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? kNames[index].event : std::string_view();
}

std::optional<Milestone> ParseMilestone(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i].milestone == text) return static_cast<Milestone>(i);
  }
  return std::nullopt;
}

std::string NewUuid() {
  std::random_device device;
  const std::uint64_t high = device();
  const std::uint64_t low = device();
  // random_device gives 32 bits a call, so two calls make up the 64-bit seed.
  std::mt19937_64 generator((high << 32) | low);
  std::array<std::uint8_t, 16> bytes{};
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator() & 0xFF);
  // The upper half of this byte holds the UUID version, 4 for a random one: 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  // The top two bits are fixed to 10, the standard variant: 0xFF becomes 0xBF.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += fmt::format("{:02x}", bytes[i]);
  }
  return text;
}

std::string OsVersionText() {
  utsname name{};
  if (uname(&name) != 0 || name.release[0] == '\0') return "Linux";
  return fmt::format("Linux {}", name.release);
}

// Case does not matter, so "False" counts as off. Any other text, even an empty one, counts as on.
bool IsOffValue(std::string_view value) {
  std::string lower(value);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "off" || lower == "0" || lower == "false" || lower == "no";
}

Settings ReadSettings(std::string_view text) {
  Settings settings;
  bool milestonesLine = false;
  http::detail::ForEachSettingLine(text, [&](std::string_view key, std::string_view value) {
    if (key == "installation_id") {
      // An unfit id is passed over, so the file is then treated as having none.
      if (IsValidId(value)) settings.installation_id = std::string(value);
    } else if (key == "usage_statistics") {
      settings.enabled = !IsOffValue(value);
    } else if (key == "milestones") {
      // Noted even for an empty list: "milestones=" means none reached, which differs from having
      // no such line.
      milestonesLine = true;
      while (true) {
        const std::size_t comma = value.find(',');
        // Unknown names are skipped without ending the loop. For "launch,foo,save" the first and
        // the last are kept.
        if (const auto kind = ParseMilestone(value.substr(0, comma))) {
          settings.milestones.insert(*kind);
        }
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
      }
    }
  });
  if (settings.installation_id.empty()) {
    settings.installation_id = NewUuid();
    // A new id stands for a new installation, so milestones listed in the file do not carry over
    // to it.
    settings.milestones.clear();
  } else if (!milestonesLine) {
    // An id without a milestones line marks every milestone as reached, so none of them counts as
    // new for that installation.
    for (int i = 0; i < kMilestoneCount; ++i) settings.milestones.insert(static_cast<Milestone>(i));
  }
  return settings;
}

std::string WriteSettings(const Settings& settings) {
  std::string text = "installation_id=" + settings.installation_id + "\n";
  text += settings.enabled ? "usage_statistics=on\n" : "usage_statistics=off\n";
  text += "milestones=";
  bool first = true;
  for (const Milestone kind : settings.milestones) {
    if (!first) text += ',';
    text += MilestoneName(kind);
    first = false;
  }
  text += '\n';
  return text;
}

Settings LoadSettings(const std::filesystem::path& path) {
  const std::optional<std::string> text = ReadExistingFile(path);
  if (!text) {
    // The empty text yields a fresh id for this run only. With the switch off and the file marked
    // unreadable, SaveSettings will not replace what is on disk.
    Settings unreadable = ReadSettings("");
    unreadable.enabled = false;
    unreadable.file = SettingsFile::Unreadable;
    return unreadable;
  }
  Settings settings = ReadSettings(*text);
  // A missing file reads as empty text and so always differs, which stores the new id at once;
  // otherwise the next start would create another. Unknown lines and "\r\n" endings are also
  // removed by this rewrite.
  if (WriteSettings(settings) != *text) SaveSettings(path, settings);
  return settings;
}

void SaveSettings(const std::filesystem::path& path, const Settings& settings) {
  if (settings.file == SettingsFile::Unreadable) return;
  (void)document::WriteTextFile(path, WriteSettings(settings));
}

}  // namespace telemetry
