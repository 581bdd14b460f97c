// ImFileBrowser: the header row (back, parent, crumbs or typed location, new folder, search),
// the sidebar of places, devices and bookmarks, the clipped file list and the name footer.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "gui/Dialogs.h"
#include "gui/FileBrowser.h"
#include "gui/Theme.h"

namespace gui {
namespace fs = std::filesystem;

namespace {

// Draws a file browser inside the caller's window and keeps its folder, name, filter and
// selection. NavigateTo scans a folder into entries_, Resort orders it, and Refilter builds
// visible_, a list of indices into entries_, so a change to entries_ must be followed by these
// steps. Display draws header, sidebar, list and footer in that order, because the footer judges a
// double click made in the list in the same frame. Open comes first; when Display returns true the
// caller reads IsOk and then closes the browser itself.
constexpr const char* kDocumentsGlyph = "\xEE\x80\x80";
constexpr const char* kScriptGlyph = "\xEE\x80\x85";
constexpr const char* kFolderGlyph = "\xEE\x80\x86";
constexpr const char* kFileGlyph = "\xEE\x80\x87";
constexpr const char* kPicturesGlyph = "\xEE\x80\x88";
constexpr const char* kDesktopGlyph = "\xEE\x80\x8A";
constexpr const char* kDownloadsGlyph = "\xEE\x80\x8B";
constexpr const char* kBookmarkGlyph = "\xEE\x80\x8D";
constexpr const char* kNewFolderGlyph = "\xEE\x80\x8E";
constexpr const char* kBackGlyph = "\xEE\x80\x8F";
constexpr const char* kParentGlyph = "\xEE\x80\x90";
constexpr const char* kSeparatorGlyph = "\xEE\x80\x91";
constexpr const char* kSearchGlyph = "\xEE\x80\x92";
constexpr const char* kModelGlyph = "\xEE\x80\x93";

// The numbers are values of FileBrowserPlace::kind. DrawBreadcrumbs also relies on 0 being the
// home place, and an unknown kind gets the plain folder glyph.
const char* PlaceGlyph(std::uint32_t kind) {
  switch (kind) {
    case 0:
      return kHomeGlyph;
    case 1:
      return kDesktopGlyph;
    case 2:
      return kDocumentsGlyph;
    case 3:
      return kDownloadsGlyph;
    case 4:
      return kPicturesGlyph;
    case 5:
      return kDriveGlyph;
    default:
      return kFolderGlyph;
  }
}

// Compares the extension in lower case, so "A.PNG" gets the picture glyph. Folders are settled
// first, so a folder named "lib.js" still looks like a folder.
const char* EntryGlyph(const FileBrowserEntry& entry) {
  if (entry.folder) return kFolderGlyph;
  std::string extension = entry.name.extension().native();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (extension == ".js" || extension == ".ts" || extension == ".mjs") return kScriptGlyph;
  if (extension == ".png" || extension == ".jpg" || extension == ".jpeg") return kPicturesGlyph;
  if (extension == ".skp" || extension == ".plen") return kModelGlyph;
  return kFileGlyph;
}

// The tooltip is also the button's ImGui ID, so two icon buttons in one window need different
// tooltips.
bool IconButton(const char* glyph, const char* tooltip, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  ImGui::PushStyleColor(ImGuiCol_Button, ThemeColorVec(3));
  const bool pressed = ImGui::Button((std::string(glyph) + "##" + tooltip).c_str());
  ImGui::PopStyleColor();
  ImGui::EndDisabled();
  // Disabled items normally do not report hovering; the extra flag lets a greyed button still
  // explain itself.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal | ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", tooltip);
  }
  return pressed;
}

// Steps by 1024: 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.0 MB". GB is the
// largest unit, so 2048 GB is not shortened further.
std::string SizeText(std::uintmax_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%ju B", bytes);
  } else if (bytes < 1024ull * 1024) {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  } else if (bytes < 1024ull * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
  }
  return text;
}

