// The file browser's steps that need no window: places, filters, scanning, sorting, search,
// crumbs, typed locations and new folders. Every file system call takes an error code.
#include <algorithm>
#include <cctype>
#include <fstream>

#include "gui/FileBrowser.h"
#include "platform/Environment.h"

namespace gui {
namespace fs = std::filesystem;

namespace {

// tolower is undefined for negative values, which bytes above 127 are where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
  return lower;
}

// A path that is missing or can't be read counts as no folder, and nothing is thrown.
bool IsFolder(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

/// The name's extension from its last ".", none when there is no dot or only a leading one.
std::string_view ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  // The dot is included: "a.tar.gz" gives ".gz", and "name." gives just ".".
  return name.substr(dot);
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  return LowerAscii(text.substr(text.size() - suffix.size())) == LowerAscii(suffix);
}

/// One XDG user-dirs value: "$HOME/x" or an absolute path; anything else is no value.
std::optional<fs::path> UserDirValue(std::string_view value, const fs::path& home) {
  // The size check also refuses a lone quote, which would otherwise pass as both the opening and
  // the closing one.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  if (value.starts_with("$HOME")) {
    std::string_view rest = value.substr(5);
    // The name must end after "$HOME": "$HOME/x" is accepted, "$HOMEDIR/x" is not.
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    // The leading slashes had to go first, because appending an absolute path with operator/ would
    // replace home altogether.
    return rest.empty() ? home : home / fs::path(std::string(rest));
  }
  if (value.starts_with("/")) return fs::path(std::string(value));
  return std::nullopt;
}

}  // namespace

// Returns Home followed by the user folders that exist, in the fixed order of the table below, or
// nothing when home itself is no folder. If the user-dirs file can't be opened, the default names
// under home are used.
std::vector<FileBrowserPlace> FileBrowserPlacesFrom(const fs::path& home, const fs::path& userDirsFile) {
  std::vector<FileBrowserPlace> places;
  if (!IsFolder(home)) return places;
  places.push_back({0, "Home", home});
  struct Known {
    std::uint32_t kind;
    const char* label;
    const char* key;
  };
  constexpr Known kKnown[] = {{1, "Desktop", "XDG_DESKTOP_DIR"},
                              {2, "Documents", "XDG_DOCUMENTS_DIR"},
                              {3, "Downloads", "XDG_DOWNLOAD_DIR"},
                              {4, "Pictures", "XDG_PICTURES_DIR"}};
  // Parallel to kKnown: the same index means the same folder.
  std::optional<fs::path> configured[4];
  if (std::ifstream in(userDirsFile); in) {
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line.front() == '#') continue;
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string_view key = std::string_view(line).substr(0, equals);
      for (std::size_t i = 0; i < 4; ++i) {
        // The last line for a key wins. An unusable value leaves the entry empty, so the default
        // name under home is tried instead.
        if (key == kKnown[i].key) configured[i] = UserDirValue(std::string_view(line).substr(equals + 1), home);
      }
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const fs::path path = configured[i] ? *configured[i] : home / kKnown[i].label;
    // A user folder set to Home itself stands for no folder of its own.
    if (path != home && IsFolder(path)) places.push_back({kKnown[i].kind, kKnown[i].label, path});
  }
  return places;
}

std::vector<FileBrowserPlace> FileBrowserPlaces() {
  const std::optional<std::string> home = platform::GetEnvironmentVariable("HOME");
  if (!home) return {};
  const std::optional<std::string> config = platform::GetEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored in favour of ".config" under home.
  const fs::path configFolder = config && config->starts_with("/") ? fs::path(*config) : fs::path(*home) / ".config";
  return FileBrowserPlacesFrom(fs::path(*home), configFolder / "user-dirs.dirs");
}

// Lists "/" first, then the folders found in each mount root, sorted by name within that root. A
// root that doesn't exist adds nothing.
std::vector<FileBrowserPlace> FileBrowserDevicesFrom(std::span<const fs::path> mountRoots) {
  std::vector<FileBrowserPlace> devices{{5, "/", fs::path("/")}};
  for (const fs::path& root : mountRoots) {
    std::error_code error;
    std::vector<FileBrowserPlace> found;
    // Errors end the loop through the error code instead of an exception, and folders found before
    // the error are kept.
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      std::error_code kindError;
      if (!it->is_directory(kindError)) continue;
      found.push_back({5, it->path().filename().native(), it->path()});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
    devices.insert(devices.end(), found.begin(), found.end());
  }
  return devices;
}

