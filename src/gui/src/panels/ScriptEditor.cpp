// The script editor: documents, files, recent scripts, the layout section, the toolbar and
// shortcuts, run results and the unsaved-script question.
#include "gui/ScriptEditor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <span>

#include "gui/Dialogs.h"
#include "gui/Theme.h"
#include "gui/WindowFit.h"
#include "platform/DurableFile.h"
#include "platform/RegularFile.h"

namespace gui {
namespace fs = std::filesystem;
namespace {

constexpr const char* kRecentPopup = "Recent scripts##PlenoraScriptEditor";
// Names the section in the ini file for both reading and writing. Changing it orphans the settings
// already stored.
constexpr const char* kIniType = "PlenoraScriptEditor";

// u8string gives UTF-8 on every platform, as ImGui expects; the copy only changes the character
// type.
std::string FileNameUtf8(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return {name.begin(), name.end()};
}

std::string PathUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// Going through u8string matters on Windows, where a path built from plain chars is read in the
// system's code page.
fs::path PathFromUtf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

// The high global route beats the active item, so Shift+Enter runs code instead of typing a line
// break in the text.
bool ShortcutPressed(ImGuiKeyChord chord) { return ImGui::Shortcut(chord, 0, ImGuiInputFlags_RouteGlobalHigh); }

}  // namespace

// Compares the files rather than their names, so a link and its target count as the same script.
// When the file system reports an error, as for files that don't exist, the paths themselves are
// compared.
bool SameScriptFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const bool same = fs::equivalent(a, b, error);
  return error ? a == b : same;
}

ImScriptEditor::ImScriptEditor() {
  code.SetLanguage(&JavaScriptLanguage());
  // Compares whole texts, so undoing back to the saved state clears the mark. The callback holds
  // `this`, so the editor must stay at its address.
  code.onChange = [this] { modified = code.Text() != savedText; };
}

// ImGui needs a context to mark its settings; without one there is nothing to mark.
void ImScriptEditor::MarkSettingsDirty() {
  if (ImGui::GetCurrentContext() != nullptr) ImGui::MarkIniSettingsDirty();
}

// A script whose changes the user declined to save on quitting counts as settled while its undo
// index stays the same. Declined at index 7, it is asked about again at index 8.
bool ImScriptEditor::HasUnsavedChanges() const {
  return modified && (!declinedUndoIndex || *declinedUndoIndex != code.UndoIndex());
}

// Needs an ImGui context, and has to run before the settings are loaded or the section is skipped.
// The handler keeps `this`, so the editor must outlive its use by ImGui.
void ImScriptEditor::RegisterIniHandler() {
  ImGuiSettingsHandler handler;
  handler.TypeName = kIniType;
  handler.TypeHash = ImHashStr(kIniType);
  handler.ReadOpenFn = [](ImGuiContext*, ImGuiSettingsHandler* self, const char* name) -> void* {
    // The returned pointer comes back as `entry` for each line. Null makes ImGui skip the section.
    return std::string_view(name) == "State" ? self->UserData : nullptr;
  };
  handler.ReadLineFn = [](ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    static_cast<ImScriptEditor*>(entry)->ReadIniLine(line);
  };
  handler.WriteAllFn = [](ImGuiContext*, ImGuiSettingsHandler* self, ImGuiTextBuffer* out) {
    out->append(static_cast<ImScriptEditor*>(self->UserData)->WriteIniState().c_str());
  };
  handler.UserData = this;
  ImGui::AddSettingsHandler(&handler);
}

void ImScriptEditor::ReadIniLine(std::string_view line) {
  // Splits at the first equals sign only, so a path may contain more: "File=a=b.js" gives the path
  // "a=b.js".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  if (key == "Open") {
    open = value == "1";
  } else if (key == "File") {
    // Only noted here; Draw opens it later.
    if (!value.empty()) reopenFile = PathFromUtf8(value);
  } else if (key == "Recent") {
    // The lines are written newest first, so appending restores the order.
    if (!value.empty() && recent.size() < kRecentLimit) recent.push_back(PathFromUtf8(value));
  }
}

// Must stay in step with ReadIniLine. An untitled script leaves no File line, and its text is not
// stored.
std::string ImScriptEditor::WriteIniState() const {
  std::string out = std::string("[") + kIniType + "][State]\n";
  out += open ? "Open=1\n" : "Open=0\n";
  if (file) out += "File=" + PathUtf8(*file) + "\n";
  for (const fs::path& path : recent) out += "Recent=" + PathUtf8(path) + "\n";
  out += "\n";
  return out;
}

