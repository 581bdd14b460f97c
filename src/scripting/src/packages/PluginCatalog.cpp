// Reading a catalog document and the verdict it gives on one plugin version's files.
#include "scripting/PluginCatalog.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/JsonText.h"

namespace scripting {
namespace {

// Turns a catalog's JSON text into a flat list of entries, one per plugin version, and looks a
// version up in that list. ParseCatalog stops at the first fault and returns its message, so a
// caller gets either the whole list or none of it. Digests are lower-cased while parsing because
// FindCatalogVerdict compares them exactly. A status is set for the whole plugin and may be
// replaced by a single version.
std::unexpected<std::string> Failure(std::string message) { return std::unexpected(std::move(message)); }

// ASCII letters lower-cased; then exactly 64 of 0-9 and a-f, or nothing.
std::optional<std::string> LowerHexDigest(const std::string& text) {
  if (text.size() != 64) return std::nullopt;
  std::string lower = text;
  for (char& c : lower) {
    // Lowering comes before the check, so "AB" passes as "ab" while "G" becomes "g" and is
    // refused.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return lower;
}

// The pointer refers into the object itself and lasts only as long as that object; null means the
// key is absent, while a key holding a JSON null still gives a pointer.
const nlohmann::json* Member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::expected<CatalogStatus, std::string> ParseCatalogStatus(const nlohmann::json& value, std::string_view id) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == "reviewed") return CatalogStatus::Reviewed;
    if (text == "community") return CatalogStatus::Community;
  }
  return Failure(fmt::format("{}: \"status\" must be \"reviewed\" or \"community\"", id));
}

std::expected<std::vector<CatalogEntry>, std::string> ParseCatalog(std::string_view text) {
  const nlohmann::json document = base::ParseJson(text);
  const nlohmann::json* plugins = document.is_object() ? Member(document, "plugins") : nullptr;
  if (plugins == nullptr || !plugins->is_array()) return Failure("The catalog has no \"plugins\" list");

  // Stands in for a missing plugin status, so that absence and a wrong value end in the same
  // message from ParseCatalogStatus.
  static const nlohmann::json kAbsent;  // null
  std::vector<CatalogEntry> entries;
  for (const nlohmann::json& plugin : *plugins) {
    const nlohmann::json* id = plugin.is_object() ? Member(plugin, "id") : nullptr;
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) {
      return Failure("A catalog plugin has no \"id\"");
    }
    const std::string& name = id->get_ref<const std::string&>();
    const nlohmann::json* statusValue = Member(plugin, "status");
    const auto status = ParseCatalogStatus(statusValue ? *statusValue : kAbsent, name);
    if (!status) return std::unexpected(status.error());
    const nlohmann::json* versions = Member(plugin, "versions");
    if (versions == nullptr || !versions->is_array()) {
      return Failure(fmt::format("{}: \"versions\" must be a list", name));
    }
    for (const nlohmann::json& version : *versions) {
      const nlohmann::json* versionText = version.is_object() ? Member(version, "version") : nullptr;
      const nlohmann::json* sha256 = version.is_object() ? Member(version, "sha256") : nullptr;
      if (versionText == nullptr || !versionText->is_string() || sha256 == nullptr || !sha256->is_string()) {
        return Failure(fmt::format("{}: each version needs a \"version\" and a \"sha256\"", name));
      }
      std::optional<std::string> digest = LowerHexDigest(sha256->get_ref<const std::string&>());
      if (!digest) return Failure(fmt::format("{}: \"sha256\" must be 64 hexadecimal digits", name));
      // The plugin's status is the default and a version's own one replaces it. A plugin marked
      // "reviewed" can thus list one version as "community", but the plugin-level status is
      // required even when each version has its own.
      CatalogStatus entryStatus = *status;
      if (const nlohmann::json* own = Member(version, "status")) {
        const auto parsed = ParseCatalogStatus(*own, name);
        if (!parsed) return std::unexpected(parsed.error());
        entryStatus = *parsed;
      }
      entries.push_back(
          CatalogEntry{name, versionText->get_ref<const std::string&>(), std::move(*digest), entryStatus});
    }
  }
  return entries;
}

// Expects the digest in lower case, as ParseCatalog stores it.
CatalogVerdict FindCatalogVerdict(std::span<const CatalogEntry> entries, std::string_view id, std::string_view version,
                                  std::string_view digest) {
  bool versionListed = false;
  for (const CatalogEntry& entry : entries) {
    if (entry.id != id || entry.version != version) continue;
    versionListed = true;
    // A digest mismatch doesn't end the search: the same id and version may be listed several
    // times with different digests, and the first one that matches decides the status.
    if (entry.sha256 == digest) {
      return entry.status == CatalogStatus::Reviewed ? CatalogVerdict::Reviewed : CatalogVerdict::Community;
    }
  }
  // OtherFiles means the version is known but none of its listed digests fit.
  return versionListed ? CatalogVerdict::OtherFiles : CatalogVerdict::NotListed;
}

}  // namespace scripting
