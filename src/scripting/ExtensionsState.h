// The user's choices about plugins kept in "extensions.json": the record the host holds them
// in, and reading and writing the file.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scripting/PluginManifest.h"

namespace scripting {

struct ExtensionsState {
  std::set<std::string> disabled;                                  ///< "disabled": ids of plugins turned off
  std::map<std::string, PluginPermissions> granted;                ///< "granted": what the user granted, by plugin id
  std::set<std::string> openPanels;                                ///< "openPanels": plugin id, "/", panel id
  bool reloadOnChange = false;                                     ///< "reloadOnChange"
  std::map<std::string, std::map<std::string, std::string>> pins;  ///< "pins": id -> version -> digest
  std::map<std::string, std::string> installed;                    ///< "installed": folder name -> digest
  std::string catalogUrl;                                          ///< "catalog"

  bool operator==(const ExtensionsState&) const = default;
};

/// The state kept at `path`, each member read on its own: one of the wrong type, or a list
/// element, map value or grant of the wrong form, is skipped and the rest still counts. An
/// empty path, a missing or unreadable file, anything but a regular file of at most 256 MiB,
/// or damaged text behind a link or in a folder's place: the defaults, nothing reported. A
/// regular file that is not one JSON object is moved aside (KeepDamagedFile) and a sentence
/// saying so is appended to `notices`; the defaults follow. Never throws.
[[nodiscard]] ExtensionsState ReadExtensionsState(const std::filesystem::path& path, std::vector<std::string>& notices);

/// Writes the whole state to `path` with WriteFileReplacing: every member, keys in byte order;
/// a grant of nothing as an empty object. An empty path writes nothing. The error is
/// WriteFileReplacing's message. Never throws.
[[nodiscard]] std::expected<void, std::string> WriteExtensionsState(const std::filesystem::path& path,
                                                                    const ExtensionsState& state);

}  // namespace scripting
