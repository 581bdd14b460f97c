// A plugin's "plugin.json": the parsed manifest, its permissions, the plugin features this build
// knows, the parser that turns the file's text into a manifest or a message for the user, and
// the check whether this build can run it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scripting {

/// @name Records
/// @{

/// What a plugin may touch outside its own folder: declared in its manifest, granted by the user.
struct PluginPermissions {
  bool filesDialog = false;          ///< "files.dialog": may ask the user to choose files
  bool pluginData = false;           ///< "files.pluginData": may keep files in its data folder
  std::vector<std::string> network;  ///< "network": host patterns in declared order, no repeats

  bool operator==(const PluginPermissions&) const = default;
};

struct PluginManifest {
  std::string id;       ///< lower-case letters, digits, ".", "-", "_"; not a name Windows reserves
  std::string name;     ///< shown to the user; never empty
  std::string version;  ///< free text
  std::string description;
  std::string author;
  std::string license;
  std::int32_t apiVersion = 0;
  std::string entry = "index.js";  ///< a .js or .mjs file inside the plugin folder
  PluginPermissions permissions;
  std::vector<std::string> requiredFeatures;  ///< "requires": feature names in manifest order, repeats kept

  bool operator==(const PluginManifest&) const = default;
};

/// @}
/// @name What this build offers
/// @{

/// The plugin API version this build runs, and no other.
inline constexpr std::int32_t kPluginApiVersion = 1;

/// The product's download page, named when a plugin needs a newer build.
inline constexpr std::string_view kDownloadPageAddress = "https://plenora.org/download";

/// The features of plugin API version 1 this build knows, in this order.
inline constexpr std::array<std::string_view, 22> PluginFeatureNames = {
    "viewport",       "images",        "files",         "fileFormats",       "network",         "faceEdgeData",
    "mergeVertices",  "edgeMaterials", "toolSelection", "propertiesWhen",    "previewBoxes",    "materialLookup",
    "formValidation", "listWidget",    "locale",        "numberFormat",      "tableActivation", "skpAttributes",
    "scenes",         "layers",        "sceneOrder",    "texturePositioning"};

/// Whether `name` is one of PluginFeatureNames, byte for byte.
[[nodiscard]] bool IsKnownFeature(std::string_view name);

/// The features the host offers its plugins, in the order of PluginFeatureNames: all of them
/// when it can send network requests, else all but "network".
[[nodiscard]] std::vector<std::string_view> OfferedFeatureNames(bool network);

/// @}
/// @name Reading a manifest
/// Every failure is a full sentence for the user, naming the first fault met; nothing throws.
/// @{

/// The manifest in `text` (UTF-8 JSON, comments refused), checked member by member. Text that
/// is not one JSON object, nests arrays and objects deeper than the JSON readers allow or holds
/// invalid UTF-8 gives "plugin.json is not a JSON object"; an "apiVersion" beyond the signed
/// 32-bit range is refused as not an integer. Reads no file.
[[nodiscard]] std::expected<PluginManifest, std::string> ParseManifest(std::string_view text);

/// The string member `member` of the JSON object `manifest`: absent gives "" unless `required`
/// ("plugin.json needs a \"{}\""); present and not a string, null included, is refused.
[[nodiscard]] std::expected<std::string, std::string> ReadManifestString(const nlohmann::json& manifest,
                                                                         std::string_view member, bool required);

/// The "permissions" member of the JSON object `manifest`: nothing declared when absent. Also
/// reads stored grants, wrapped as the "permissions" member of an otherwise empty object.
[[nodiscard]] std::expected<PluginPermissions, std::string> ParsePermissions(const nlohmann::json& manifest);

/// Whether `entry` (UTF-8) names a ".js" or ".mjs" file (letter case counts) that stays inside
/// the plugin folder once lexically normal (scripting/PluginPath.h). Reads no disk.
[[nodiscard]] bool IsEntryInsideFolder(std::string_view entry);

/// @}
/// @name Whether this build can run a plugin
/// @{

/// The message that says why this build cannot run `manifest` when `offered` lacks a feature it
/// requires or it was written for another plugin API version; nothing when it can run.
[[nodiscard]] std::optional<std::string> CheckCompatibility(const PluginManifest& manifest,
                                                            std::span<const std::string_view> offered);

/// @}

}  // namespace scripting