std::string TimeText(fs::file_time_type time) {
  // A default time stands for an unknown one and leaves the cell empty, as does a failed
  // conversion to local time.
  if (time == fs::file_time_type{}) return {};
  const auto system = std::chrono::file_clock::to_sys(time);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

/// The field's callback: once after Open, selects the name before its extension.
int SelectBaseName(ImGuiInputTextCallbackData* data) {
  // UserData is selectBaseName_, handed over by DrawFooter. The callback runs each frame while the
  // field is active, so the flag must drop after the first time, or the user's cursor would be set
  // back constantly.
  bool* pending = static_cast<bool*>(data->UserData);
  if (*pending && data->EventFlag == ImGuiInputTextFlags_CallbackAlways) {
    *pending = false;
    const std::size_t end = BaseNameEnd(std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen)));
    data->SelectionStart = 0;
    data->SelectionEnd = static_cast<int>(end);
    data->CursorPos = static_cast<int>(end);
  }
  return 0;
}

/// Gives the next item the keyboard. After a click in one of the browser's child windows (the
/// crumbs, the sidebar, the list) ImGui's focus scope stays there, and a request for a field
/// of the dialog itself would never land: the dialog's window takes the focus first.
void FocusNextItem() {
  ImGui::SetWindowFocus();
  ImGui::SetKeyboardFocusHere();
}

}  // namespace

ImFileBrowser::ImFileBrowser() : ImFileBrowser(FileBrowserPlaces(), FileBrowserDevices()) {}

ImFileBrowser::ImFileBrowser(std::vector<FileBrowserPlace> places, std::vector<FileBrowserPlace> devices)
    : places_(std::move(places)), devices_(std::move(devices)) {}

// Resets what belongs to one use of the dialog and keeps the bookmarks. Filters and search are set
// before NavigateTo, which already filters the new list with them.
void ImFileBrowser::Open(const FileBrowserConfig& config) {
  open_ = true;
  title_ = config.title;
  confirmLabel_ = config.confirmLabel;
  filters_ = ParseFileFilters(config.filters);
  filterIndex_ = 0;
  fileName_ = config.fileName;
  search_.clear();
  isOk_ = false;
  needToExit_ = false;
  typedLocation_ = false;
  locationText_.clear();
  backHistory_.clear();
  lastFolder_.clear();
  newFolderName_.clear();
  newFolderError_.clear();
  selectedEntry_.reset();
  // The name takes the keyboard and has its base selected only when a name is offered, as when
  // saving.
  focusNameField_ = !config.fileName.empty();
  selectBaseName_ = !config.fileName.empty();
  NavigateTo(config.folder);
  // Makes the start folder count as already seen, so that Display adds nothing to the Back history
  // for it.
  lastFolder_ = folder_;
}

// Frees the lists but keeps folder, name and filter, so these can still be read after closing.
void ImFileBrowser::Close() {
  open_ = false;
  entries_.clear();
  visible_.clear();
  selectedEntry_.reset();
}

void ImFileBrowser::SetFileName(std::string name) {
  fileName_ = std::move(name);
  // Tells DrawFooter that an active name field is showing old text.
  nameReplaced_ = true;
}

fs::path ImFileBrowser::GetFilePathName() const { return fs::path(fileName_); }

// Gives an empty label when the dialog has no filters.
std::string ImFileBrowser::GetCurrentFilter() const {
  return filterIndex_ < filters_.size() ? filters_[filterIndex_].label : std::string();
}

// Shows another folder and leaves the typed name alone. It does not write the Back history;
// Display does that at the end of the frame by comparing folders.
void ImFileBrowser::NavigateTo(const fs::path& folder) {
  typedLocation_ = false;
  folder_ = folder;
  std::error_code error;
  entries_ = ScanFolder(folder_, error);
  ++scans_;
  // The selection is an index into the old entries and would point at an unrelated file.
  selectedEntry_.reset();
  Resort();
}

