// "extensions.json": read member by member, damaged files moved aside, written whole.
#include "scripting/ExtensionsState.h"

#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <span>
#include <utility>

#include "application/PresentationBuilder.h"
#include "base/JsonText.h"
#include "platform/RegularFile.h"
#include "scripting/ReplaceFiles.h"

namespace scripting {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Loads and saves the plugin settings kept in a JSON file. Reading is lenient: each member is
// taken by itself, one that is missing or of the wrong type keeps its default, and a file that
// can't be parsed is moved aside with a notice. Writing builds the whole object anew and hands it
// to WriteFileReplacing. ReadMembers and StateObject must use the same keys and shapes, or a
// setting is lost on the next start.
constexpr const char* kDamagedNotice =
    "The extensions file was damaged, so plugins start as if newly added, with nothing granted. ";

/// The string elements of the array `object[key]` into `into`; anything else is skipped.
void ReadStrings(const json& object, const char* key, std::set<std::string>& into) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return;
  for (const json& element : *found) {
    if (element.is_string()) into.insert(element.get<std::string>());
  }
}

/// The string members of the object `object` into `into`; values of other types are skipped.
void ReadStringMap(const json& object, std::map<std::string, std::string>& into) {
  for (const auto& [key, value] : object.items()) {
    if (value.is_string()) into[key] = value.get<std::string>();
  }
}

void ReadMembers(const json& file, ExtensionsState& state) {
  ReadStrings(file, "disabled", state.disabled);
  ReadStrings(file, "openPanels", state.openPanels);
  if (const auto found = file.find("reloadOnChange"); found != file.end() && found->is_boolean()) {
    state.reloadOnChange = found->get<bool>();
  }
  if (const auto found = file.find("pins"); found != file.end() && found->is_object()) {
    for (const auto& [id, versions] : found->items()) {
      // Indexing creates the plugin's entry, so an object without any string values still leaves
      // an empty set of pins.
      if (versions.is_object()) ReadStringMap(versions, state.pins[id]);
    }
  }
  if (const auto found = file.find("installed"); found != file.end() && found->is_object()) {
    ReadStringMap(*found, state.installed);
  }
  if (const auto found = file.find("catalog"); found != file.end() && found->is_string()) {
    state.catalogUrl = found->get<std::string>();
  }
  if (const auto found = file.find("granted"); found != file.end() && found->is_object()) {
    for (const auto& [id, grant] : found->items()) {
      // The manifest's own reader, so a grant holds only what a manifest could declare.
      auto permissions = ParsePermissions(json{{"permissions", grant}});
      // A grant the reader rejects is left out, and the grants of other plugins are still read.
      if (permissions) state.granted.emplace(id, std::move(*permissions));
    }
  }
}

ExtensionsState Read(const fs::path& path, std::vector<std::string>& notices) {
  ExtensionsState state;
  if (path.empty()) return state;
  // Regular files only, opened without waiting; a file of exactly the limit still reads.
  const auto bytes = platform::ReadRegularFile(path, kWholeFileLimit + 1);
  // A file that can't be read, such as one that doesn't exist yet, gives the defaults without a
  // notice.
  if (!bytes) return state;
  const json file = base::ParseJson(std::span<const std::uint8_t>(*bytes));
  // Valid JSON that isn't an object, such as an array, counts as damaged too.
  if (file.is_discarded() || !file.is_object()) {
    // A link or a directory is neither moved nor reported. Otherwise KeepDamagedFile renames the
    // file and returns the sentence that completes the notice, so the move happens while the
    // message is built.
    if (IsOwnFile(path)) notices.push_back(kDamagedNotice + KeepDamagedFile(path));
    return state;
  }
  ReadMembers(file, state);
  return state;
}

// Writes only what is granted, in the shape of a manifest's "permissions", because ReadMembers
// passes it back through ParsePermissions. A missing key means not granted.
json PermissionsObject(const PluginPermissions& permissions) {
  json object = json::object();
  if (permissions.filesDialog) object["files.dialog"] = true;
  if (permissions.pluginData) object["files.pluginData"] = true;
  if (!permissions.network.empty()) object["network"] = permissions.network;
  return object;
}

// Sets and maps are written in sorted order, so an unchanged state gives the same text each time.
json StateObject(const ExtensionsState& state) {
  json granted = json::object();
  for (const auto& [id, permissions] : state.granted) granted[id] = PermissionsObject(permissions);
  json pins = json::object();
  for (const auto& [id, versions] : state.pins) pins[id] = json(versions);
  json file = json::object();
  file["catalog"] = state.catalogUrl;
  file["disabled"] = json(state.disabled);
  file["granted"] = std::move(granted);
  file["installed"] = state.installed.empty() ? json::object() : json(state.installed);
  file["openPanels"] = json(state.openPanels);
  file["pins"] = std::move(pins);
  file["reloadOnChange"] = state.reloadOnChange;
  return file;
}

}  // namespace

ExtensionsState ReadExtensionsState(const fs::path& path, std::vector<std::string>& notices) {
  try {
    return Read(path, notices);
  } catch (const std::exception&) {
    // Drops whatever was read before the exception, so callers get either a complete reading or
    // the defaults. Notices already added remain.
    return {};
  }
}

std::expected<void, std::string> WriteExtensionsState(const fs::path& path, const ExtensionsState& state) {
  // An empty path means there is no file to keep: writing succeeds and does nothing, just as
  // reading gives the defaults.
  if (path.empty()) return {};
  json file;
  try {
    file = StateObject(state);
  } catch (const std::exception&) {
    // An exception while building the object is reported in the same words as a failed write of
    // the temporary file.
    return std::unexpected("Could not write " + application::ToValidUtf8(path.native()) + ".tmp");
  }
  return WriteFileReplacing(path, file);
}

}  // namespace scripting
