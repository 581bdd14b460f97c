// The font catalog: the scan of the font folders, the choice list, names and the picker.
#include "text/FontCatalog.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include "platform/FontFolders.h"
#include "text/FontReader.h"
#include "text/src/BuiltInFonts.h"

namespace text {
namespace {

namespace fs = std::filesystem;

// Ids of installed fonts have the form "system/family/style". InstalledFontId builds them and
// FontDisplayName takes them apart, so the two must change together.
constexpr std::string_view kSystemPrefix = "system/";

// Folds ASCII capitals before comparing, so "A.TTF" and "a.ttf" both pass. The test looks at the
// extension alone; whether the content really is a font is settled later by ProbeFontFaces.
bool IsFontFile(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".ttf" || extension == ".otf" || extension == ".ttc" || extension == ".otc";
}

// Appends to `out` rather than replacing it, so one vector gathers the files of several folders. A
// folder that is missing or can't be opened adds nothing and is not reported.
void CollectFontFiles(const fs::path& folder, std::vector<fs::path>& out) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return;
  // A failed increment leaves the iterator equal to the end, so the walk stops there and the files
  // already found are kept.
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) return;
    // A file whose type can't be read counts as not regular and is skipped, while the walk goes
    // on.
    std::error_code typeError;
    if (it->is_regular_file(typeError) && IsFontFile(it->path())) out.push_back(it->path());
  }
}

unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

bool LessIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Bytes are compared as unsigned, so the bytes of non-ASCII UTF-8 characters sort after every
  // ASCII letter, also where char is signed.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return FoldAscii(static_cast<unsigned char>(x)) < FoldAscii(static_cast<unsigned char>(y));
  });
}

bool IsBuiltInName(std::string_view name) {
  for (const detail::BuiltInFont& font : detail::BuiltInFontTable()) {
    if (font.name == name) return true;
  }
  return false;
}

}  // namespace

std::string InstalledFontId(std::string_view family, std::string_view style) {
  std::string id(kSystemPrefix);
  id.append(family).append("/").append(style);
  return id;
}

// Collects paths, probes each file for its faces, then sorts by name and drops repeated ids. A
// file that can't be sized, opened or recognized as a font is left out, so one bad file doesn't
// spoil the list.
std::vector<FontEntry> ReadFontList(const std::vector<fs::path>& folders) {
  std::vector<fs::path> paths;
  for (const fs::path& folder : folders) CollectFontFiles(folder, paths);
  // Directory order is unspecified. Sorting the paths makes the choice between duplicate fonts
  // below the same on each run.
  std::sort(paths.begin(), paths.end());

  std::vector<FontEntry> entries;
  for (const fs::path& path : paths) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) continue;
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    // A collection yields one entry per usable face, all with the same path; `faceIndex` tells
    // them apart.
    for (auto& [faceIndex, names] : ProbeFontFaces(in, size)) {
      entries.push_back({InstalledFontId(names.family, names.style), names.family + " " + names.style, path,
                         faceIndex});
    }
  }

  // The sort must be stable: entries with equal names keep their path order, so of two files
  // holding the same family and style the one with the smaller path survives the pass below.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FontEntry& a, const FontEntry& b) { return LessIgnoringAsciiCase(a.name, b.name); });
  std::vector<FontEntry> unique;
  unique.reserve(entries.size());
  std::unordered_set<std::string> ids;
  for (FontEntry& entry : entries) {
    // The set takes a copy of the id before the entry is moved from, and `second` is true just for
    // the first entry with that id.
    if (ids.insert(entry.id).second) unique.push_back(std::move(entry));
  }
  return unique;
}

const std::vector<FontChoice>& BuiltInFonts() {
  static const std::vector<FontChoice> kList = [] {
    std::vector<FontChoice> list;
    for (const detail::BuiltInFont& font : detail::BuiltInFontTable()) {
      list.push_back({std::string(font.id), std::string(font.name)});
    }
    return list;
  }();
  return kList;
}

// The folders are read on the first call and the result is kept for the life of the process, so a
// font installed later doesn't appear until a restart. The static's initialization also makes
// concurrent first calls wait for one scan.
const std::vector<FontEntry>& ScanFontDirectories() {
  static const std::vector<FontEntry> kList = [] {
    std::vector<FontEntry> list = ReadFontList(platform::FontFolders());
    // An installed font with exactly the name of a built-in one is dropped, so the choice list
    // doesn't show that name twice.
    std::erase_if(list, [](const FontEntry& entry) { return IsBuiltInName(entry.name); });
    return list;
  }();
  return kList;
}

// Built-in fonts come first in table order, then the installed ones sorted by name. FontPicker
// uses positions in this list as its indices, which works because the list never changes once
// built.
const std::vector<FontChoice>& FontChoices() {
  static const std::vector<FontChoice> kList = [] {
    std::vector<FontChoice> list = BuiltInFonts();
    for (const FontEntry& entry : ScanFontDirectories()) list.push_back({entry.id, entry.name});
    return list;
  }();
  return kList;
}

bool IsKnownFont(std::string_view id) {
  const auto& choices = FontChoices();
  return std::any_of(choices.begin(), choices.end(), [&](const FontChoice& c) { return c.id == id; });
}

// Needs no scan for an installed font: the name is rebuilt from the id, so it also works for a
// font that is absent from this computer. An id of any other form is returned as it is.
std::string FontDisplayName(std::string_view id) {
  if (const detail::BuiltInFont* font = detail::FindBuiltInFont(id)) return std::string(font->name);
  if (id.size() > kSystemPrefix.size() && id.starts_with(kSystemPrefix)) {
    const std::string_view rest = id.substr(kSystemPrefix.size());
    // The search starts at 1, so "system//Bold" finds no separator and comes back unchanged. For
    // "system/Foo/Bold" the rest is "Foo/Bold", the slash is at 3 and the result is "Foo Bold".
    const auto slash = rest.find('/', 1);
    if (slash != std::string_view::npos) {
      std::string name(rest.substr(0, slash));
      name.append(" ").append(rest.substr(slash + 1));
      return name;
    }
  }
  return std::string(id);
}

// Returns true, with `id` replaced, just when `row` reports a choice that lies in the font list.
// In the other cases `id` is left as it was.
bool FontPicker(std::string_view label, std::string& id, bool mixed, const ChoiceRow& row) {
  const auto& choices = FontChoices();
  std::vector<std::string_view> items;
  items.reserve(choices.size() + 1);
  for (const FontChoice& choice : choices) items.push_back(choice.name);

  // With mixed fonts the index stays -1, so no item is shown as the current one.
  int selected = -1;
  std::string missing;
  if (!mixed) {
    const auto it = std::find_if(choices.begin(), choices.end(), [&](const FontChoice& c) { return c.id == id; });
    if (it != choices.end()) {
      selected = static_cast<int>(it - choices.begin());
    } else {
      missing = FontDisplayName(id) + " (not installed)";
      // `items` holds views, so `missing` must outlive the call to `row`; that is why it is
      // declared outside this block.
      items.push_back(missing);
      selected = static_cast<int>(choices.size());
    }
  }
  if (!row(label, selected, items)) return false;
  // Rejects -1 and the extra "not installed" item, whose index equals choices.size() and has no
  // entry in `choices`.
  if (selected < 0 || static_cast<std::size_t>(selected) >= choices.size()) return false;
  id = choices[static_cast<std::size_t>(selected)].id;
  return true;
}

}  // namespace text