MenuEntry ImScriptEditor::GetMenuEntry() {
  return MenuEntry::Toggle(kWindowName, open, true, [this] {
    open = !open;
    focusRequest = open;
    MarkSettingsDirty();
  });
}

bool ImScriptEditor::HandlesDialogPurpose(FileDialogPurpose purpose) {
  return purpose == FileDialogPurpose::OpenScript || purpose == FileDialogPurpose::SaveScriptAs;
}

// True means the close has to wait. The answer comes through DrawPrompt, which then performs Quit.
bool ImScriptEditor::HoldCloseForUnsavedScript() {
  if (!HasUnsavedChanges()) return false;
  afterPrompt = ScriptEditorAction::Quit;
  openPrompt = true;
  return true;
}

// Replaces the text without asking; questions about unsaved changes belong before this call.
void ImScriptEditor::SetDocument(std::string text, std::optional<fs::path> path) {
  code.SetText(std::move(text));
  // Read back from the editor rather than taken from the argument, so that later comparisons see
  // the text as the editor holds it.
  savedText = code.Text();
  // Set after SetText, since onChange may compare the new text with the old savedText during that
  // call.
  modified = false;
  file = std::move(path);
  declinedUndoIndex.reset();
  status.clear();
  MarkSettingsDirty();
}

// Keeps the newest first and each file once: adding C to A, B, C gives C, A, B. `path` must not
// refer to an entry of `recent`, which is rearranged while it is still in use.
void ImScriptEditor::AddRecent(const fs::path& path) {
  std::erase_if(recent, [&](const fs::path& entry) { return SameScriptFile(entry, path); });
  recent.insert(recent.begin(), path);
  if (recent.size() > kRecentLimit) recent.resize(kRecentLimit);
  MarkSettingsDirty();
}

void ImScriptEditor::OpenFile(const fs::path& path) {
  // Only regular files, bounded in size: a pipe or a device never blocks the frame.
  const auto bytes = platform::ReadRegularFile(path, kScriptSizeLimit + 1);
  // The current document stays as it was; only the unreadable path leaves the recent list.
  if (!bytes) {
    status = "Could not open " + FileNameUtf8(path) + ".";
    std::erase_if(recent, [&](const fs::path& entry) { return entry == path; });
    MarkSettingsDirty();
    return;
  }
  std::string text(bytes->begin(), bytes->end());
  // Windows line ends become plain line feeds, and a later save writes them that way.
  std::erase(text, '\r');
  SetDocument(std::move(text), path);
  AddRecent(path);
  focusRequest = true;
}

bool ImScriptEditor::Save(const fs::path& path) {
  // Written through a sibling moved over the file: a failed write keeps the old script. A
  // symbolic link keeps naming the file it named.
  std::error_code error;
  // Only the write goes to the resolved target; the document, its title and the recent list keep
  // the path the user chose. If resolving fails, the path is used as given.
  fs::path target = path;
  if (fs::is_symlink(path, error)) {
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (!error) target = resolved;
  }
  const std::string& text = code.Text();
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  bool written = false;
  try {
    written = platform::ReplaceFileContents(target, std::span<const std::uint8_t>(data, text.size())).has_value();
  } catch (const std::exception&) {
    written = false;
  }
  // Nothing about the document has changed yet, so after a failed Save As it keeps its old file
  // and its unsaved mark.
  if (!written) {
    status = "Could not save " + FileNameUtf8(path) + ".";
    return false;
  }
  file = path;
  savedText = text;
  modified = false;
  declinedUndoIndex.reset();
  status.clear();
  AddRecent(path);
  return true;
}

// Acts at once, without asking about unsaved changes. RequestAction is the way in for actions that
// would lose them.
void ImScriptEditor::Perform(ScriptEditorAction action, std::vector<AppRequest>& requests) {
  switch (action) {
    case ScriptEditorAction::New:
      SetDocument({}, std::nullopt);
      break;
    case ScriptEditorAction::Open: {
      FileDialogRequest request;
      request.purpose = FileDialogPurpose::OpenScript;
      if (file) request.folder = file->parent_path();
      // Only stored here, because the dialog service is at hand in Draw.
      pendingDialog = std::move(request);
      break;
    }
    case ScriptEditorAction::OpenRecent:
      if (chosenRecent) {
        const fs::path path = std::move(*chosenRecent);
        chosenRecent.reset();
        OpenFile(path);
      }
      break;
    case ScriptEditorAction::Run:
      // The request carries just a path, so what runs is the file on disk. RunCommand saves first
      // for that reason.
      if (!file) break;
      code.ClearMarkers();
      status.clear();
      requests.emplace_back(application::RunScriptFileAction{*file});
      break;
    case ScriptEditorAction::Quit:
      requests.emplace_back(application::ExitAction{});
      break;
    case ScriptEditorAction::None:
      break;
  }
}