// Sorting moves the entries, which makes the indices in visible_ stale, so Refilter must follow.
void ImFileBrowser::Resort() {
  SortEntries(entries_, sortColumn_, sortAscending_);
  Refilter();
}

// Rebuilds visible_ from the current filter group and search text, without reading the disk. The
// group is null when there are no filters. The selection is dropped, since its row may no longer
// be shown.
void ImFileBrowser::Refilter() {
  const FileFilterGroup* group = filterIndex_ < filters_.size() ? &filters_[filterIndex_] : nullptr;
  visible_ = VisibleEntries(entries_, group, search_);
  selectedEntry_.reset();
}

void ImFileBrowser::SetSearch(std::string text) {
  search_ = std::move(text);
  Refilter();
}

// Ignores an index out of range and the filter already chosen. The name may be adjusted to the new
// group, and SetFileName then makes the field show it.
void ImFileBrowser::SelectFilter(std::size_t index) {
  if (index >= filters_.size() || index == filterIndex_) return;
  filterIndex_ = index;
  if (std::optional<std::string> adjusted = AdjustNameToFilter(fileName_, filters_, filters_[index])) {
    SetFileName(std::move(*adjusted));
  }
  Refilter();
}

void ImFileBrowser::GoBack() {
  if (backHistory_.empty()) return;
  // Setting lastFolder_ to the target first keeps Display from seeing a change. With history A, B
  // and the browser at C, Back shows B and leaves A; otherwise C would be pushed and Back would
  // swap between B and C.
  lastFolder_ = backHistory_.back();
  backHistory_.pop_back();
  NavigateTo(lastFolder_);
}

void ImFileBrowser::GoParent() {
  // The parent of "/home/" is "/home", so the trailing separator must go before the step up does
  // anything.
  const fs::path current = StripTrailingSeparator(folder_);
  // Stops at a root, at a bare drive name such as "C:" and at an empty path.
  if (current.native().size() <= current.root_name().native().size() || current == current.root_path()) return;
  NavigateTo(current.parent_path());
}

void ImFileBrowser::BookmarkCurrentFolder() {
  // Compared and stored without a trailing separator, so "/a/" and "/a" do not become two
  // bookmarks.
  const fs::path current = StripTrailingSeparator(folder_);
  if (std::find(bookmarks_.begin(), bookmarks_.end(), current) != bookmarks_.end()) return;
  bookmarks_.push_back(current);
  bookmarksChanged_ = true;
}

// Reports a change once and clears the flag; the caller uses it to mark the settings for saving.
bool ImFileBrowser::TakeBookmarksChanged() {
  const bool changed = bookmarksChanged_;
  bookmarksChanged_ = false;
  return changed;
}

// Only sets state. DrawHeader then draws the text field instead of the crumbs, in the same frame
// after Ctrl+L, in the next after a click on a crumb.
void ImFileBrowser::StartTypedLocation(std::string text) {
  typedLocation_ = true;
  locationText_ = std::move(text);
  focusLocation_ = true;
}

void ImFileBrowser::ApplyTypedLocation(std::string_view text) {
  typedLocation_ = false;
  const std::optional<TypedLocation> location = ResolveTypedLocation(text);
  // Text that does not resolve closes the field and leaves the folder as it was.
  if (!location) return;
  NavigateTo(location->folder);
  // A location that names only a folder keeps the name already typed.
  if (!location->fileName.empty()) SetFileName(location->fileName);
}