std::vector<FileBrowserPlace> FileBrowserDevices() {
  const std::optional<std::string> user = platform::GetEnvironmentVariable("USER");
  // The name becomes one path component below, so a value that would lead to a different folder is
  // refused and just "/" is listed.
  if (!user || user->find('/') != std::string::npos || *user == "." || *user == "..") {
    return FileBrowserDevicesFrom({});
  }
  const fs::path roots[] = {fs::path("/media") / *user, fs::path("/run/media") / *user};
  return FileBrowserDevicesFrom(roots);
}

// Splits a filter string into labelled groups: "Models{.obj,.stl},.*" gives "Models" with two
// extensions, then ".*" as both label and extension. Empty items are dropped.
std::vector<FileFilterGroup> ParseFileFilters(std::string_view filters) {
  std::vector<FileFilterGroup> groups;
  std::size_t at = 0;
  while (at < filters.size()) {
    const std::size_t open = filters.find('{', at);
    const std::size_t comma = filters.find(',', at);
    // Whichever comes first decides: a comma before the next brace, or no brace at all, means a
    // bare group.
    if (open == std::string_view::npos || (comma != std::string_view::npos && comma < open)) {
      // A bare group such as ".*": its own label and extension.
      const std::size_t end = comma == std::string_view::npos ? filters.size() : comma;
      const std::string_view bare = filters.substr(at, end - at);
      if (!bare.empty()) groups.push_back({std::string(bare), {std::string(bare)}});
      at = end + 1;
      continue;
    }
    const std::size_t close = filters.find('}', open);
    // Without a closing brace the group runs to the end of the string.
    const std::size_t stop = close == std::string_view::npos ? filters.size() : close;
    FileFilterGroup group{std::string(filters.substr(at, open - at)), {}};
    std::string_view inner = filters.substr(open + 1, stop - open - 1);
    while (!inner.empty()) {
      const std::size_t next = inner.find(',');
      const std::string_view one = inner.substr(0, next);
      if (!one.empty()) group.extensions.emplace_back(one);
      if (next == std::string_view::npos) break;
      inner.remove_prefix(next + 1);
    }
    groups.push_back(std::move(group));
    // May step past the end when the brace was missing; the bounds checks here and in the loop
    // condition handle that.
    at = stop + 1;
    if (at < filters.size() && filters[at] == ',') ++at;
  }
  return groups;
}

// Compares whole suffixes, so an extension with several dots such as ".tar.gz" works too. The name
// must be longer than the extension: a file called just ".obj" doesn't match ".obj".
bool FilterMatches(const FileFilterGroup& group, std::string_view fileName) {
  for (const std::string& extension : group.extensions) {
    if (extension == ".*") return true;
    if (fileName.size() > extension.size() && EndsWithIgnoringCase(fileName, extension)) return true;
  }
  return false;
}

// Swaps the extension for the selected group's first one: "part.obj" becomes "part.stl" when that
// is ".stl". No value means the name should stay as it is.
std::optional<std::string> AdjustNameToFilter(std::string_view name, std::span<const FileFilterGroup> groups,
                                              const FileFilterGroup& selected) {
  const std::string_view extension = ExtensionOf(name);
  if (extension.empty() || selected.extensions.empty() || selected.extensions.front() == ".*") return std::nullopt;
  const std::string lowered = LowerAscii(extension);
  for (const FileFilterGroup& group : groups) {
    for (const std::string& candidate : group.extensions) {
      // Requiring a listed extension protects names with other dots: "v1.2" keeps its ".2" unless
      // some group lists it.
      if (LowerAscii(candidate) == lowered) {
        return std::string(name.substr(0, name.size() - extension.size())) + selected.extensions.front();
      }
    }
  }
  return std::nullopt;
}

