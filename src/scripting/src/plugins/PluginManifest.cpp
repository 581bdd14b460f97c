// Parsing and checking "plugin.json", and weighing its API version and required features.
#include "scripting/PluginManifest.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/JsonText.h"
#include "scripting/PluginPath.h"

namespace scripting {
namespace {

// The id, reserved-name and host patterns are matched by hand, each scanner equivalent to the
// full match of its pattern: a backtracking regular expression recurses once per character
// and overflows the stack on the long texts a manifest may hold.

bool IsLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// "[a-z0-9]([a-z0-9._-]*[a-z0-9])?"
bool MatchesIdPattern(std::string_view id) {
  // A one-character id is both front and back, so "a" passes.
  if (id.empty() || !IsLowerAlnum(id.front()) || !IsLowerAlnum(id.back())) return false;
  return std::ranges::all_of(id, [](char c) { return IsLowerAlnum(c) || c == '.' || c == '_' || c == '-'; });
}

/// "(con|prn|aux|nul|com[0-9]|lpt[0-9])([.].*)?" over an id that matches the id pattern, which
/// holds no line terminator for "." to refuse.
bool MatchesReservedPattern(std::string_view id) {
  // Only the text before the first dot counts: "con.tools" is reserved, "console" is not. Without
  // a dot the whole id is compared.
  const std::string_view device = id.substr(0, id.find('.'));
  if (device == "con" || device == "prn" || device == "aux" || device == "nul") return true;
  // The exact length keeps "com10" and "com" allowed while "com1" is refused.
  return device.size() == 4 && (device.starts_with("com") || device.starts_with("lpt")) && IsDigit(device[3]);
}

/// "[a-z0-9]([a-z0-9-]*[a-z0-9])?"
bool IsHostLabel(std::string_view label) {
  if (label.empty() || !IsLowerAlnum(label.front()) || !IsLowerAlnum(label.back())) return false;
  return std::ranges::all_of(label, [](char c) { return IsLowerAlnum(c) || c == '-'; });
}

/// "(\*\.)?" then labels joined by "." then "(:[0-9]{1,5})?"
bool MatchesHostPattern(std::string_view host) {
  // A star is accepted only as this leading "*."; anywhere else it reaches IsHostLabel and fails.
  if (host.starts_with("*.")) host.remove_prefix(2);
  // Cutting at the first colon puts any second one into the port text, where the digit test
  // refuses it.
  if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::ranges::all_of(port, IsDigit)) return false;
    host = host.substr(0, colon);
  }
  for (;;) {
    const std::size_t dot = host.find('.');
    // An empty label fails, which rules out an empty host, a leading or trailing dot and two dots
    // in a row.
    if (!IsHostLabel(host.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    host.remove_prefix(dot + 1);
  }
}

constexpr std::string_view kNotAnObject = "plugin.json is not a JSON object";
constexpr std::string_view kBadId =
    "\"id\" in plugin.json must be lowercase letters, digits, dots, dashes or underscores, starting and ending with "
    "a letter or digit";
constexpr std::string_view kEmptyName = "\"name\" in plugin.json must not be empty";
constexpr std::string_view kBadApiVersion = "plugin.json needs an integer \"apiVersion\"";
constexpr std::string_view kBadEntry = "\"entry\" in plugin.json must be a .js or .mjs file inside the plugin folder";
constexpr std::string_view kBadRequires = "\"requires\" in plugin.json must be a list of feature names";
constexpr std::string_view kBadPermissions = "\"permissions\" in plugin.json must be an object";
constexpr std::string_view kBadNetwork =
    "\"network\" in plugin.json's permissions must list the hosts the plugin connects to";
constexpr std::string_view kBadHost =
    "Each network host in plugin.json's permissions must be a lowercase host name, such as \"api.example.com\" or "
    "\"*.example.com\"";

std::unexpected<std::string> Failure(std::string_view message) { return std::unexpected(std::string(message)); }

/// A JSON integer within the signed 32-bit range. A wider one is refused rather than cut to
/// 32 bits, where 4294967297 would pass for version 1.
std::optional<std::int32_t> ReadApiVersion(const nlohmann::json& value) {
  constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
  // Must come before the signed test, because the library's is_number_integer is true for unsigned
  // values too. Read as signed, 18446744073709551615 would turn into -1 and pass the range check.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(kHighest)) return std::nullopt;
    return static_cast<std::int32_t>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < kLowest || number > kHighest) return std::nullopt;
    return static_cast<std::int32_t>(number);
  }
  // Reached by everything that isn't an integer, including 1.0, which the library holds as a
  // floating-point number.
  return std::nullopt;
}