// Draws one frame and returns true when the user has confirmed or cancelled; IsOk tells which.
bool ImFileBrowser::Display() {
  if (!open_) return false;
  // A confirmation counts for the frame it happens in only.
  isOk_ = false;
  // Escape cancels unless a popup of ours, the replace prompt, the search or the location
  // field takes it first.
  const bool blocked = blockInput_ || childPopupOpen_;
  blockInput_ = false;
  const bool escape = !blocked && !searchActive_ && !locationActive_ && ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  needToExit_ = escape;

  DrawHeader();
  // The footer is drawn later, so its height is the one measured in the previous frame. The list
  // keeps at least 50 pixels.
  const float height = std::max(ImGui::GetContentRegionAvail().y - footerHeight_, 50.0f);
  // A width of 400 gives a sidebar of 140, while 560 would give 196 and is held at 190.
  const float sidebar = std::min(0.35f * ImGui::GetContentRegionAvail().x, 190.0f);
  DrawSidebar(sidebar, height);
  ImGui::SameLine();
  DrawFileList(ImGui::GetContentRegionAvail().x, height);
  const bool finished = DrawFooter();

  // The one place where moves enter the Back history, whichever part of the browser made them.
  // Several moves within one frame count as one step.
  if (folder_ != lastFolder_) {
    if (!lastFolder_.empty()) backHistory_.push_back(lastFolder_);
    lastFolder_ = folder_;
  }
  return finished;
}

void ImFileBrowser::DrawHeader() {
  // Cleared at the start of drawing; the new folder popup, a bookmark's menu or the filter list
  // sets it again while open.
  childPopupOpen_ = false;
  const ImGuiStyle& style = ImGui::GetStyle();
  if (!blockInput_) {
    // At most one shortcut acts in a frame, because each test runs only if those before it failed.
    if (ImGui::Shortcut(ImGuiMod_Alt | ImGuiKey_LeftArrow, 0, ImGuiInputFlags_RouteGlobal)) {
      GoBack();
    } else if (ImGui::Shortcut(ImGuiMod_Alt | ImGuiKey_UpArrow, 0, ImGuiInputFlags_RouteGlobal)) {
      GoParent();
    } else if (ImGui::Shortcut(ImGuiMod_Ctrl | ImGuiKey_L, 0, ImGuiInputFlags_RouteGlobal)) {
      StartTypedLocation(folder_.native());
    } else if (ImGui::Shortcut(ImGuiMod_Ctrl | ImGuiKey_F, 0, ImGuiInputFlags_RouteGlobal)) {
      // DrawSearch picks this up further down in the same frame.
      focusSearch_ = true;
    } else if (ImGui::Shortcut(ImGuiMod_Ctrl | ImGuiKey_D, 0, ImGuiInputFlags_RouteGlobal)) {
      BookmarkCurrentFolder();
    }
  }
  if (IconButton(kBackGlyph, "Back (Alt+Left)", !backHistory_.empty())) GoBack();
  ImGui::SameLine(0, 2);
  const fs::path current = StripTrailingSeparator(folder_);
  if (IconButton(kParentGlyph, "Parent folder (Alt+Up)", current != current.root_path() && !current.empty())) {
    GoParent();
  }
  ImGui::SameLine();
  const float avail = ImGui::GetContentRegionAvail().x;
  const float searchWidth = std::min(0.3f * avail, 220.0f);
  const float newFolderWidth = 2 * style.FramePadding.x + ImGui::CalcTextSize(kNewFolderGlyph).x;
  // The path gets what the other items leave. With 600 available, a search of 180, a button of 30
  // and a spacing of 8, that is 600 - (180 + 30 + 16) = 374.
  const float pathWidth = std::max(avail - (searchWidth + newFolderWidth + 2 * style.ItemSpacing.x), 0.0f);
  const float startX = ImGui::GetCursorPosX();
  if (typedLocation_) {
    DrawLocationField(pathWidth);
  } else {
    DrawBreadcrumbs(pathWidth);
  }
  // Placed at a fixed position, so the button and search stay put whether the crumbs or the text
  // field were drawn.
  ImGui::SameLine(startX + pathWidth + style.ItemSpacing.x);
  DrawNewFolder();
  ImGui::SameLine();
  DrawSearch(searchWidth);
}

