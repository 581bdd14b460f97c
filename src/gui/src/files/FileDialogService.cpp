// FileDialogService: purposes, the picker popup around the browser, the replace prompt, the
// download variant and the layout file's "PlenoraFileDialog" section.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "gui/Dialogs.h"
#include "gui/FileDialogs.h"
#include "gui/Theme.h"
#include "gui/WindowFit.h"
#include "gui/src/layout/SettingsSection.h"

namespace gui {
namespace fs = std::filesystem;

namespace {

// Turns a request for a file into one result that the caller collects. Open stores the request,
// Draw runs the popup frame by frame, and Complete swaps request_ for result_, which TakeResult or
// TakeResultIf hands out. A cancelled dialog also leaves a result, but one without a path. Open
// refuses while request_ or result_ is set, so an uncollected result holds back the next dialog.
// Purposes listed in externalPurposes_ pass through the same state, but Draw shows nothing for
// them.
constexpr const char* kIniType = "PlenoraFileDialog";
// An array and not a pointer, because RegisterIniHandler passes it as a template argument, and
// that may not point at a string literal.
constexpr char kIniEntry[] = "State";
constexpr const char* kAllFiles = "All files{.*}";
constexpr const char* kScripts = "JavaScript{.js,.mjs}";

// Lowers the case of text but not of suffix, so the suffix must be given in lower case:
// "PHOTO.JPG" ends with ".jpg", but nothing ends with ".JPG".
bool EndsWithLower(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])));
    if (c != suffix[i]) return false;
  }
  return true;
}

// Uses the overload with an error code, so a path that cannot be examined gives false and no
// exception.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error) && !error;
}

// An empty path is no folder, so callers can pass an unset folder straight in.
bool IsFolder(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

std::string OrAll(const std::string& filters) { return filters.empty() ? kAllFiles : filters; }

}  // namespace

// Answers from the request alone, so Draw and AcceptChosenPath can each call it and get the same
// configuration. Titles and filters from the request are used for the import and plugin purposes
// that have no fixed ones.
FileDialogPurposeConfig ConfigureForPurpose(const FileDialogRequest& request) {
  using P = FileDialogPurpose;
  const std::string& title = request.title;
  switch (request.purpose) {
    case P::OpenModel:
      return {"Open model", "Models{.plen,.skp},Plenora project{.plen},.skp model{.skp}", "Open", {}, false, false};
    // Both flags are false here, so AcceptChosenPath completes this purpose without showing the
    // replace prompt.
    case P::SaveProjectAs:
      return {"Save project as", "Plenora project{.plen}", "Save", ".plen", false, false};
    case P::Import:
      return {title, OrAll(request.filters), "Import", {}, false, false};
    case P::ExportImage: {
      // The group named first is the one selected when the browser opens, and the selected group
      // decides the extension. An offered name of "view.JPEG" therefore starts on JPEG, and any
      // name without a JPEG ending starts on PNG.
      const std::string& name = request.fileName.native();
      const bool jpeg = EndsWithLower(name, ".jpg") || EndsWithLower(name, ".jpeg");
      return {
          "Export image", jpeg ? "JPEG image{.jpg,.jpeg},PNG image{.png}" : "PNG image{.png},JPEG image{.jpg,.jpeg}",
          "Export",       ".png",
          true,           true};
    }
    case P::ExportAnimation:
      return {"Export animation", "GIF animation{.gif}", "Export", ".gif", true, false};
    case P::ExportGltf:
      return {"Export glTF", "glTF binary{.glb},glTF embedded{.gltf}", "Export", ".glb", true, true};
    case P::RunScript:
      return {"Run script", kScripts, "Run", {}, false, false};
    case P::ChooseImageTexture:
      return {"Choose image texture", "Images{.png,.jpg,.jpeg,.bmp}", "Open", {}, false, false};
    case P::ImportMaterial:
      return {"Import material",
              "Materials{.plmat,.skm},Plenora material{.plmat},.skm material{.skm}",
              "Import",
              {},
              false,
              false};
    case P::ExportMaterial:
      return {"Export material", "Plenora material{.plmat}", "Export", ".plmat", true, false};
    case P::OpenScript:
      return {"Open script", kScripts, "Open", {}, false, false};
    case P::SaveScriptAs:
      return {"Save script as", kScripts, "Save", ".js", true, false};
    case P::PluginOpen:
      return {title, OrAll(request.filters), "Open", {}, false, false};
    case P::PluginSave:
      return {title, OrAll(request.filters), "Save", {}, true, true};
    case P::PluginImport:
      return {title, OrAll(request.filters), "Import", {}, false, false};
    case P::PluginExport:
      return {title, OrAll(request.filters), "Export", {}, true, true};
    case P::InstallPlugin:
      return {"Install plugin", "Plugin archive or plugin.json{.zip,.json}", "Open", {}, false, false};
  }
  // Reached by a purpose value that has no case above.
  return {"Select file", ".*", "OK", {}, false, false};
}

