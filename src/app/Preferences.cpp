/*
 * Reads and writes the preferences as one JSON object, shared with members this code does not
 * manage. Reading is lenient: each member is checked by itself, so a bad one is left unset without
 * costing the others. Saving merges the managed members into the text now on disk. Text that is
 * not an object cannot be merged, so it is put aside first, either by a move at start-up or by a
 * copy during a save.
 */
#include "app/Preferences.h"

#include <array>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/JsonText.h"
#include "document/TextFiles.h"

namespace {

using Json = nlohmann::json;

// The position is the stored unit number, so reordering the names would change the meaning of
// records in memory; 4 is meters.
constexpr std::array<std::string_view, 6> kLengthUnitNames = {
    "inches", "feet", "millimeters", "centimeters", "meters", "yards"};
// Positions are cast straight to drawing::Backdrop and must follow its order.
constexpr std::array<std::string_view, 3> kBackdropNames = {"studio", "sky", "plain"};
// Same order as InterfaceTheme, since the index is cast to it.
constexpr std::array<std::string_view, 3> kThemeNames = {"dark", "light", "system"};

/// The index of `name` in `names`, matched byte for byte.
template <std::size_t N>
std::optional<std::uint32_t> IndexOf(const std::array<std::string_view, N>& names,
                                     const Json& value) {
  // get_ref throws on a value of another type, so the type is tested first.
  if (!value.is_string()) return std::nullopt;
  const std::string& name = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

/// `text` parsed strictly under the nesting limit; anything but an object is empty.
Json ParseJsonObject(std::string_view text) {
  Json root = base::ParseJson(text);
  return root.is_object() ? root : Json::object();
}

/// Text with something in it that is not one JSON object.
bool IsDamaged(std::string_view text) {
  // Blank text holds nothing worth keeping, so it does not count as damaged.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return false;
  return !base::ParseJson(text).is_object();
}

// A known "length" is required, and without it the whole record is unset. Decimals and suffix are
// optional and keep their defaults when missing or of the wrong type.
std::optional<model::UnitSettings> ReadUnits(const Json& member) {
  if (!member.is_object()) return std::nullopt;
  const auto length = member.find("length");
  if (length == member.end()) return std::nullopt;
  const std::optional<std::uint32_t> unit = IndexOf(kLengthUnitNames, *length);
  if (!unit) return std::nullopt;
  model::UnitSettings units;
  units.length_unit = *unit;
  if (const auto decimals = member.find("decimals");
      decimals != member.end() && decimals->is_number_integer()) {
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each is
    // read by its own type.
    units.decimals = decimals->is_number_unsigned()
                         ? static_cast<std::uint32_t>(decimals->get<std::uint64_t>())
                         : static_cast<std::uint32_t>(decimals->get<std::int64_t>());
  }
  if (const auto suffix = member.find("suffix"); suffix != member.end() && suffix->is_boolean()) {
    units.show_suffix = suffix->get<bool>();
  }
  // Only the decimals are reset; the unit and the suffix choice survive.
  if (!units.IsValid()) units.decimals = 3;
  return units;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// "#RRGGBB" with digits of either case.
std::optional<drawing::StudioColor> ReadColor(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  // The exact length also keeps the indexes below, which go up to 6, inside the text.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::array<std::uint8_t, 3> channels{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int high = HexDigit(text[1 + 2 * i]);
    const int low = HexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "#1A2B3C" the first channel is 1 * 16 + 10 = 26, then 43 and 60.
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return drawing::StudioColor{channels[0], channels[1], channels[2]};
}

// Needs a known backdrop, as units need a length. A malformed colour is less serious: the default
// colour stays and the backdrop is still used.
std::optional<drawing::Environment> ReadEnvironment(const Json& member) {
  if (!member.is_object()) return std::nullopt;
  const auto backdrop = member.find("backdrop");
  if (backdrop == member.end()) return std::nullopt;
  const std::optional<std::uint32_t> index = IndexOf(kBackdropNames, *backdrop);
  if (!index) return std::nullopt;
  drawing::Environment environment;
  environment.backdrop = static_cast<drawing::Backdrop>(*index);
  if (const auto color = member.find("studioColor"); color != member.end()) {
    if (const auto read = ReadColor(*color)) environment.studio_color = *read;
  }
  return environment;
}

std::map<std::string, std::string> ReadShortcuts(const Json& member) {
  std::map<std::string, std::string> shortcuts;
  if (!member.is_object()) return shortcuts;
  for (const auto& [name, value] : member.items()) {
    // An entry without a name or a text is dropped by itself; the remaining shortcuts are still
    // read.
    if (name.empty() || !value.is_string() || value.get_ref<const std::string&>().empty()) {
      continue;
    }
    shortcuts.emplace(name, value.get<std::string>());
  }
  return shortcuts;
}

}  // namespace

Preferences ParsePreferences(std::string_view text) {
  const Json root = ParseJsonObject(text);
  Preferences preferences;
  if (const auto it = root.find("newModelUnits"); it != root.end()) {
    // Stays unset when ReadUnits rejects the member.
    preferences.new_model_units = ReadUnits(*it);
  }
  if (const auto it = root.find("environment"); it != root.end()) {
    preferences.environment = ReadEnvironment(*it);
  }
  if (const auto it = root.find("feedbackEmail"); it != root.end() && it->is_string()) {
    preferences.feedback_email = it->get<std::string>();
  }
  if (const auto it = root.find("recoveryFiles"); it != root.end() && it->is_boolean()) {
    preferences.recovery_files = it->get<bool>();
  }
  if (const auto it = root.find("theme"); it != root.end()) {
    if (const auto index = IndexOf(kThemeNames, *it)) {
      preferences.theme = static_cast<InterfaceTheme>(*index);
    }
  }
  if (const auto it = root.find("shortcuts"); it != root.end()) {
    preferences.shortcuts = ReadShortcuts(*it);
  }
  return preferences;
}

std::string FormatPreferences(const Preferences& preferences, std::string_view currentText) {
  Json root = ParseJsonObject(currentText);
  // Must name every member written below. Erasing them first is what makes an unset preference
  // disappear from the file instead of keeping its old value.
  for (const char* member :
       {"newModelUnits", "environment", "feedbackEmail", "shortcuts", "recoveryFiles", "theme"}) {
    root.erase(member);
  }
  if (const auto& units = preferences.new_model_units) {
    // A unit number outside the table is written as meters, which keeps the lookup in range.
    const std::uint32_t unit = units->length_unit < kLengthUnitNames.size() ? units->length_unit : 4;
    root["newModelUnits"] = {{"length", kLengthUnitNames[unit]},
                             {"decimals", units->decimals},
                             {"suffix", units->show_suffix}};
  }
  if (const auto& environment = preferences.environment) {
    const auto backdrop = static_cast<std::uint32_t>(environment->backdrop);
    const drawing::StudioColor& c = environment->studio_color;
    // Replaces the member as a whole, so unknown names inside the old "environment" are not kept,
    // unlike those at the top level.
    root["environment"] = {
        {"backdrop", kBackdropNames[backdrop < kBackdropNames.size() ? backdrop : 1]},
        {"studioColor", fmt::format("#{:02X}{:02X}{:02X}", c.red, c.green, c.blue)}};
  }
  if (preferences.feedback_email) root["feedbackEmail"] = *preferences.feedback_email;
  if (!preferences.shortcuts.empty()) root["shortcuts"] = preferences.shortcuts;
  if (preferences.recovery_files) root["recoveryFiles"] = *preferences.recovery_files;
  if (preferences.theme) {
    const auto theme = static_cast<std::uint32_t>(*preferences.theme);
    // A value beyond the table is left out, so the next load finds the theme unset.
    if (theme < kThemeNames.size()) root["theme"] = kThemeNames[theme];
  }
  // Text from the interface may hold bytes that are not UTF-8: write U+FFFD, never throw.
  return root.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace) + "\n";
}

Preferences LoadPreferences(const std::filesystem::path& path) {
  return ParsePreferences(document::ReadTextFile(path));
}

std::filesystem::path DamagedPreferencesPath(const std::filesystem::path& path) {
  std::filesystem::path damaged = path;
  // Appends to the full name; replace_extension would lose ".json".
  damaged += ".damaged";
  return damaged;
}

bool MoveDamagedPreferencesAside(const std::filesystem::path& path) {
  if (!IsDamaged(document::ReadTextFile(path))) return false;
  const std::filesystem::path aside = DamagedPreferencesPath(path);
  std::error_code error;
  // Renaming keeps the text byte for byte and leaves no file at `path`, so the load that follows
  // starts from defaults.
  std::filesystem::rename(path, aside, error);
  if (error) {
    spdlog::error("Could not keep the damaged preferences aside, so they stay as they are: {}", error.message());
    return false;
  }
  spdlog::warn("The preferences file was not one JSON object; its text is kept in {}", aside.string());
  return true;
}

std::expected<void, std::string> SavePreferences(const std::filesystem::path& path,
                                                 const Preferences& preferences) {
  // Read once, so the damage check, the copy kept aside and the merge all work on the same text.
  const std::string current = document::ReadTextFile(path);
  // Text that is not one object would be lost to the rewrite: it is kept aside first, so
  // that the user can repair it.
  if (IsDamaged(current)) {
    if (auto kept = document::WriteTextFile(DamagedPreferencesPath(path), current); !kept) {
      spdlog::error("Could not keep the damaged preferences aside, so they stay as they are: {}",
                    kept.error());
      // Returning here is what protects the damaged text: the write below would replace its only
      // copy.
      return kept;
    }
    spdlog::warn("The preferences file was not one JSON object; its text is kept in {}",
                 DamagedPreferencesPath(path).string());
  }
  // Damaged text counts as an empty object here, so the new file then holds only the managed
  // members that are set.
  const std::string text = FormatPreferences(preferences, current);
  auto written = document::WriteTextFile(path, text);
  if (!written) spdlog::error("Could not save the preferences: {}", written.error());
  return written;
}