// Draws the folder as a row of buttons, leaving out leading crumbs when the row is too narrow.
// Clicks are noted in navigate and typed and carried out after EndChild, so that folder_ stays the
// same while the row is drawn.
void ImFileBrowser::DrawBreadcrumbs(float width) {
  const ImGuiStyle& style = ImGui::GetStyle();
  std::optional<FileBrowserPlace> home;
  for (const FileBrowserPlace& place : places_) {
    if (place.kind == 0) home = place;
  }
  const std::vector<FileBrowserCrumb> crumbs = BuildCrumbs(folder_, home);
  std::vector<float> widths;
  widths.reserve(crumbs.size());
  for (const FileBrowserCrumb& crumb : crumbs) {
    widths.push_back(ImGui::CalcTextSize(crumb.label.c_str()).x + 2 * style.FramePadding.x);
  }
  const float separator = ImGui::CalcTextSize(kSeparatorGlyph).x + style.ItemSpacing.x;
  const float ellipsis = ImGui::CalcTextSize("\xE2\x80\xA6").x + 2 * style.FramePadding.x;
  const std::size_t first = FirstShownCrumb(widths, separator, ellipsis, width);

  std::optional<fs::path> navigate;
  std::optional<fs::path> typed;
  ImGui::BeginChild("##Breadcrumbs", {width, ImGui::GetFrameHeight()}, 0,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  ImGui::PushStyleColor(ImGuiCol_Button, ThemeColorVec(3, 0.0f));
  const auto drawSeparator = [&] {
    ImGui::SameLine(0, style.ItemSpacing.x * 0.5f);
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(kSeparatorGlyph);
    ImGui::PopStyleColor();
    ImGui::SameLine(0, style.ItemSpacing.x * 0.5f);
  };
  if (first > 0) {
    // Leads to the nearest hidden crumb: if crumbs 0 and 1 are hidden, first is 2 and the button
    // opens crumb 1.
    if (ImGui::Button("\xE2\x80\xA6##Hidden crumbs")) navigate = crumbs[first - 1].path;
    drawSeparator();
  }
  for (std::size_t i = first; i < crumbs.size(); ++i) {
    if (i > first) drawSeparator();
    const bool last = i + 1 == crumbs.size();
    // Two folders on a path can share a name, as in "/a/a", so the index keeps their buttons
    // apart.
    ImGui::PushID(static_cast<int>(i));
    if (last) ImGui::PushStyleColor(ImGuiCol_Button, ThemeColorVec(3));
    const bool pressed = ImGui::Button(crumbs[i].label.c_str());
    if (last) ImGui::PopStyleColor();
    if (pressed && !last) navigate = crumbs[i].path;
    // A click on the last crumb would lead nowhere new, so it opens the text field. A right click
    // does so on any crumb, with that crumb's path as the text.
    if ((pressed && last) || ImGui::IsItemClicked(ImGuiMouseButton_Right)) typed = crumbs[i].path;
    ImGui::PopID();
  }
  ImGui::PopStyleColor();
  ImGui::EndChild();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) {
    ImGui::SetTooltip("Click the current folder or press Ctrl+L to type a location");
  }
  if (typed) {
    StartTypedLocation(typed->native());
  } else if (navigate) {
    NavigateTo(*navigate);
  }
}

