// The file browser: places, devices and bookmarks, breadcrumbs and a typed location, new
// folders, search, filters and a sortable, clipped file list, over std::filesystem with every
// call taking an error code. Also the pure steps it is made of, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

/// @name Places and devices
/// @{
/// Kind 0 Home, 1 Desktop, 2 Documents, 3 Downloads, 4 Pictures, 5 device.
struct FileBrowserPlace {
  std::uint32_t kind = 0;
  std::string label;  ///< UTF-8
  std::filesystem::path path;
  friend bool operator==(const FileBrowserPlace&, const FileBrowserPlace&) = default;
};

/// Home ($HOME), then Desktop, Documents, Downloads and Pictures from the XDG user folders
/// ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs, else the folders of those
/// names in Home); each kept only when it is an existing folder.
[[nodiscard]] std::vector<FileBrowserPlace> FileBrowserPlaces();
/// The same from a given Home and user-dirs file (which may be missing).
[[nodiscard]] std::vector<FileBrowserPlace> FileBrowserPlacesFrom(const std::filesystem::path& home,
                                                                  const std::filesystem::path& userDirsFile);
/// "/" and the volumes mounted under /media/$USER and /run/media/$USER.
[[nodiscard]] std::vector<FileBrowserPlace> FileBrowserDevices();
/// "/" and the folders inside each of `mountRoots` (missing roots give none), by name.
[[nodiscard]] std::vector<FileBrowserPlace> FileBrowserDevicesFrom(std::span<const std::filesystem::path> mountRoots);
/// @}

/// @name Filters
/// @{
/// One group of the collection syntax "Label{.a,.b},Other{.c}"; ".*" matches every file.
struct FileFilterGroup {
  std::string label;
  std::vector<std::string> extensions;  ///< as written, dot included
};
[[nodiscard]] std::vector<FileFilterGroup> ParseFileFilters(std::string_view filters);
/// Whether a file name matches the group: its extension equals one of the group's, ASCII case
/// ignored, or the group holds ".*". Multi-dot extensions (".tar.gz") compare as name suffixes.
[[nodiscard]] bool FilterMatches(const FileFilterGroup& group, std::string_view fileName);
/// The typed name with its extension swapped for the selected group's first one, when its
/// extension is one of the dialog's filters; none when the name is to stay as typed.
[[nodiscard]] std::optional<std::string> AdjustNameToFilter(std::string_view name,
                                                            std::span<const FileFilterGroup> groups,
                                                            const FileFilterGroup& selected);
/// The selection that puts the cursor before a name's extension: [0, end); the whole name
/// when it has no extension or only a leading dot.
[[nodiscard]] std::size_t BaseNameEnd(std::string_view name);
/// @}

/// @name The file list
/// @{
struct FileBrowserEntry {
  std::filesystem::path name;  ///< the file system's bytes
  std::string displayName;     ///< as shown (UTF-8)
  bool folder = false;
  std::uintmax_t size = 0;                        ///< 0 for folders and unreadable entries
  std::filesystem::file_time_type modified = {};  ///< the epoch when unknown
};

/// The folder's entries, without names starting with "." (".." included). An unreadable
/// folder gives none and sets `error`; a broken entry is listed with what could be read.
[[nodiscard]] std::vector<FileBrowserEntry> ScanFolder(const std::filesystem::path& folder, std::error_code& error);

enum class FileSortColumn : std::uint8_t { Name = 0, Size = 1, Modified = 2 };
/// Folders first, then by the column (names in natural order: "file2" before "file10",
/// ASCII case ignored, ties by bytes).
void SortEntries(std::vector<FileBrowserEntry>& entries, FileSortColumn column, bool ascending);
/// Negative, zero or positive as `a` sorts before, with or after `b` in natural order.
[[nodiscard]] int NaturalCompare(std::string_view a, std::string_view b);
/// Indices of the entries shown: every folder, and the files the group matches (all files
/// without a group), whose names contain `search` in any case.
[[nodiscard]] std::vector<std::size_t> VisibleEntries(std::span<const FileBrowserEntry> entries,
                                                      const FileFilterGroup* group, std::string_view search);
/// @}

/// @name Locations
/// @{
struct FileBrowserCrumb {
  std::string label;  ///< UTF-8
  std::filesystem::path path;
  friend bool operator==(const FileBrowserCrumb&, const FileBrowserCrumb&) = default;
};
/// The glyph labels of the Home and root crumbs.
inline constexpr const char* kHomeGlyph = "\xEE\x80\x89";
inline constexpr const char* kDriveGlyph = "\xEE\x80\x8C";

/// The crumbs of `folder`: Home and the folders below it when inside Home, else the root
/// ("/" as its path) and every folder below it.
[[nodiscard]] std::vector<FileBrowserCrumb> BuildCrumbs(const std::filesystem::path& folder,
                                                        const std::optional<FileBrowserPlace>& home);
/// The index of the first crumb shown when the crumbs of these widths, with `separator`
/// between them, must fit `available`; hidden crumbs add an ellipsis button of
/// `ellipsisWidth` and one separator. The last crumb is always shown.
[[nodiscard]] std::size_t FirstShownCrumb(std::span<const float> widths, float separator, float ellipsisWidth,
                                          float available);

/// A path without one trailing separator (the root stays).
[[nodiscard]] std::filesystem::path StripTrailingSeparator(const std::filesystem::path& path);

/// Where a typed location leads: an existing folder, or an existing folder and a file name.
struct TypedLocation {
  std::filesystem::path folder;
  std::string fileName;  ///< empty when the location is the folder itself
};
[[nodiscard]] std::optional<TypedLocation> ResolveTypedLocation(std::string_view text);

