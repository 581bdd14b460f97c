// The lines of "updates.txt".
#include "http/UpdateSettings.h"

#include "document/TextFiles.h"
#include "http/UpdateAnswer.h"

namespace updates {

UpdateSettings ParseSettings(std::string_view text) {
  UpdateSettings settings;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "automatic_checks") {
      settings.automatic_checks = value != "off";
    } else if (key == "skipped_version" && ParseVersion(value)) {
      settings.skipped_version = std::string(value);
    }
  }
  return settings;
}

std::string FormatSettings(const UpdateSettings& settings) {
  std::string text = "automatic_checks=";
  text += settings.automatic_checks ? "on\n" : "off\n";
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