// Draws the text field that replaces the crumbs while typedLocation_ is set, and ends that state
// on Enter or when the field is left.
void ImFileBrowser::DrawLocationField(float width) {
  ImGui::SetNextItemWidth(width);
  if (focusLocation_) {
    focusLocation_ = false;
    FocusNextItem();
  }
  const bool entered =
      ImGui::InputTextWithHint("##Location", "Type a folder or file location", &locationText_,
                               ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  locationActive_ = ImGui::IsItemActive();
  // Enter also deactivates the field, so it is tested first. Leaving in another way, such as by
  // Escape or a click elsewhere, drops the text and brings the crumbs back.
  if (entered) {
    locationActive_ = false;
    ApplyTypedLocation(locationText_);
  } else if (ImGui::IsItemDeactivated()) {
    typedLocation_ = false;
    locationActive_ = false;
  }
}

// Draws the button and its popup, which creates a folder inside the current one and then enters
// it.
void ImFileBrowser::DrawNewFolder() {
  if (IconButton(kNewFolderGlyph, "New folder", true)) {
    newFolderName_.clear();
    newFolderError_.clear();
    ImGui::OpenPopup("##NewFolder");
  }
  if (!ImGui::BeginPopup("##NewFolder")) return;
  childPopupOpen_ = true;
  ImGui::TextUnformatted("New folder");
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(260);
  const bool entered =
      ImGui::InputTextWithHint("##FolderName", "Folder name", &newFolderName_, ImGuiInputTextFlags_EnterReturnsTrue);
  if (!newFolderError_.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(17));
    ImGui::TextUnformatted(newFolderError_.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::BeginDisabled(newFolderName_.empty());
  const bool create = ImGui::Button("Create", {110, 0});
  ImGui::EndDisabled();
  // Disabling the button does not stop Enter in the field, so an empty name is refused here too.
  if ((entered || create) && !newFolderName_.empty()) {
    std::expected<fs::path, std::string> made = CreateFolderIn(folder_, newFolderName_);
    if (made) {
      ImGui::CloseCurrentPopup();
      NavigateTo(*made);
    } else {
      // The popup stays open with the message, so the user can try another name.
      newFolderError_ = made.error();
    }
  }
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void ImFileBrowser::DrawSearch(float width) {
  ImGui::SetNextItemWidth(width);
  if (focusSearch_) {
    focusSearch_ = false;
    FocusNextItem();
  }
  // The field edits a copy, and SetSearch runs only when the text changes. Refiltering each frame
  // would clear the selection each time.
  std::string text = search_;
  const std::string hint = std::string(kSearchGlyph) + "  Search";
  if (ImGui::InputTextWithHint("##Search", hint.c_str(), &text)) SetSearch(std::move(text));
  searchActive_ = ImGui::IsItemActive();
}

// Draws one row and opens its folder on a click. remove may be null only when removable is false.
// The request to remove is passed back and not carried out, because the caller is still looping
// over the bookmarks.
void ImFileBrowser::DrawSidebarItem(const char* glyph, const std::string& label, const fs::path& path, bool removable,
                                    bool* remove) {
  const fs::path current = StripTrailingSeparator(folder_);
  // The path after "##" is not shown but keeps rows with the same label apart for ImGui.
  const std::string text = std::string(glyph) + "  " + label + "##" + path.native();
  if (ImGui::Selectable(text.c_str(), StripTrailingSeparator(path) == current)) NavigateTo(path);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) ImGui::SetTooltip("%s", path.c_str());
  if (removable && ImGui::BeginPopupContextItem()) {
    childPopupOpen_ = true;
    if (ImGui::MenuItem("Remove bookmark")) *remove = true;
    ImGui::EndPopup();
  }
}

void ImFileBrowser::DrawSidebar(float width, float height) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ThemeColorVec(1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6, 6});
  const bool visible = ImGui::BeginChild("##Sidebar", {width, height}, ImGuiChildFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  // BeginChild needs its EndChild even when it returns false, unlike the popups and the table.
  if (!visible) {
    ImGui::EndChild();
    return;
  }
  const auto heading = [](const char* text) {
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
  };
  heading("Places");
  for (const FileBrowserPlace& place : places_)
    DrawSidebarItem(PlaceGlyph(place.kind), place.label, place.path, false, nullptr);
  if (!devices_.empty()) {
    heading("Devices");
    for (const FileBrowserPlace& device : devices_)
      DrawSidebarItem(kDriveGlyph, device.label, device.path, false, nullptr);
  }
  heading("Bookmarks");
  // Erasing waits until the loop is over, since it would shift the entries being drawn.
  std::optional<std::size_t> removeAt;
  for (std::size_t i = 0; i < bookmarks_.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const fs::path stripped = StripTrailingSeparator(bookmarks_[i]);
    const std::string name = stripped.filename().native();
    bool remove = false;
    // A root such as "/" has no file name, so its whole path serves as the label.
    DrawSidebarItem(kBookmarkGlyph, name.empty() ? bookmarks_[i].native() : name, bookmarks_[i], true, &remove);
    if (remove) removeAt = i;
    ImGui::PopID();
  }
  if (removeAt && *removeAt < bookmarks_.size()) {
    bookmarks_.erase(bookmarks_.begin() + static_cast<std::ptrdiff_t>(*removeAt));
    bookmarksChanged_ = true;
  }
  const fs::path current = StripTrailingSeparator(folder_);
  // The row for adding disappears once the folder is bookmarked.
  if (std::find(bookmarks_.begin(), bookmarks_.end(), current) == bookmarks_.end()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
    if (ImGui::Selectable("+  Add this folder")) BookmarkCurrentFolder();
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) ImGui::SetTooltip("Bookmark %s (Ctrl+D)", current.c_str());
  }
  ImGui::EndChild();
}