// With unsaved changes the action is put aside until DrawPrompt has an answer.
void ImScriptEditor::RequestAction(ScriptEditorAction action, std::vector<AppRequest>& requests) {
  if (HasUnsavedChanges()) {
    afterPrompt = action;
    openPrompt = true;
    return;
  }
  Perform(action, requests);
}

// `next` waits in afterSaveAs while the dialog is open and is performed after a successful save,
// as when an untitled script is to be run.
void ImScriptEditor::SaveAs(ScriptEditorAction next) {
  afterSaveAs = next;
  FileDialogRequest request;
  request.purpose = FileDialogPurpose::SaveScriptAs;
  if (file) {
    request.folder = file->parent_path();
    request.fileName = file->filename();
  } else {
    request.fileName = "untitled.js";
  }
  pendingDialog = std::move(request);
}

void ImScriptEditor::RunCommand(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  if (!state.canEdit) return;
  if (!file) {
    SaveAs(ScriptEditorAction::Run);
  } else if (modified) {
    // A failed save stops the run, as the file would still hold the old script.
    if (Save(*file)) Perform(ScriptEditorAction::Run, requests);
  } else {
    Perform(ScriptEditorAction::Run, requests);
  }
}

void ImScriptEditor::HandleFileDialogResult(const FileDialogResult& result, std::vector<AppRequest>& requests) {
  if (!result.path) {
    // Cancelling also drops the waiting action, so it can't follow a later, unrelated dialog.
    afterSaveAs = ScriptEditorAction::None;
    return;
  }
  if (result.purpose == FileDialogPurpose::SaveScriptAs) {
    // Emptied before Perform, so the action happens once, and not at all if the save fails.
    const ScriptEditorAction next = std::exchange(afterSaveAs, ScriptEditorAction::None);
    if (Save(*result.path)) Perform(next, requests);
  } else if (result.purpose == FileDialogPurpose::OpenScript) {
    OpenFile(*result.path);
  }
}

void ImScriptEditor::ApplyScriptResult(const application::PresentationState& state) {
  const application::LastScriptRun& run = state.lastScriptRun;
  if (run.runCount == seenResult) return;
  // Noted before the file is compared. The result of another script is thus used up and won't
  // appear when that script is opened later.
  seenResult = run.runCount;
  if (!file || !SameScriptFile(*file, run.path)) return;
  code.ClearMarkers();
  status.clear();
  if (!run.errorLine) return;
  const std::int32_t line =
      std::min(static_cast<std::int32_t>(std::max<std::uint32_t>(*run.errorLine, 1) - 1), code.LineCount() - 1);
  code.AddMarker({line, ThemeColorU32(17), ThemeColorU32(17, 0.18f), run.errorText});
  code.ScrollToLine(line);
  status = "Line " + std::to_string(*run.errorLine) + ": " + run.errorText;
}

// Runs after the editor has taken the Enter key, so the cursor should be at the start of the new
// line. Any other column means there is no fresh empty start to indent. The line above and its
// state decide the indent.
void ImScriptEditor::IndentNewLine() {
  if (code.HasSelection()) return;
  const CodePosition cursor = code.Cursor();
  if (cursor.column != 0 || cursor.line <= 0) return;
  const std::int32_t previous = cursor.line - 1;
  const std::string indent = NewLineIndent(code.Line(previous), code.StateAt(previous));
  if (indent.empty()) return;
  code.Replace(cursor, cursor, indent);
}

void ImScriptEditor::DedentClosingBracket() {
  if (code.HasSelection()) return;
  const CodePosition cursor = code.Cursor();
  if (cursor.line < 0 || cursor.line >= code.LineCount()) return;
  if (!DedentsClosingBracket(code.Line(cursor.line), cursor.column)) return;
  // Takes one level of two columns and moves the cursor along: "    }" with the cursor at 5
  // becomes "  }" with the cursor at 3.
  code.Replace({cursor.line, 0}, {cursor.line, 2}, "");
  code.SetCursor({cursor.line, cursor.column - 2});
}