// Appends an extension only when the name has none: "scene.v2" counts as having one and stays as
// it is. With extensionByFilter the group whose label equals selectedFilter decides, so "model"
// under "glTF embedded" becomes "model.gltf". That branch returns in each case and never goes on
// to defaultExtension.
fs::path WithExtension(const fs::path& chosen, const FileDialogPurposeConfig& config, std::string_view selectedFilter) {
  if (chosen.has_extension()) return chosen;
  if (config.extensionByFilter) {
    for (const FileFilterGroup& group : ParseFileFilters(config.filters)) {
      if (group.label != selectedFilter) continue;
      // The pattern ".*" accepts all names and is no extension to append.
      if (group.extensions.empty() || group.extensions.front() == ".*") return chosen;
      return fs::path(chosen.native() + group.extensions.front());
    }
    return chosen;
  }
  if (config.defaultExtension) return fs::path(chosen.native() + *config.defaultExtension);
  return chosen;
}

// For "/home/docs/a.glb" the first line names "a.glb" and the second names "docs". The escaped
// bytes are curly quotation marks in UTF-8.
std::array<std::string, 2> ReplacePromptLines(const fs::path& existing) {
  return {"\xE2\x80\x9C" + existing.filename().native() + "\xE2\x80\x9D already exists.",
          "Replacing it will overwrite its contents in \xE2\x80\x9C" + existing.parent_path().filename().native() +
              "\xE2\x80\x9D."};
}

// Accepts a bare file name only. Both slashes are refused on each platform, since on POSIX systems
// a backslash would otherwise pass as an ordinary character.
bool IsValidDownloadName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  // A drive-relative name such as "C:x" names a folder part elsewhere.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  // Last check by the platform's own path rules: a name with any folder or root part differs from
  // its filename().
  const fs::path path{std::string(name)};
  return path.filename() == path;
}

FileDialogService::FileDialogService(std::vector<FileBrowserPlace> places, std::vector<FileBrowserPlace> devices)
    : browser_(std::move(places), std::move(devices)) {}

void FileDialogService::RegisterIniHandler() {
  detail::AddSettingsSection<kIniEntry, &FileDialogService::ReadIniLine, &FileDialogService::WriteIniState>(kIniType,
                                                                                                            this);
}

// Takes one line of the section and ignores unknown keys. The split is at the first '=', so
// "Directory=/home/a=b" keeps the whole path "/home/a=b".
void FileDialogService::ReadIniLine(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = line.substr(0, equals);
  const std::string value(line.substr(equals + 1));
  if (key == "Directory") {
    // Stored without a look at the disk; StartFolder tests whether the folder still exists when it
    // is needed.
    rememberedFolder_ = fs::path(value);
  } else if (key == "Size") {
    float width = 0;
    float height = 0;
    // Only a finite size above 0 reaches the window.
    if (std::sscanf(value.c_str(), "%f,%f", &width, &height) == 2 && std::isfinite(width) && std::isfinite(height) &&
        width > 0 && height > 0) {
      savedSize_ = {width, height};
    }
  } else if (key == "Bookmark") {
    // The key repeats, one line for each bookmark, so a line adds to the list and the order of the
    // file is kept.
    if (value.empty()) return;
    std::vector<fs::path> bookmarks = browser_.GetBookmarks();
    bookmarks.emplace_back(value);
    browser_.SetBookmarks(std::move(bookmarks));
  }
}

