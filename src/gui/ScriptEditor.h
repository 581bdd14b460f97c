// The script editor window: one JavaScript document in the code widget, opened, saved and
// run from its file, with recent files, the unsaved-script question and the failing line of
// the last run marked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "gui/CodeEditor.h"
#include "gui/FileDialogs.h"
#include "gui/MenuEntry.h"

namespace gui {

// An action can outlast the call that asks for it, because it may have to wait for a prompt or a
// file dialog; None means nothing waits.
enum class ScriptEditorAction : std::uint32_t { None = 0, New = 1, Open = 2, OpenRecent = 3, Run = 4, Quit = 5 };

/// The largest script the editor opens.
inline constexpr std::uint64_t kScriptSizeLimit = 16ull << 20;

// Nothing here blocks for an answer. A prompt or file dialog spans frames, so the action waiting
// on it is held in `afterPrompt` or `afterSaveAs` until the answer comes.
class ImScriptEditor {
 public:
  // ImGui takes the window's ID from "###" onward, so the visible title may change, but changing
  // the part after it loses the saved position and docking.
  static constexpr const char* kWindowName = "\xEE\x80\x87  Script Editor###Script Editor";
  static constexpr const char* kPromptName = "Unsaved script##PlenoraScriptEditor";
  static constexpr std::size_t kRecentLimit = 8;

  ImScriptEditor();

  // Needs a current ImGui context and must run before its ini file is loaded, since ImGui skips
  // sections that have no handler yet.
  void RegisterIniHandler();
  [[nodiscard]] MenuEntry GetMenuEntry();
  void Draw(const application::PresentationState& state, FileDialogService& dialogs, std::vector<AppRequest>& requests);
  [[nodiscard]] static bool HandlesDialogPurpose(FileDialogPurpose purpose);
  void HandleFileDialogResult(const FileDialogResult& result, std::vector<AppRequest>& requests);
  [[nodiscard]] bool HoldCloseForUnsavedScript();
  [[nodiscard]] bool IsFocused() const { return focused; }
  [[nodiscard]] bool HasUnsavedChanges() const;

  void IndentNewLine();
  void DedentClosingBracket();
  void RunSelection(const application::PresentationState& state, std::vector<AppRequest>& requests);

  void OpenFile(const std::filesystem::path& path);
  bool Save(const std::filesystem::path& path);
  void Perform(ScriptEditorAction action, std::vector<AppRequest>& requests);
  void RequestAction(ScriptEditorAction action, std::vector<AppRequest>& requests);
  void SaveAs(ScriptEditorAction next);
  void RunCommand(const application::PresentationState& state, std::vector<AppRequest>& requests);
  void ApplyScriptResult(const application::PresentationState& state);

  /// @name The layout file's section
  /// @{
  void ReadIniLine(std::string_view line);
  [[nodiscard]] std::string WriteIniState() const;
  /// @}

  CodeEditor code;
  // Starts at a value that is neither 0 (dark) nor 1 (light), so the first theme compared with it
  // counts as a change.
  std::uint32_t paletteTheme = 0xFFFFFFFF;
  bool open = false;
  bool focusRequest = false;
  bool focused = false;
  std::optional<std::filesystem::path> file;
  std::vector<std::filesystem::path> recent;
  std::optional<std::filesystem::path> reopenFile;
  // A copy of the path, not an index or reference into `recent`, so it stays valid when that list
  // is reordered or trimmed.
  std::optional<std::filesystem::path> chosenRecent;
  std::string savedText;
  bool modified = false;
  std::optional<std::uint64_t> declinedUndoIndex;
  std::optional<FileDialogRequest> pendingDialog;
  ScriptEditorAction afterSaveAs = ScriptEditorAction::None;
  ScriptEditorAction afterPrompt = ScriptEditorAction::None;
  // ImGui matches OpenPopup to BeginPopupModal by ID stack, so a flag lets the popup be opened
  // where it is drawn, whoever asked for it.
  bool openPrompt = false;
  std::uint64_t seenResult = 0;
  std::string status;

 private:
  void SetDocument(std::string text, std::optional<std::filesystem::path> path);
  void AddRecent(const std::filesystem::path& path);
  void DrawToolbar(const application::PresentationState& state, std::vector<AppRequest>& requests);
  void HandleShortcuts(const application::PresentationState& state, std::vector<AppRequest>& requests);
  void DrawPrompt(std::vector<AppRequest>& requests);
  // ImGui writes its ini file only after something marks the settings dirty, and it cannot notice
  // changes to this class's own fields.
  void MarkSettingsDirty();
};

/// Whether two paths name the same file: by identity, or by equal text when that fails.
[[nodiscard]] bool SameScriptFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace gui
