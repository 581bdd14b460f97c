// Test plugins written into a plugins folder as a user installs them by hand: a folder per
// plugin with its plugin.json, its entry module index.js and any further files.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace app_testing {

/// The manifest of a plugin whose id and name are `id`, version 1.0, API version 1; `extra`
/// holds further members (`"permissions":{...}`), written after a comma.
inline std::string PluginManifest(const std::string& id, const std::string& extra = {}) {
  return R"({"id":")" + id + R"(","name":")" + id + R"(","version":"1.0","apiVersion":1)" +
         (extra.empty() ? std::string() : "," + extra) + "}";
}

/// Writes `plugins/folder` with `manifest` as plugin.json, `entry` as index.js and every one of
/// `files` (paths inside the folder, with their contents).
inline void WritePluginFolder(const std::filesystem::path& plugins, const std::string& folder,
                              const std::string& manifest, const std::string& entry,
                              const std::map<std::string, std::string>& files = {}) {
  const std::filesystem::path at = plugins / folder;
  std::filesystem::create_directories(at);
  std::ofstream(at / "plugin.json", std::ios::binary) << manifest;
  std::ofstream(at / "index.js", std::ios::binary) << entry;
  for (const auto& [path, text] : files) {
    std::filesystem::create_directories((at / path).parent_path());
    std::ofstream(at / path, std::ios::binary) << text;
  }
}

}  // namespace app_testing
