// The window harness's dialog verbs: "browser", "opendialog", "dialogresult", "window",
// "activefield", "itemexact", "nextitem", "itemlast" and "itemcount" (see WindowHarness.h).
#include "app/support/WindowHarnessDialogs.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>

#include "gui/FileDialogs.h"
#include "gui/TestItems.h"

namespace app_testing {
namespace {

/// The results the application took since the last "dialogresult", "PURPOSE PATH" each (an
/// empty path as "-"), joined by "|".
std::string g_takenResults;

/// Passes everything through to the interface's own shell and notes each result taken.
class RecordingShell final : public ShellGui {
 public:
  explicit RecordingShell(std::unique_ptr<ShellGui> inner) : inner_(std::move(inner)) {}

  bool OpenFileDialog(FileDialogRequest request) override { return inner_->OpenFileDialog(std::move(request)); }
  std::optional<gui::FileDialogResult> TakeFileDialogResult() override {
    std::optional<gui::FileDialogResult> result = inner_->TakeFileDialogResult();
    if (result) {
      if (!g_takenResults.empty()) g_takenResults += '|';
      g_takenResults += fmt::format("{} {}", static_cast<std::uint32_t>(result->purpose),
                                    result->path ? result->path->native() : std::string("-"));
    }
    return result;
  }
  void ShowImportOptions(const std::filesystem::path& path, const ImportFormat& format) override {
    inner_->ShowImportOptions(path, format);
  }
  void ShowRecoveryDialog(std::vector<gui::RecoveryListEntry> entries) override {
    inner_->ShowRecoveryDialog(std::move(entries));
  }
  void SetTheme(std::uint8_t mode, bool systemLight) override { inner_->SetTheme(mode, systemLight); }
  bool HasModal() const override { return inner_->HasModal(); }

 private:
  std::unique_ptr<ShellGui> inner_;
};

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "|") + part;
  return text;
}

/// The browser's state, fields joined by tabs: open (0 or 1), folder, name field, typed
/// location (0 or 1), the new folder error, the shown entries and the bookmarks (each joined
/// by "|"), the current filter, the dialog's remembered folder, its size "W H" and the path
/// the replace question asks about ("-" without one).
std::string BrowserText(gui::FileDialogService& service) {
  gui::ImFileBrowser& browser = service.Browser();
  std::vector<std::string> shown;
  for (std::size_t index : browser.Visible()) shown.push_back(browser.Entries()[index].displayName);
  std::vector<std::string> bookmarks;
  for (const std::filesystem::path& bookmark : browser.GetBookmarks()) bookmarks.push_back(bookmark.native());
  const std::array<float, 2> size = service.SavedSize();
  return fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{} {}\t{}", service.IsOpen() ? 1 : 0,
                     browser.GetCurrentPath().native(), browser.FileName(), browser.InTypedLocation() ? 1 : 0,
                     browser.NewFolderError(), Joined(shown), Joined(bookmarks), browser.GetCurrentFilter(),
                     service.RememberedFolder().native(), size[0], size[1],
                     service.PendingReplace() ? service.PendingReplace()->native() : std::string("-"));
}

/// "PURPOSE DOWNLOAD NAME FOLDER": opens the dialog through the interface, as its callers do
/// (a name of "-" is empty; the folder is the rest of the line).
std::string OpenDialog(App::Impl& app, const std::string& argument) {
  std::istringstream in(argument);
  unsigned purpose = 0;
  int download = 0;
  std::string name;
  std::string folder;
  in >> purpose >> download >> name;
  std::getline(in >> std::ws, folder);
  if (!in && !in.eof()) return "bad argument";
  gui::FileDialogRequest request;
  request.purpose = static_cast<gui::FileDialogPurpose>(purpose);
  request.download = download != 0;
  request.fileName = name == "-" ? std::string() : name;
  request.folder = folder;
  return app.gui.OpenFileDialog(std::move(request)) ? "ok" : "refused";
}

/// The label before any "##", without leading spaces, as the item registry matches it.
std::string_view VisibleLabel(std::string_view label) {
  std::string_view visible = label.substr(0, label.find("##"));
  while (!visible.empty() && visible.front() == ' ') visible.remove_prefix(1);
  return visible;
}

std::string RectText(ImVec2 min, ImVec2 size, float dpiScale) {
  return fmt::format("{:.9g} {:.9g} {:.9g} {:.9g}", min.x * dpiScale, min.y * dpiScale, size.x * dpiScale,
                     size.y * dpiScale);
}

}  // namespace

void WatchFileDialogResults(App::Impl& app) {
  static bool installed = false;
  if (installed || !app.shell_gui) return;
  app.shell_gui = std::make_unique<RecordingShell>(std::move(app.shell_gui));
  installed = true;
}

std::optional<std::string> AnswerDialogVerb(App::Impl& app, float dpiScale, const std::string& verb,
                                            const std::string& argument) {
  if (verb == "browser") return BrowserText(app.gui.FileDialogs());
  if (verb == "opendialog") return OpenDialog(app, argument);
  if (verb == "dialogresult") {
    std::string taken = std::exchange(g_takenResults, std::string());
    return taken.empty() ? std::string("none") : taken;
  }
  if (verb == "window") {
    // The window of that exact name, as ImGui placed it in the last frame.
    const ImGuiWindow* window = ImGui::FindWindowByName(argument.c_str());
    if (window == nullptr || !window->WasActive) return std::string("none");
    return RectText(window->Pos, window->Size, dpiScale);
  }
  if (verb == "activefield") {
    // The text field holding the keyboard: its full label, selection and cursor.
    const ImGuiID active = ImGui::GetActiveID();
    const ImGuiInputTextState* state = active != 0 ? ImGui::GetInputTextState(active) : nullptr;
    if (state == nullptr) return std::string("none");
    std::string label = "?";
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      if (item.id == active) label = item.label;
    }
    return fmt::format("{} {} {} {}", label, state->GetSelectionStart(), state->GetSelectionEnd(),
                       state->GetCursorPos());
  }
  if (verb == "itemexact") {
    // The first item whose whole label, "##" part included, is the argument.
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      if (item.label == argument)
        return RectText(item.min, {item.max.x - item.min.x, item.max.y - item.min.y}, dpiScale);
    }
    return std::string("none");
  }
  if (verb == "nextitem") {
    // The item drawn right after the one whose whole label is the argument: an unlabelled
    // neighbour, such as a combo, which gives the registry no label.
    const std::vector<gui::RegisteredItem>& items = gui::LastFrameItems();
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
      if (items[i].label != argument) continue;
      const gui::RegisteredItem& next = items[i + 1];
      return RectText(next.min, {next.max.x - next.min.x, next.max.y - next.min.y}, dpiScale);
    }
    return std::string("none");
  }
  if (verb == "itemlast") {
    // The last item of the last frame with that visible label: the innermost popup's own.
    std::optional<gui::RegisteredItem> found;
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      if (VisibleLabel(item.label) == argument) found = item;
    }
    if (!found) return std::string("none");
    return RectText(found->min, {found->max.x - found->min.x, found->max.y - found->min.y}, dpiScale);
  }
  if (verb == "itemcount") {
    // How many items of the last frame have that visible label.
    std::size_t count = 0;
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      count += VisibleLabel(item.label) == argument ? 1 : 0;
    }
    return std::to_string(count);
  }
  return std::nullopt;
}

}  // namespace app_testing