// "part.obj" gives 4. A name with no dot or just a leading one counts whole, so ".profile" gives
// 8.
std::size_t BaseNameEnd(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// Lists a folder without the names that start with a dot. The caller gets either the full list or
// an error with an empty list.
std::vector<FileBrowserEntry> ScanFolder(const fs::path& folder, std::error_code& error) {
  error.clear();
  std::vector<FileBrowserEntry> entries;
  fs::directory_iterator it(folder, error);
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const fs::path name = it->path().filename();
    const std::string& bytes = name.native();
    if (bytes.empty() || bytes.front() == '.') continue;
    FileBrowserEntry entry;
    entry.name = name;
    entry.displayName = bytes;
    // Kept apart from `error` so that one unreadable entry, such as a broken link, doesn't end the
    // scan.
    std::error_code entryError;
    entry.folder = it->is_directory(entryError);
    if (!entry.folder) {
      const std::uintmax_t size = it->file_size(entryError);
      // On failure file_size returns the largest possible number, which would show and sort as a
      // huge file.
      entry.size = entryError ? 0 : size;
    }
    const fs::file_time_type modified = it->last_write_time(entryError);
    if (!entryError) entry.modified = modified;
    entries.push_back(std::move(entry));
  }
  // A failure partway through also discards what was read, so a partial list can't pass for the
  // whole folder.
  if (error) entries.clear();
  return entries;
}

// Orders names the way people count: "part2" comes before "part10". Letters compare without ASCII
// case, and the result is 0 just for identical names.
int NaturalCompare(std::string_view a, std::string_view b) {
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      // Runs of digits compare as numbers: without leading zeros, the longer is larger.
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && digit(a[endA])) ++endA;
      while (endB < b.size() && digit(b[endB])) ++endB;
      // Skipping zeros stops at the last digit, so "000" still counts as "0". The digits are never
      // converted to an integer, so long runs can't overflow.
      std::size_t startA = i;
      std::size_t startB = j;
      while (startA + 1 < endA && a[startA] == '0') ++startA;
      while (startB + 1 < endB && b[startB] == '0') ++startB;
      const std::size_t lengthA = endA - startA;
      const std::size_t lengthB = endB - startB;
      if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
      // With equal lengths, comparing the characters gives the numeric order.
      if (const int order = a.substr(startA, lengthA).compare(b.substr(startB, lengthB)); order != 0) {
        return order < 0 ? -1 : 1;
      }
      i = endA;
      j = endB;
      continue;
    }
    const char ca = Lower(a[i]);
    const char cb = Lower(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    ++i;
    ++j;
  }
  // The name with text left over sorts later: "part" comes before "part1".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Breaks ties between names equal so far, such as "A" and "a" or "a01" and "a1", so their order
  // doesn't depend on the scan.
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

void SortEntries(std::vector<FileBrowserEntry>& entries, FileSortColumn column, bool ascending) {
  std::stable_sort(entries.begin(), entries.end(), [&](const FileBrowserEntry& a, const FileBrowserEntry& b) {
    // Decided before the direction is applied, so folders stay on top in descending order too.
    if (a.folder != b.folder) return a.folder;
    int order = 0;
    if (column == FileSortColumn::Size && a.size != b.size) {
      order = a.size < b.size ? -1 : 1;
    } else if (column == FileSortColumn::Modified && a.modified != b.modified) {
      order = a.modified < b.modified ? -1 : 1;
    } else {
      // Equal sizes or times fall back to the name, which then follows the chosen direction as
      // well.
      order = NaturalCompare(a.displayName, b.displayName);
    }
    // Both directions give false for equal entries, as stable_sort requires; negating the
    // ascending result would not.
    return ascending ? order < 0 : order > 0;
  });
}

// Returns indexes into `entries`, so the result goes stale once the entries are sorted or scanned
// again. A null group means no filter.
std::vector<std::size_t> VisibleEntries(std::span<const FileBrowserEntry> entries, const FileFilterGroup* group,
                                        std::string_view search) {
  const std::string needle = LowerAscii(search);
  std::vector<std::size_t> shown;
  shown.reserve(entries.size());
  std::string lowered;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FileBrowserEntry& entry = entries[i];
    // Folders pass every filter so the user can still navigate, but the search below applies to
    // them too.
    if (!entry.folder && group != nullptr && !FilterMatches(*group, entry.displayName)) continue;
    if (!needle.empty()) {
      lowered.assign(entry.displayName);
      std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
      if (lowered.find(needle) == std::string::npos) continue;
    }
    shown.push_back(i);
  }
  return shown;
}

