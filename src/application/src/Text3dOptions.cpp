// 3D text settings as JSON plugin data (read without exceptions, written compactly) and the
// recognition of 3D text definitions by their settings or, for older ones, their name.
#include "application/Text3dOptions.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/JsonText.h"

namespace application {
namespace {

// Turns 3D text settings into a JSON object kept as plugin data on a component definition, and
// reads them back. Reading accepts a record only when the version, each member's type and the
// number ranges all pass, so callers get complete options or none. Writing checks nothing; a
// height that is not finite is dumped as null, which the reader refuses by its type.
constexpr int kSettingsVersion = 1;

std::optional<Text3dOptions> ParseSettings(const std::string& stored) {
  const nlohmann::json json = base::ParseJson(stored);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  // Gives null for an absent key, so each check below refuses a missing member and a wrongly typed
  // one alike. The pointers lead into `json` and are good only while it lives unchanged.
  const auto member = [&](const char* key) -> const nlohmann::json* {
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
  };
  const nlohmann::json* version = member("version");
  // Compared as a double, so a stored 1 and 1.0 both match.
  if (version == nullptr || !version->is_number() || version->get<double>() != kSettingsVersion) {
    return std::nullopt;
  }
  const nlohmann::json* text = member("text");
  if (text == nullptr || !text->is_string()) return std::nullopt;
  const nlohmann::json* height = member("height");
  if (height == nullptr || !height->is_number()) return std::nullopt;
  const nlohmann::json* depth = member("depth");
  if (depth == nullptr || !depth->is_number()) return std::nullopt;
  const nlohmann::json* upright = member("upright");
  if (upright == nullptr || !upright->is_boolean()) return std::nullopt;
  const nlohmann::json* font = member("font");
  if (font == nullptr || !font->is_string()) return std::nullopt;

  // Filled by position: height and depth are both doubles, so reordering the struct's fields would
  // swap them without a compile error.
  Text3dOptions options{text->get<std::string>(), height->get<double>(), depth->get<double>(),
                        upright->get<bool>(), font->get<std::string>()};
  if (!AreValidText3dOptions(options)) return std::nullopt;
  return options;
}

bool HasText3dName(std::string_view name) {
  // "3D Text (2)" and "3D Text#1" match; "3D Texture" does not.
  return name == "3D Text" || name.starts_with("3D Text (") || name.starts_with("3D Text#");
}

}  // namespace

bool AreValidText3dOptions(const Text3dOptions& options) {
  return std::isfinite(options.height) && options.height > 0.0 && std::isfinite(options.depth) &&
         options.depth >= 0.0;
}

std::optional<Text3dOptions> ReadText3dSettings(const model::ComponentDefinition& definition) {
  if (!definition.IsValid()) return std::nullopt;
  const std::optional<std::string> stored = definition.PluginData(kText3dPluginId);
  if (!stored) return std::nullopt;
  return ParseSettings(*stored);
}

std::string WriteText3dSettings(const Text3dOptions& options) {
  nlohmann::json json = nlohmann::json::object();
  json["version"] = kSettingsVersion;
  json["text"] = options.text;
  json["height"] = options.height;
  json["depth"] = options.depth;
  json["upright"] = options.upright;
  json["font"] = options.font;
  // The replace handler keeps dump from throwing on invalid UTF-8.
  return json.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

bool IsText3dComponent(const model::ComponentDefinition& definition) {
  if (!definition.IsValid()) return false;
  // Stored data outranks the name: a definition called "3D Text" with damaged settings is refused
  // here.
  if (definition.PluginData(kText3dPluginId)) return ReadText3dSettings(definition).has_value();
  return HasText3dName(definition.Name());
}

}  // namespace application