// Shared by the two refusals in CheckCompatibility that a newer build may cure: a higher API
// version and an unknown feature.
std::string NewerBuildSentence() {
  return fmt::format("This plugin needs a newer Plenora. Update from Help > Check for Updates or {}, then try again.",
                     kDownloadPageAddress);
}

std::string JoinNames(std::span<const std::string_view> names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += names[i];
  }
  return joined;
}

}  // namespace

bool IsKnownFeature(std::string_view name) {
  return std::ranges::find(PluginFeatureNames, name) != PluginFeatureNames.end();
}

// Keeps the order of PluginFeatureNames and leaves out only "network" when the flag is false.
std::vector<std::string_view> OfferedFeatureNames(bool network) {
  std::vector<std::string_view> offered;
  for (std::string_view feature : PluginFeatureNames) {
    if (network || feature != "network") offered.push_back(feature);
  }
  return offered;
}

// An absent optional member gives an empty string, so the result can't tell it from one written as
// "". A member that is present but not a string, null included, is an error even when optional.
std::expected<std::string, std::string> ReadManifestString(const nlohmann::json& manifest, std::string_view member,
                                                           bool required) {
  const auto found = manifest.find(member);
  if (found == manifest.end()) {
    if (required) return std::unexpected(fmt::format("plugin.json needs a \"{}\"", member));
    return std::string();
  }
  if (!found->is_string()) return std::unexpected(fmt::format("\"{}\" in plugin.json must be a string", member));
  return found->get<std::string>();
}

bool IsEntryInsideFolder(std::string_view entry) {
  if (entry.empty()) return false;
  // The checks run on the normal form, so "lib/../main.js" counts as "main.js" and is accepted,
  // while "lib/../../main.js" still starts with ".." and is refused.
  const PluginPath normal = NormalPluginPath(entry);
  if (PluginPathText(normal).empty() || !IsPathInside(normal)) return false;
  const std::string_view extension = PluginPathExtension(normal);
  // The comparison is case-sensitive. "main.js/" fails because its last element is empty, and
  // ".js" because a name that only starts with a dot has no extension.
  return extension == ".js" || extension == ".mjs";
}

// Without a "permissions" member the defaults are returned. An unknown name is an error rather
// than being skipped, so a misspelt permission is reported to the author.
std::expected<PluginPermissions, std::string> ParsePermissions(const nlohmann::json& manifest) {
  PluginPermissions permissions;
  const auto found = manifest.find("permissions");
  if (found == manifest.end()) return permissions;
  if (!found->is_object()) return Failure(kBadPermissions);
  // The library keeps an object's members in ascending byte order of their names, so when
  // several are wrong, the first name in that order is the one reported.
  for (const auto& [name, value] : found->items()) {
    if (name == "network") {
      // An empty list is refused too: a plugin that needs no network leaves the member out.
      if (!value.is_array() || value.empty()) return Failure(kBadNetwork);
      for (const nlohmann::json& host : value) {
        if (!host.is_string()) return Failure(kBadHost);
        const auto& text = host.get_ref<const std::string&>();
        if (!MatchesHostPattern(text)) return Failure(kBadHost);
        // Repeated hosts are kept once, in the order of their first appearance.
        if (std::ranges::find(permissions.network, text) == permissions.network.end()) {
          permissions.network.push_back(text);
        }
      }
    } else if (name == "files.pluginData" || name == "files.dialog") {
      if (!value.is_boolean()) {
        return std::unexpected(fmt::format("\"{}\" in plugin.json's permissions must be true or false", name));
      }
      (name == "files.dialog" ? permissions.filesDialog : permissions.pluginData) = value.get<bool>();
    } else {
      return std::unexpected(
          fmt::format("plugin.json asks for the unknown permission \"{}\"; plugins can ask for \"files.dialog\", "
                      "\"files.pluginData\" and \"network\"",
                      name));
    }
  }
  return permissions;
}

