// The lines of "updates.txt".
#include "http/UpdateSettings.h"

#include "document/TextFiles.h"
#include "http/UpdateAnswer.h"
#include "http/src/SettingsLines.h"

namespace updates {

// Converts the update settings to and from lines of key and value, and reads or writes them as a
// file. ParseSettings and FormatSettings must agree on the key names; unknown keys are ignored
// when read and are gone after the next write.
UpdateSettings ParseSettings(std::string_view text) {
  UpdateSettings settings;
  http::detail::ForEachSettingLine(text, [&](std::string_view key, std::string_view value) {
    if (key == "automatic_checks") {
      // Only the exact text "off" switches the checks off; "OFF", "0" or an empty value leaves
      // them on.
      settings.automatic_checks = value != "off";
    } else if (key == "skipped_version" && ParseVersion(value)) {
      // A version that does not parse is ignored and the default stays.
      settings.skipped_version = std::string(value);
    }
  });
  return settings;
}

std::string FormatSettings(const UpdateSettings& settings) {
  std::string text = "automatic_checks=";
  text += settings.automatic_checks ? "on\n" : "off\n";
  // The line is left out when no version is skipped.
  if (!settings.skipped_version.empty()) {
    text += "skipped_version=" + settings.skipped_version + "\n";
  }
  return text;
}

UpdateSettings ReadSettings(const std::filesystem::path& path) {
  return ParseSettings(document::ReadTextFile(path));
}

std::expected<void, std::string> WriteSettings(const std::filesystem::path& path,
                                               const UpdateSettings& settings) {
  return document::WriteTextFile(path, FormatSettings(settings));
}

}  // namespace updates
