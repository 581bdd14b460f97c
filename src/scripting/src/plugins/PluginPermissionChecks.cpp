// The permission check of plugin-only natives, host matching, permission set operations and
// their descriptions.
#include "scripting/PluginPermissionChecks.h"

#include <fmt/format.h>

#include <algorithm>

#include "scripting/PluginRecord.h"
#include "scripting/ScriptException.h"

namespace scripting {
namespace {

// Works out which permissions a plugin holds and refuses native calls that lack one. ApplyGrants
// combines what the manifest declares with what was granted and stores the result in the record's
// status, while RequirePermission turns a missing permission into an exception. The set operations
// compare network entries as exact text, and only AllowsHost gives the "*." form its wildcard
// meaning.
bool Contains(const std::vector<std::string>& entries, const std::string& entry) {
  return std::ranges::find(entries, entry) != entries.end();
}

// Any name other than the two file permissions falls through to the network test, so a new
// permission name needs a line of its own here.
bool Declares(const PluginPermissions& declared, std::string_view permission) {
  if (permission == "files.pluginData") return declared.pluginData;
  if (permission == "files.dialog") return declared.filesDialog;
  return !declared.network.empty();
}

bool EntryAdmits(std::string_view entry, std::string_view host) {
  if (entry.size() >= 2 && entry.starts_with("*.")) {
    const std::string_view domain = entry.substr(1);  // ".example.com"
    // The suffix keeps its dot. With "*.example.com", "api.example.com" is admitted, but
    // "example.com" is too short and "badexample.com" lacks the dot.
    return host.size() > domain.size() && host.ends_with(domain);
  }
  return host == entry;
}

}  // namespace

void RequirePermission(const PluginNativeContext& context, bool granted, std::string_view permission) {
  if (granted) return;
  const PluginRecord* record = context.record;
  // The message depends on who can act: a declared permission only has to be granted, while an
  // undeclared one, or a call without a record, points to plugin.json.
  if (record != nullptr && Declares(record->status.manifest.permissions, permission)) {
    throw MakePermissionError(
        fmt::format("{} needs the \"{}\" permission, which you can grant in Extensions > Manage Extensions",
                    record->status.manifest.name, permission));
  }
  throw MakePermissionError(
      fmt::format("This plugin needs the \"{}\" permission; add it to \"permissions\" in its plugin.json", permission));
}

bool AllowsHost(const PluginPermissions& set, std::string_view host) {
  std::string lower(host);
  for (char& c : lower) {
    // Only the host is folded, and only its ASCII letters, so entries must already be in lower
    // case to match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::ranges::any_of(set.network, [&lower](const std::string& entry) { return EntryAdmits(entry, lower); });
}

bool CoversPermissions(const PluginPermissions& held, const PluginPermissions& wanted) {
  if (wanted.filesDialog && !held.filesDialog) return false;
  if (wanted.pluginData && !held.pluginData) return false;
  // Wildcards aren't expanded: holding "*.example.com" doesn't cover a wanted "api.example.com".
  // An empty wanted set is covered by any held set.
  return std::ranges::all_of(wanted.network,
                             [&held](const std::string& entry) { return Contains(held.network, entry); });
}

PluginPermissions IntersectPermissions(const PluginPermissions& declared, const PluginPermissions& grant) {
  PluginPermissions both;
  both.filesDialog = declared.filesDialog && grant.filesDialog;
  both.pluginData = declared.pluginData && grant.pluginData;
  for (const std::string& entry : declared.network) {
    if (Contains(grant.network, entry)) both.network.push_back(entry);
  }
  return both;
}

// Gives one set per single permission, so both flags and two hosts make four sets, and an empty
// set makes none.
std::vector<PluginPermissions> SplitPermissions(const PluginPermissions& set) {
  std::vector<PluginPermissions> singles;
  if (set.filesDialog) singles.emplace_back().filesDialog = true;
  if (set.pluginData) singles.emplace_back().pluginData = true;
  for (const std::string& entry : set.network) singles.emplace_back().network.push_back(entry);
  return singles;
}

void ApplyGrants(PluginRecord& record, const std::map<std::string, PluginPermissions>& granted) {
  PluginStatus& status = record.status;
  const PluginPermissions& declared = status.manifest.permissions;
  // Built-in plugins get all they declare, without a look at the grants.
  if (status.builtIn) {
    status.permissions = declared;
    return;
  }
  const auto grant = granted.find(status.manifest.id);
  // Intersecting drops a granted permission that the manifest doesn't declare.
  status.permissions = grant == granted.end() ? PluginPermissions{} : IntersectPermissions(declared, grant->second);
}

std::vector<std::string> DescribePermissions(const PluginPermissions& set) {
  std::vector<std::string> sentences;
  if (set.filesDialog) sentences.emplace_back("Show file dialogs, and read or write the files you choose");
  if (set.pluginData) sentences.emplace_back("Keep files in a data folder of its own");
  if (!set.network.empty()) {
    std::string hosts = "Connect to ";
    for (std::size_t i = 0; i < set.network.size(); ++i) {
      if (i > 0) hosts += ", ";
      hosts += set.network[i];
    }
    sentences.push_back(std::move(hosts));
  }
  return sentences;
}

}  // namespace scripting