// Checks run in a fixed order and the first failure is returned, so a manifest with several faults
// reports one at a time. Whether this build can run the plugin isn't decided here;
// CheckCompatibility does that on the result.
std::expected<PluginManifest, std::string> ParseManifest(std::string_view text) {
  const nlohmann::json json = base::ParseJson(text);
  if (json.is_discarded() || !json.is_object()) return Failure(kNotAnObject);

  PluginManifest manifest;
  // Ties a JSON name to the manifest field it fills, so one loop reads all the plain string
  // members. Required means only that the member must be present; emptiness of the id and name is
  // caught after the loop.
  struct StringMember {
    std::string_view name;
    bool required;
    std::string PluginManifest::*field;
  };
  static constexpr StringMember kStrings[] = {
      {"id", true, &PluginManifest::id},           {"name", true, &PluginManifest::name},
      {"version", true, &PluginManifest::version}, {"description", false, &PluginManifest::description},
      {"author", false, &PluginManifest::author},  {"license", false, &PluginManifest::license},
  };
  for (const StringMember& member : kStrings) {
    auto value = ReadManifestString(json, member.name, member.required);
    if (!value) return std::unexpected(std::move(value.error()));
    manifest.*member.field = std::move(*value);
  }

  if (!MatchesIdPattern(manifest.id)) return Failure(kBadId);
  // Has to follow the pattern check, which guarantees lower case: the reserved names are compared
  // in lower case only.
  if (MatchesReservedPattern(manifest.id)) {
    return std::unexpected(fmt::format("\"id\" in plugin.json can't be \"{}\", which Windows reserves", manifest.id));
  }
  if (manifest.name.empty()) return Failure(kEmptyName);

  const auto apiVersion = json.find("apiVersion");
  if (apiVersion == json.end()) return Failure(kBadApiVersion);
  const std::optional<std::int32_t> version = ReadApiVersion(*apiVersion);
  if (!version) return Failure(kBadApiVersion);
  manifest.apiVersion = *version;

  // Presence is tested first because ReadManifestString returns an empty string for an absent
  // member, which IsEntryInsideFolder would refuse. An absent entry leaves the field at its
  // default, while "entry": "" is an error.
  if (json.contains("entry")) {
    auto entry = ReadManifestString(json, "entry", false);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (!IsEntryInsideFolder(*entry)) return Failure(kBadEntry);
    // The text is stored as written, not in the normal form that was checked.
    manifest.entry = std::move(*entry);
  }

  auto permissions = ParsePermissions(json);
  if (!permissions) return std::unexpected(std::move(permissions.error()));
  manifest.permissions = std::move(*permissions);

  // Any string is accepted as a feature name, even an unknown one, so that CheckCompatibility can
  // name it in its message.
  if (const auto features = json.find("requires"); features != json.end()) {
    if (!features->is_array() ||
        !std::ranges::all_of(*features, [](const nlohmann::json& e) { return e.is_string(); })) {
      return Failure(kBadRequires);
    }
    for (const nlohmann::json& feature : *features) manifest.requiredFeatures.push_back(feature.get<std::string>());
  }
  return manifest;
}

// Nothing returned means the plugin can run; otherwise the text is the reason to show. The API
// version is weighed before the features, so a plugin for another version gets no feature message.
std::optional<std::string> CheckCompatibility(const PluginManifest& manifest,
                                              std::span<const std::string_view> offered) {
  if (manifest.apiVersion > kPluginApiVersion) {
    return fmt::format("{} (It uses plugin API version {}; this Plenora has {}.)", NewerBuildSentence(),
                       manifest.apiVersion, kPluginApiVersion);
  }
  if (manifest.apiVersion != kPluginApiVersion) {
    return fmt::format(
        "This plugin was made for plugin API version {}, which this Plenora no longer runs. Ask its author for an "
        "update.",
        manifest.apiVersion);
  }
  // Both lists hold views into the manifest's own strings, which is why the loop below takes each
  // feature by reference; a copy would leave them dangling.
  std::vector<std::string_view> notOffered;
  std::vector<std::string_view> unknown;
  for (const std::string& feature : manifest.requiredFeatures) {
    // A feature missing from the offer is sorted by whether this build knows its name: "network"
    // may be known yet not offered, whereas an unlisted name is unknown.
    if (std::ranges::find(offered, std::string_view(feature)) != offered.end()) continue;
    (IsKnownFeature(feature) ? notOffered : unknown).push_back(feature);
  }
  // Unknown features are reported first, and alone: if both lists have names, those in the other
  // list are not mentioned.
  if (!unknown.empty())
    return fmt::format("{} (Missing plugin features: {}.)", NewerBuildSentence(), JoinNames(unknown));
  if (!notOffered.empty())
    return fmt::format("This plugin needs {}, which Plenora can't offer here.", JoinNames(notOffered));
  return std::nullopt;
}

}  // namespace scripting
