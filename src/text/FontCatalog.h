// The font catalog: built-in fonts, installed fonts found by a scan, font ids and their names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text {

/// One entry of a choice list: a font id and the name shown for it.
struct FontChoice {
  std::string id;
  std::string name;
  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

/// One installed face found by the scan.
struct FontEntry {
  std::string id;                  // "system/" + family + "/" + style
  std::string name;                // family + " " + style
  std::filesystem::path path;      // the font file
  std::uint32_t faceIndex = 0;     // position in a collection's offset list, else 0
  friend bool operator==(const FontEntry&, const FontEntry&) = default;
};

/// Id of the installed face with these names.
[[nodiscard]] std::string InstalledFontId(std::string_view family, std::string_view style);

/// @name Lists built once per process (thread-safe), never changed afterwards
/// @{
/// The built-in fonts: the default font (empty id), "source-serif-4", "source-code-pro".
[[nodiscard]] const std::vector<FontChoice>& BuiltInFonts();
/// The installed fonts: the scan of the font folders (platform::FontFolders), without faces
/// named like a built-in font. The first call scans.
[[nodiscard]] const std::vector<FontEntry>& ScanFontDirectories();
/// The built-in fonts, then every installed font.
[[nodiscard]] const std::vector<FontChoice>& FontChoices();
/// @}

/// Scans `folders` recursively (links to folders not followed, unreadable folders skipped) for
/// ".ttf", ".otf", ".ttc" and ".otc" files and lists their usable faces, sorted by name
/// without regard to ASCII case, the first entry of each id kept.
[[nodiscard]] std::vector<FontEntry> ReadFontList(const std::vector<std::filesystem::path>& folders);

/// Whether some choice has exactly this id (the empty id is the default font).
[[nodiscard]] bool IsKnownFont(std::string_view id);

/// The name to show for an id, installed or not ("system/Arial/Bold" gives "Arial Bold").
[[nodiscard]] std::string FontDisplayName(std::string_view id);

/// The searchable choice row that the picker draws with (the GUI passes its own): shows
/// `items` under `label`; when the user picks one, stores its index and returns true.
/// A selected index of -1 selects none.
using ChoiceRow = std::function<bool(std::string_view label, int& selected,
                                     std::span<const std::string_view> items)>;

/// The font row of a property panel over `id`. With `mixed`, nothing is selected; an id that
/// is not a choice shows as an extra, selected item "<name> (not installed)". Returns true and
/// stores the chosen id when the user picks a choice; the extra item changes nothing.
bool FontPicker(std::string_view label, std::string& id, bool mixed, const ChoiceRow& row);

}  // namespace text