// Writes the keys that ReadIniLine understands, so a new key needs a change in both. Sizes are cut
// to whole pixels, 800.6 becoming 800, and unset values are left out. The blank line at the end
// separates this section from the next.
std::string FileDialogService::WriteIniState() const {
  std::string out = std::string("[") + kIniType + "][" + kIniEntry + "]\n";
  if (!rememberedFolder_.empty()) out += "Directory=" + rememberedFolder_.native() + "\n";
  if (savedSize_[0] > 0 && savedSize_[1] > 0) {
    out += "Size=" + std::to_string(static_cast<int>(savedSize_[0])) + "," +
           std::to_string(static_cast<int>(savedSize_[1])) + "\n";
  }
  for (const fs::path& bookmark : browser_.GetBookmarks()) out += "Bookmark=" + bookmark.native() + "\n";
  out += "\n";
  return out;
}

// Returns false and changes nothing while a request is running or a result waits, because
// accepting would overwrite one of them.
bool FileDialogService::Open(FileDialogRequest request) {
  if (request_ || result_) return false;
  // Copied before the request is moved away below. This string is the one the download field
  // edits.
  fileNameUtf8_ = request.fileName.native();
  openedExternally_ =
      std::find(externalPurposes_.begin(), externalPurposes_.end(), request.purpose) != externalPurposes_.end();
  // An external purpose never asks for a popup here; its request stays set until Complete or Close
  // ends it.
  needsOpen_ = !openedExternally_;
  request_ = std::move(request);
  return true;
}

// Lets a caller see whose result is waiting without taking it. A cancelled dialog reports its
// purpose too.
std::optional<FileDialogPurpose> FileDialogService::PendingPurpose() const {
  if (!result_) return std::nullopt;
  return result_->purpose;
}

std::optional<FileDialogResult> FileDialogService::TakeResult() {
  std::optional<FileDialogResult> taken = std::move(result_);
  // Moving from an optional leaves it engaged. Without the reset, result_ would still count as
  // present and Open would go on refusing.
  result_.reset();
  return taken;
}

// Several owners can poll in the same frame: a result whose purpose owns rejects stays in place
// for the next one.
std::optional<FileDialogResult> FileDialogService::TakeResultIf(bool (*owns)(FileDialogPurpose)) {
  if (!result_ || !owns(result_->purpose)) return std::nullopt;
  return TakeResult();
}

// Drops the request and any waiting result, so nobody is told. Cancelling in the popup goes
// through Complete instead and does leave a result.
void FileDialogService::Close() {
  browser_.Close();
  request_.reset();
  result_.reset();
  pendingReplace_.reset();
  needsOpen_ = false;
  openedExternally_ = false;
  openReplacePrompt_ = false;
}

// Tries the request's folder, then the remembered one, then the known places, then the working
// directory and at last "/". The first two are tested on disk, since either may have been deleted
// since it was noted.
fs::path FileDialogService::StartFolder(const FileDialogRequest& request) const {
  if (IsFolder(request.folder)) return request.folder;
  if (IsFolder(rememberedFolder_)) return rememberedFolder_;
  const std::vector<FileBrowserPlace> places = FileBrowserPlaces();
  // The outer loop goes over the kinds, so a place of kind 2 wins over one of kind 0 wherever they
  // stand in the list.
  for (const std::uint32_t kind : {2u, 0u}) {
    for (const FileBrowserPlace& place : places) {
      if (place.kind == kind) return place.path;
    }
  }
  std::error_code error;
  fs::path current = fs::current_path(error);
  return error ? fs::path("/") : current;
}

// Ends the request; no path means cancelled. A second call does nothing, as request_ is then
// empty.
void FileDialogService::Complete(std::optional<fs::path> path) {
  if (!request_) return;
  // A download gives a bare name such as "model.plen", whose parent path is empty and would wipe
  // the remembered folder.
  if (path && !request_->download && !openedExternally_) {
    rememberedFolder_ = path->parent_path();
    ImGui::MarkIniSettingsDirty();
  }
  result_ = FileDialogResult{request_->purpose, std::move(path)};
  request_.reset();
  pendingReplace_.reset();
}