// Draws the sorted and filtered entries as a table and handles clicks on them. A double click
// opens a folder, or confirms a file through isOk_, which DrawFooter reads later in the same
// frame.
void ImFileBrowser::DrawFileList(float width, float height) {
  constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Sortable | ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg |
                                     ImGuiTableFlags_Resizable | ImGuiTableFlags_BordersInnerV;
  if (!ImGui::BeginTable("##Files", 3, kFlags, {width, height})) return;
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_DefaultSort, 3.0f);
  ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthFixed, 90.0f);
  ImGui::TableSetupColumn("Modified", ImGuiTableColumnFlags_WidthFixed, 130.0f);
  ImGui::TableHeadersRow();
  // The specs are dirty on the table's first frame and after a click on a header. Sorting happens
  // before the rows are drawn, so they use the new order at once.
  if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs != nullptr && specs->SpecsDirty) {
    if (specs->SpecsCount > 0) {
      // The column number is cast to the enum, so the columns above must stay in the order of
      // FileSortColumn's values.
      sortColumn_ = static_cast<FileSortColumn>(std::clamp<int>(specs->Specs[0].ColumnIndex, 0, 2));
      sortAscending_ = specs->Specs[0].SortDirection != ImGuiSortDirection_Descending;
    }
    specs->SpecsDirty = false;
    Resort();
  }
  // Entering waits until the table is finished: NavigateTo replaces entries_ and visible_, which
  // the loop and its entry reference still use.
  std::optional<std::size_t> enter;
  ImGuiListClipper clipper;
  // The clipper builds only the rows in view, which keeps a folder with thousands of files cheap
  // to draw.
  clipper.Begin(static_cast<int>(visible_.size()));
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      // A row number leads through visible_ to the entry: with visible_ holding 0, 3, 7, row 1
      // shows entry 3.
      const std::size_t index = visible_[static_cast<std::size_t>(row)];
      const FileBrowserEntry& entry = entries_[index];
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::PushID(row);
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(9));
      const std::string label = std::string(EntryGlyph(entry)) + "  " + entry.displayName;
      const bool selected = selectedEntry_ == index;
      const bool pressed = ImGui::Selectable(label.c_str(), selected,
                                             ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick);
      // Every second press of a run is a double click: one into a folder right after the one
      // that opened its parent lands on the same spot and counts on as clicks 3 and 4.
      const int clicks = ImGui::GetMouseClickedCount(ImGuiMouseButton_Left);
      const bool doubleClick = ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && clicks >= 2 &&
                               clicks % 2 == 0;
      if (pressed || doubleClick) {
        selectedEntry_ = index;
        // Selecting a folder leaves the name alone, so a name typed for saving survives a walk
        // through folders.
        if (!entry.folder) SetFileName(entry.displayName);
        if (doubleClick) enter = index;
      }
      ImGui::PopStyleColor();
      ImGui::PopID();
      ImGui::TableSetColumnIndex(1);
      if (!entry.folder) ImGui::TextUnformatted(SizeText(entry.size).c_str());
      ImGui::TableSetColumnIndex(2);
      ImGui::TextUnformatted(TimeText(entry.modified).c_str());
    }
  }
  ImGui::EndTable();
  if (enter) {
    const FileBrowserEntry& entry = entries_[*enter];
    if (entry.folder) {
      NavigateTo(folder_ / entry.name);
    } else {
      SetFileName(entry.displayName);
      isOk_ = true;
    }
  }
}

