// The plugin's settings: getSetting and setSetting over the record's settings object, saved
// whole after every change.
#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "base/JsonText.h"
#include "scripting/ReplaceFiles.h"
#include "scripting/src/natives/PluginCalls.h"

namespace scripting {
namespace {

/// The most bytes the settings object may take as compact JSON.
constexpr std::uint64_t kSettingsBytes = 1048576;
/// Value texts longer than this are refused before they are parsed: even with every space
/// dropped they could not fit, and parsing them would build values many times their size.
constexpr std::uint64_t kSettingsTextBytes = 2 * kSettingsBytes;

/// No spaces or line breaks, UTF-8 unescaped; bytes that are not UTF-8 become U+FFFD.
std::string Compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ScriptException TooLarge() {
  return MakeRangeError(fmt::format("A plugin's settings can't exceed {} bytes of JSON", kSettingsBytes));
}

PluginSettings& SettingsOf(const PluginNativeContext& plugin) {
  if (plugin.settings == nullptr) throw MakeReferenceError("The plugin's settings are no longer available");
  return *plugin.settings;
}

}  // namespace

namespace natives {

JSValue GetSetting(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "read settings");
  const std::string key = call.ArgString(0);
  const nlohmann::json& value = SettingsOf(plugin).value;
  const auto found = value.find(key);
  if (found == value.end()) return JS_NULL;
  return call.MakeString(Compact(*found));
}

JSValue SetSetting(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "change settings");
  const std::string key = call.ArgString(0);
  const std::string text = call.ArgString(1);
  PluginSettings& settings = SettingsOf(plugin);
  if (text.size() > kSettingsTextBytes) throw TooLarge();
  nlohmann::json changed = settings.value;
  if (text.empty()) {
    changed.erase(key);
  } else {
    nlohmann::json parsed = base::ParseJson(text);
    if (parsed.is_discarded()) throw MakeTypeError("Settings must be JSON values");
    changed[key] = std::move(parsed);
  }
  if (Compact(changed).size() > kSettingsBytes) throw TooLarge();
  if (auto saved = WriteFileReplacing(settings.path, changed); !saved) {
    throw ScriptException{4, "Could not save the plugin's settings: " + saved.error()};
  }
  settings.value = std::move(changed);
  return JS_UNDEFINED;
}

}  // namespace natives
}  // namespace scripting