// Handles a confirmed name while the popup is still being drawn, and needs request_ to be set. It
// has three outcomes: enter a folder, ask about replacing, or complete.
void FileDialogService::AcceptChosenPath(const fs::path& chosen) {
  // Confirming a folder opens it in the browser and clears the name, so the user can go on to
  // choose a file inside.
  if (IsFolder(chosen)) {
    browser_.NavigateTo(chosen);
    browser_.ClearFileName();
    browser_.FocusFileName();
    return;
  }
  const FileDialogPurposeConfig config = ConfigureForPurpose(*request_);
  const fs::path path = WithExtension(chosen, config, browser_.GetCurrentFilter());
  // The test comes after the extension is added: typing "view" must ask about "view.png", the file
  // that would be written. The browser stays open behind the prompt, so a refusal returns to it.
  if (config.confirmOverwrite && Exists(path)) {
    pendingReplace_ = path;
    openReplacePrompt_ = true;
    return;
  }
  browser_.Close();
  ImGui::CloseCurrentPopup();
  Complete(path);
}

// Runs once a frame inside an ImGui frame. It opens the popup on the first call after Open, draws
// the browser in it, and ends the request when the browser or the replace prompt gives an answer.
void FileDialogService::Draw() {
  if (!request_ || openedExternally_) return;
  if (request_->download) {
    DrawDownloadSave();
    return;
  }
  const FileDialogPurposeConfig config = ConfigureForPurpose(*request_);
  // ImGui shows the part before "##" but builds the ID from the whole string, so this must come
  // out the same each frame.
  const std::string popup = config.title + "##" + kFilePickerKey;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // needsOpen_ is tested first because on the first frame the popup is not open yet, which would
  // look like a dismissal.
  if (!needsOpen_ && !ImGui::IsPopupOpen(popup.c_str())) {
    // Closed from outside: the request ends without a path.
    browser_.Close();
    Complete(std::nullopt);
    return;
  }
  if (needsOpen_) {
    needsOpen_ = false;
    browser_.Open({config.title, config.filters, StartFolder(*request_), fileNameUtf8_, config.confirmLabel});
    ImGui::OpenPopup(popup.c_str());
    ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2},
                            ImGuiCond_Appearing, {0.5f, 0.5f});
    const ImVec2 wanted =
        savedSize_[0] > 0 && savedSize_[1] > 0 ? ImVec2{savedSize_[0], savedSize_[1]} : ImVec2{800, 520};
    // The saved size is capped by the work area: 1600 by 900 on a 1280 by 720 screen opens at 1280
    // by 720.
    ImGui::SetNextWindowSize({std::min(wanted.x, viewport->WorkSize.x), std::min(wanted.y, viewport->WorkSize.y)},
                             ImGuiCond_Appearing);
  }
  FitNextWindow(popup.c_str(), {0, 0}, {560, 340});
  if (!ImGui::BeginPopupModal(popup.c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar)) {
    return;
  }
  const ImVec2 size = ImGui::GetWindowSize();
  // Marks the settings dirty only on a change; doing so each frame would keep the layout file due
  // for saving.
  if (size.x != savedSize_[0] || size.y != savedSize_[1]) {
    savedSize_ = {size.x, size.y};
    ImGui::MarkIniSettingsDirty();
  }
  // Asked for again each frame, before Display, because Display clears the block when it reads it.
  if (pendingReplace_) browser_.BlockInput();
  if (browser_.Display()) {
    if (!browser_.IsOk()) {
      browser_.Close();
      ImGui::CloseCurrentPopup();
      Complete(std::nullopt);
    } else {
      // The path operator lets an absolute name win: "/tmp" joined with "/data/a.js" gives
      // "/data/a.js", so a full path can be typed as the name.
      AcceptChosenPath(browser_.GetCurrentPath() / browser_.GetFilePathName());
    }
  }
  if (browser_.TakeBookmarksChanged()) ImGui::MarkIniSettingsDirty();
  // request_ is tested again because the lines above may have completed it. AcceptChosenPath may
  // also have set pendingReplace_ just now, and the prompt then opens in this same frame.
  if (request_ && pendingReplace_ && DrawReplacePrompt()) {
    std::optional<fs::path> path = std::move(pendingReplace_);
    pendingReplace_.reset();
    browser_.Close();
    ImGui::CloseCurrentPopup();
    Complete(std::move(path));
  }
  // Reached by each path after BeginPopupModal succeeded, including those that closed the popup,
  // since ImGui needs the pair.
  ImGui::EndPopup();
}