// Draws the name, the filter and the buttons, and decides whether the dialog ends in this frame.
bool ImFileBrowser::DrawFooter() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float startY = ImGui::GetCursorPosY();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Name");
  ImGui::SameLine();
  float comboWidth = 0;
  if (!filters_.empty()) {
    for (const FileFilterGroup& group : filters_) {
      // Sized for the widest label, so the layout does not shift when another filter is chosen.
      comboWidth = std::max(comboWidth, ImGui::CalcTextSize(group.label.c_str()).x);
    }
    comboWidth += ImGui::GetFrameHeight() + 2 * style.FramePadding.x;
  }
  ImGui::SetNextItemWidth(
      std::max(ImGui::GetContentRegionAvail().x - (filters_.empty() ? 0.0f : comboWidth + style.ItemSpacing.x), 40.0f));
  // Computed in the same ID scope as the field below, so it equals the field's own ID. That lets
  // the code ask whether the field is active before drawing it.
  const ImGuiID nameId = ImGui::GetID("##FileName");
  if (nameReplaced_ && ImGui::GetActiveID() == nameId) {
    // The field keeps its own copy while active: let it go so that it shows the new name,
    // and give it the keyboard back.
    ImGui::ClearActiveID();
    focusNameField_ = true;
  }
  // An inactive field reads fileName_ directly, so the flag can be dropped in that case too.
  nameReplaced_ = false;
  if (focusNameField_) {
    focusNameField_ = false;
    FocusNextItem();
  }
  if (ImGui::InputText("##FileName", &fileName_,
                       ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackAlways, SelectBaseName,
                       &selectBaseName_)) {
    isOk_ = true;
  }
  nameFieldActive_ = ImGui::IsItemActive();
  if (!filters_.empty()) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(comboWidth);
    if (ImGui::BeginCombo("##Filter", filters_[filterIndex_].label.c_str())) {
      for (std::size_t i = 0; i < filters_.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        // The name field is already drawn at this point, so a name adjusted to the new filter
        // shows from the next frame.
        if (ImGui::Selectable(filters_[i].label.c_str(), i == filterIndex_)) SelectFilter(i);
        ImGui::PopID();
      }
      // Keeps the Escape that closes this list from cancelling the dialog in the next frame.
      childPopupOpen_ = true;
      ImGui::EndCombo();
    }
  }
  const DialogButtonsResult buttons = DialogButtons({confirmLabel_.c_str(), !fileName_.empty(), true, nullptr});
  bool finished = false;
  // Cancelling is tested first and wins over a confirmation in the same frame. An empty name never
  // confirms: Enter on it set isOk_ above, and the last branch takes that back.
  if (buttons.cancelled || needToExit_) {
    isOk_ = false;
    finished = true;
  } else if (!fileName_.empty() && (buttons.confirmed || isOk_)) {
    isOk_ = true;
    finished = true;
  } else {
    isOk_ = false;
  }
  needToExit_ = false;
  // Measured after the buttons, for Display to reserve the space in the next frame.
  footerHeight_ = ImGui::GetCursorPosY() - startY;
  return finished;
}

}  // namespace gui
