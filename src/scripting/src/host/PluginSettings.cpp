// A plugin's settings file: read once at registration, damaged files moved aside.
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <span>
#include <system_error>

#include "base/JsonText.h"
#include "platform/RegularFile.h"
#include "scripting/PluginHost.h"
#include "scripting/ReplaceFiles.h"

namespace scripting {

namespace fs = std::filesystem;

PluginSettings PluginHost::LoadPluginSettings(const fs::path& path, const std::string& pluginName,
                                              std::vector<std::string>& notices) {
  PluginSettings settings;
  settings.path = path;
  try {
    // Regular files only, opened without waiting; a file of exactly the limit still reads.
    const auto bytes = platform::ReadRegularFile(path, kWholeFileLimit + 1);
    if (!bytes) return settings;
    nlohmann::json file = base::ParseJson(std::span<const std::uint8_t>(*bytes));
    if (!file.is_discarded() && file.is_object()) {
      settings.value = std::move(file);
      return settings;
    }
    if (IsOwnFile(path)) {
      notices.push_back(pluginName + ": its settings file was damaged, so it starts without settings. " +
                        KeepDamagedFile(path));
    }
  } catch (const std::exception&) {
    settings.value = nlohmann::json::object();
  }
  return settings;
}

}  // namespace scripting