// A trailing slash would give the path an empty last element and upset the comparison with home.
// "/" itself is kept.
fs::path StripTrailingSeparator(const fs::path& path) {
  std::string text = path.native();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

// Starts at Home when the folder lies in it, otherwise at the root. With home "/home/u", the
// folder "/home/u/a/b" gives Home, "a" and "b", and "/mnt/x" gives the root, "mnt" and "x".
std::vector<FileBrowserCrumb> BuildCrumbs(const fs::path& folder, const std::optional<FileBrowserPlace>& home) {
  const fs::path current = StripTrailingSeparator(folder);
  std::vector<FileBrowserCrumb> crumbs;
  fs::path rest;
  if (home) {
    const fs::path relative = current.lexically_relative(StripTrailingSeparator(home->path));
    // A leading ".." means the folder is outside home. The test works on the path text and doesn't
    // follow links.
    if (!relative.empty() && *relative.begin() != "..") {
      crumbs.push_back({std::string(kHomeGlyph) + " " + home->label, home->path});
      rest = relative;
    }
  }
  if (crumbs.empty()) {
    // The root is the first crumb with "/" as its path; the root separator is no crumb.
    crumbs.push_back({kDriveGlyph, fs::path("/")});
    rest = current.relative_path();
  }
  for (const fs::path& element : rest) {
    // Home relative to itself is ".", which must not add a second crumb.
    if (element == "." || element.empty()) continue;
    // Extends the path of the crumb before, so each crumb holds the full path to open.
    crumbs.push_back({element.native(), crumbs.back().path / element});
  }
  return crumbs;
}

// Hides crumbs from the left until the rest fits. Widths 50, 60 and 70 with separator 10 total
// 200; with 180 available and an ellipsis of 20, hiding the first gives 200 - 60 + 30 = 170, so
// the result is 1. The last crumb stays even when it is too wide.
std::size_t FirstShownCrumb(std::span<const float> widths, float separator, float ellipsisWidth, float available) {
  if (widths.empty()) return 0;
  float total = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) total += widths[i] + (i > 0 ? separator : 0.0f);
  std::size_t first = 0;
  while (total > available && first + 1 < widths.size()) {
    // Hiding crumb `first` drops its width and the separator after it; the first hidden one
    // brings the ellipsis and its separator.
    total -= widths[first] + separator;
    if (first == 0) total += ellipsisWidth + separator;
    ++first;
  }
  return first;
}

// An existing folder resolves with an empty file name. Otherwise the parent must exist:
// "/tmp/new.obj" gives "/tmp" and "new.obj", whether or not that file is there.
std::optional<TypedLocation> ResolveTypedLocation(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const fs::path typed{std::string(text)};
  if (IsFolder(typed)) return TypedLocation{typed, {}};
  // A trailing slash asks for a folder, and the check above has just found none.
  if (text.back() == '/') return std::nullopt;
  const fs::path parent = typed.parent_path();
  // A bare name has an empty parent and so gives no location, unless it names a folder in the
  // current directory.
  if (!parent.empty() && IsFolder(parent)) return TypedLocation{parent, typed.filename().native()};
  return std::nullopt;
}

std::expected<fs::path, std::string> CreateFolderIn(const fs::path& folder, std::string_view name) {
  const std::string text(name);
  const fs::path named(text);
  // The name must be a single component, or the new folder could end up somewhere other than
  // directly in `folder`.
  if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos ||
      text.find('\\') != std::string::npos || named.filename() != named) {
    return std::unexpected(std::string("Folder names cannot contain slashes."));
  }
  const fs::path target = folder / named;
  std::error_code error;
  if (fs::create_directory(target, error)) return target;
  // create_directory returns false without an error when the folder already exists, so that case
  // is told apart from a real failure here.
  if (error) return std::unexpected(error.message());
  return std::unexpected(std::string("A folder with that name already exists."));
}

}  // namespace gui