void ImScriptEditor::RunSelection(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  if (!state.canEdit) return;
  const RunChunk chunk = code.HasSelection()
                             ? SelectionChunk(code.TextBetween(code.SelectionStart(), code.SelectionEnd()),
                                              code.SelectionEnd(), code.LineCount())
                             : StatementChunk(code.Lines(), code.Cursor().line);
  if (!chunk.code.empty()) requests.emplace_back(application::RunInConsoleAction{chunk.code});
  // Moves on even when there was nothing to run, so repeated Shift+Enter steps through the script.
  if (chunk.next) code.SetCursor({*chunk.next, 0});
}

void ImScriptEditor::DrawToolbar(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  const auto button = [](const char* label, const char* tooltip) {
    const bool pressed = ImGui::Button(label);
    // Belongs to the item just drawn, so it must directly follow the button.
    ImGui::SetItemTooltip("%s", tooltip);
    ImGui::SameLine();
    return pressed;
  };
  if (button("New", "Ctrl+N")) RequestAction(ScriptEditorAction::New, requests);
  if (button("Open...", "Ctrl+O")) RequestAction(ScriptEditorAction::Open, requests);
  ImGui::BeginDisabled(recent.empty());
  if (button("Recent", "Reopen a recently used script")) ImGui::OpenPopup(kRecentPopup);
  ImGui::EndDisabled();
  if (button("Save", "Ctrl+S")) {
    // A script with a file and no changes is not written again. A failed save reports itself
    // through the status line.
    if (!file) {
      SaveAs(ScriptEditorAction::None);
    } else if (modified) {
      (void)Save(*file);
    }
  }
  if (button("Save As...", "Ctrl+Shift+S")) SaveAs(ScriptEditorAction::None);
  ImGui::BeginDisabled(!state.canEdit);
  if (button("Run", "F5: save and run in the open model")) RunCommand(state, requests);
  if (button("Run Selection", "Shift+Enter: run the selection, or the current line, in the console")) {
    RunSelection(state, requests);
  }
  ImGui::EndDisabled();
  ImGui::AlignTextToFramePadding();
  std::string title = file ? FileNameUtf8(*file) : std::string("Untitled");
  if (modified) title += " *";
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
  ImGui::TextUnformatted(title.c_str());
  ImGui::PopStyleColor();
  if (ImGui::BeginPopup(kRecentPopup)) {
    for (const fs::path& path : recent) {
      if (ImGui::MenuItem(PathUtf8(path).c_str())) {
        chosenRecent = path;
        RequestAction(ScriptEditorAction::OpenRecent, requests);
      }
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Clear Recent")) {
      recent.clear();
      MarkSettingsDirty();
    }
    ImGui::EndPopup();
  }
}

// Called only while the editor window has the focus. The chain runs at most one command a frame.
void ImScriptEditor::HandleShortcuts(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  if (ShortcutPressed(ImGuiKey_F5)) {
    RunCommand(state, requests);
  } else if (ShortcutPressed(ImGuiMod_Shift | ImGuiKey_Enter)) {
    RunSelection(state, requests);
  } else if (ShortcutPressed(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_S)) {
    SaveAs(ScriptEditorAction::None);
  } else if (ShortcutPressed(ImGuiMod_Ctrl | ImGuiKey_S)) {
    if (!file) {
      SaveAs(ScriptEditorAction::None);
    } else if (modified) {
      (void)Save(*file);
    }
  } else if (ShortcutPressed(ImGuiMod_Ctrl | ImGuiKey_O)) {
    RequestAction(ScriptEditorAction::Open, requests);
  } else if (ShortcutPressed(ImGuiMod_Ctrl | ImGuiKey_N)) {
    RequestAction(ScriptEditorAction::New, requests);
  }
}