/// Creates `name` inside `folder` and returns its path, or the message to show.
[[nodiscard]] std::expected<std::filesystem::path, std::string> CreateFolderIn(const std::filesystem::path& folder,
                                                                               std::string_view name);
/// @}

/// How the browser is opened.
struct FileBrowserConfig {
  std::string title;
  std::string filters;  ///< the collection syntax; empty: every file
  std::filesystem::path folder;
  std::string fileName;  ///< the name field's first text (UTF-8)
  std::string confirmLabel = "OK";
};

/// The browser drawn into the current window. One object lives as long as the GUI; each Open
/// starts afresh, keeping bookmarks, places and devices.
class ImFileBrowser {
 public:
  ImFileBrowser();
  /// With the places and devices given (tests).
  ImFileBrowser(std::vector<FileBrowserPlace> places, std::vector<FileBrowserPlace> devices);

  void Open(const FileBrowserConfig& config);
  /// Draws the browser; true when it finished this frame (IsOk tells confirm from cancel).
  [[nodiscard]] bool Display();
  void Close();
  [[nodiscard]] bool IsOpen() const { return open_; }
  [[nodiscard]] bool IsOk() const { return isOk_; }

  [[nodiscard]] const std::filesystem::path& GetCurrentPath() const { return folder_; }
  /// The name field's text as typed, as a path.
  [[nodiscard]] std::filesystem::path GetFilePathName() const;
  [[nodiscard]] std::string GetCurrentFilter() const;
  [[nodiscard]] const std::string& FileName() const { return fileName_; }
  /// Replaces the name field's text, also while the user edits it.
  void SetFileName(std::string name);
  [[nodiscard]] const std::string& NewFolderError() const { return newFolderError_; }

  /// Leaves typed-location mode, opens the folder and scans it once.
  void NavigateTo(const std::filesystem::path& folder);
  void GoBack();
  void GoParent();
  void ClearFileName() { fileName_.clear(); }
  void FocusFileName() { focusNameField_ = true; }
  /// Ignores Escape and keeps the keys from the browser for this frame.
  void BlockInput() { blockInput_ = true; }
  /// Selects the filter group at `index` and adjusts the typed name to it.
  void SelectFilter(std::size_t index);
  /// Ctrl+D: bookmarks the current folder unless it is already.
  void BookmarkCurrentFolder();

  [[nodiscard]] const std::vector<std::filesystem::path>& GetBookmarks() const { return bookmarks_; }
  void SetBookmarks(std::vector<std::filesystem::path> bookmarks) { bookmarks_ = std::move(bookmarks); }
  [[nodiscard]] bool TakeBookmarksChanged();
  [[nodiscard]] const std::vector<FileBrowserPlace>& Places() const { return places_; }
  [[nodiscard]] const std::vector<FileBrowserPlace>& Devices() const { return devices_; }
  [[nodiscard]] const std::vector<std::filesystem::path>& BackHistory() const { return backHistory_; }
  [[nodiscard]] const std::vector<FileBrowserEntry>& Entries() const { return entries_; }
  [[nodiscard]] const std::vector<std::size_t>& Visible() const { return visible_; }
  [[nodiscard]] std::size_t ScanCount() const { return scans_; }
  [[nodiscard]] bool InTypedLocation() const { return typedLocation_; }
  /// Enters typed-location mode with `text` in the field (Ctrl+L, the current crumb).
  void StartTypedLocation(std::string text);
  /// The location field's text; Enter applies it.
  void ApplyTypedLocation(std::string_view text);
  /// The search text; the list is filtered at once.
  void SetSearch(std::string text);

 private:
  void DrawHeader();
  void DrawBreadcrumbs(float width);
  void DrawLocationField(float width);
  void DrawNewFolder();
  void DrawSearch(float width);
  void DrawSidebar(float width, float height);
  void DrawSidebarItem(const char* glyph, const std::string& label, const std::filesystem::path& path, bool removable,
                       bool* remove);
  void DrawFileList(float width, float height);
  bool DrawFooter();
  void Refilter();
  void Resort();

  std::vector<FileBrowserPlace> places_;
  std::vector<FileBrowserPlace> devices_;
  std::vector<std::filesystem::path> bookmarks_;
  std::vector<std::filesystem::path> backHistory_;
  std::filesystem::path lastFolder_;
  std::string confirmLabel_;
  std::string newFolderName_;
  std::string newFolderError_;
  bool bookmarksChanged_ = false;
  bool blockInput_ = false;
  bool childPopupOpen_ = false;
  bool nameFieldActive_ = false;
  bool focusNameField_ = false;
  bool selectBaseName_ = false;
  bool focusLocation_ = false;
  bool focusSearch_ = false;
  bool nameReplaced_ = false;  ///< the name changed outside the field since it was drawn

  // What a file dialog library would keep: the state of one opening.
  bool open_ = false;
  std::string title_;
  std::filesystem::path folder_;
  std::vector<FileFilterGroup> filters_;
  std::size_t filterIndex_ = 0;
  bool typedLocation_ = false;
  std::string locationText_;
  std::string fileName_;
  std::string search_;
  bool isOk_ = false;
  bool needToExit_ = false;
  bool searchActive_ = false;
  bool locationActive_ = false;
  float footerHeight_ = 0;
  std::vector<FileBrowserEntry> entries_;
  std::vector<std::size_t> visible_;
  FileSortColumn sortColumn_ = FileSortColumn::Name;
  bool sortAscending_ = true;
  std::size_t scans_ = 0;
  std::optional<std::size_t> selectedEntry_;
};

}  // namespace gui