// Returns true only in the frame in which Replace is chosen, and leaves pendingReplace_ set then
// for Draw to take. It must be called inside the picker's popup, so that the prompt stacks on it,
// and with pendingReplace_ set.
bool FileDialogService::DrawReplacePrompt() {
  if (openReplacePrompt_) {
    openReplacePrompt_ = false;
    ImGui::OpenPopup(kReplaceFilePopup);
  }
  const ImVec2 centre{ImGui::GetWindowPos().x + ImGui::GetWindowSize().x / 2,
                      ImGui::GetWindowPos().y + ImGui::GetWindowSize().y / 2};
  ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, {0.5f, 0.5f});
  FitNextWindow(kReplaceFilePopup);
  if (!ImGui::BeginPopupModal(kReplaceFilePopup, nullptr,
                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) {
    // The prompt was closed from elsewhere. Dropping the path unblocks the browser on the next
    // frame.
    pendingReplace_.reset();
    return false;
  }
  const std::array<std::string, 2> lines = ReplacePromptLines(*pendingReplace_);
  // The second loaded font serves as the heading font; with a single font the text keeps the
  // current one.
  ImFont* heading = ImGui::GetIO().Fonts->Fonts.Size >= 2 ? ImGui::GetIO().Fonts->Fonts[1] : nullptr;
  if (heading != nullptr) ImGui::PushFont(heading);
  ImGui::TextUnformatted(lines[0].c_str());
  if (heading != nullptr) ImGui::PopFont();
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
  ImGui::TextUnformatted(lines[1].c_str());
  ImGui::PopStyleColor();
  ImGui::Spacing();
  const DialogButtonsResult answer = DialogButtons({"Replace", true, true, nullptr});
  bool dismissed = false;
  if (answer.cancelled) {
    ImGui::CloseCurrentPopup();
    dismissed = true;
  } else if (answer.confirmed) {
    ImGui::CloseCurrentPopup();
  } else if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    ImGui::CloseCurrentPopup();
    dismissed = true;
  }
  ImGui::EndPopup();
  // Refusing puts the user back in the name field with the picker still open.
  if (dismissed) {
    pendingReplace_.reset();
    browser_.FocusFileName();
  }
  return answer.confirmed;
}

// The variant without folders: the result is a bare file name, and neither the browser nor the
// replace prompt is drawn. The popup's life follows the same steps as in Draw.
void FileDialogService::DrawDownloadSave() {
  constexpr const char* kPopup = "Save project as";
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  if (needsOpen_) {
    needsOpen_ = false;
    ImGui::OpenPopup(kPopup);
    ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2},
                            ImGuiCond_Appearing, {0.5f, 0.5f});
  } else if (!ImGui::IsPopupOpen(kPopup)) {
    browser_.Close();
    Complete(std::nullopt);
    return;
  }
  FitNextWindow(kPopup);
  if (!ImGui::BeginPopupModal(kPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted("Download a copy of your project.");
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(320);
  const bool entered = ImGui::InputText("Filename", &fileNameUtf8_,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  const bool valid = IsValidDownloadName(fileNameUtf8_);
  const DialogButtonsResult answer = DialogButtons({"Download", valid, true, nullptr});
  // Enter in the field works apart from the button, so the name is checked here as well. Enter on
  // an invalid name such as "a/b" leaves the popup open.
  const bool accepted = valid && (entered || answer.confirmed);
  if (accepted || answer.cancelled || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    ImGui::CloseCurrentPopup();
    if (accepted) {
      Complete(fs::path(fileNameUtf8_));
    } else {
      Complete(std::nullopt);
    }
  }
  ImGui::EndPopup();
}

}  // namespace gui