void ImScriptEditor::DrawPrompt(std::vector<AppRequest>& requests) {
  // Opening is put off until here because the request can come from inside the window, from a
  // popup or from outside the panel, and ImGui ties a popup to the id stack where it is opened.
  if (openPrompt) {
    openPrompt = false;
    ImGui::OpenPopup(kPromptName);
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
  FitNextWindow(kPromptName);
  if (!ImGui::BeginPopupModal(kPromptName, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::Text("Save changes to %s?", file ? FileNameUtf8(*file).c_str() : "Untitled");
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
  ImGui::TextUnformatted("Your changes are lost if you don't save them.");
  ImGui::PopStyleColor();
  ImGui::Spacing();
  const DialogButtonsResult answer = DialogButtons({"Save", true, true, "Don't Save"});
  if (answer.confirmed || answer.secondary || answer.cancelled) {
    ImGui::CloseCurrentPopup();
    // Taken out whatever the answer. Cancelling thereby drops the action and keeps the text.
    const ScriptEditorAction action = std::exchange(afterPrompt, ScriptEditorAction::None);
    if (answer.confirmed) {
      // Without a file the action travels on through the save dialog. With one, it goes ahead only
      // if the save succeeds.
      if (!file) {
        SaveAs(action);
      } else if (!modified || Save(*file)) {
        Perform(action, requests);
      }
    } else if (answer.secondary) {
      // Lets a repeated close request pass without the same question. The other actions replace
      // the document or leave it in use, so they record nothing.
      if (action == ScriptEditorAction::Quit) declinedUndoIndex = code.UndoIndex();
      Perform(action, requests);
    }
  }
  ImGui::EndPopup();
}

void ImScriptEditor::Draw(const application::PresentationState& state, FileDialogService& dialogs,
                          std::vector<AppRequest>& requests) {
  // Cleared first, so the early returns below leave it false.
  focused = false;
  if (!state.scriptingAvailable) return;
  const auto theme = static_cast<std::uint32_t>(CurrentTheme());
  if (paletteTheme != theme) {
    code.SetPalette(ScriptEditorPalette(theme));
    paletteTheme = theme;
  }
  // Kept until the service accepts it, so a refused request is tried again on the next draw.
  if (pendingDialog && dialogs.Open(*pendingDialog)) pendingDialog.reset();
  if (reopenFile) {
    const fs::path path = std::move(*reopenFile);
    reopenFile.reset();
    std::error_code error;
    // The last script comes back only if nothing was opened or typed before. symlink_status
    // doesn't follow links, so the path itself must be a regular file.
    if (!file && !modified && fs::is_regular_file(fs::symlink_status(path, error))) {
      OpenFile(path);
      // OpenFile asks for the focus; a script restored from the settings shouldn't take the
      // keyboard.
      focusRequest = false;
    }
  }
  ApplyScriptResult(state);
  if (!open) {
    // The question must show with the editor closed too, as quitting can raise it then. Each path
    // draws it outside the editor window, which keeps the popup's id the same.
    DrawPrompt(requests);
    return;
  }
  // Begin clears `open` when the close button is used. The comparison after End stores that
  // change.
  const bool wasOpen = open;
  FitNextWindow(kWindowName, {700, 500});
  if (!ImGui::Begin(kWindowName, &open)) {
    ImGui::End();
    if (open != wasOpen) MarkSettingsDirty();
    DrawPrompt(requests);
    return;
  }
  focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  DrawToolbar(state, requests);
  ImGui::NewLine();
  if (focused) {
    HandleShortcuts(state, requests);
    // Tells the application that the keyboard is in use, so typed letters don't act as commands
    // elsewhere.
    ImGui::SetNextFrameWantCaptureKeyboard(true);
  }
  // A negative height leaves one row free for the status; zero fills the window.
  const float height = status.empty() ? 0.0f : -ImGui::GetFrameHeightWithSpacing();
  if (focusRequest) {
    focusRequest = false;
    code.Focus();
  }
  // Keys and characters are read before Render, which may empty the input queue. Enter with Ctrl
  // or Shift doesn't count, since Shift+Enter runs code.
  const bool noModifier = !ImGui::IsKeyDown(ImGuiMod_Ctrl) && !ImGui::IsKeyDown(ImGuiMod_Shift);
  const bool enter =
      focused && noModifier && (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter));
  bool closing = false;
  if (focused) {
    for (const ImWchar c : ImGui::GetCurrentContext()->IO.InputQueueCharacters) {
      if (c == ')' || c == ']' || c == '}') closing = true;
    }
  }
  ImGui::PushFont(FontFor(FontRole::Default, 14.0f));
  code.Render("##Code", {0, height}, false, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PopFont();
  // Follows Render because both helpers look at the text after the key has taken effect.
  if (enter) {
    IndentNewLine();
  } else if (closing) {
    DedentClosingBracket();
  }
  if (!status.empty()) {
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(17));
    ImGui::TextUnformatted(status.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::End();
  if (open != wasOpen) MarkSettingsDirty();
  DrawPrompt(requests);
}

}  // namespace gui
