// A code editing widget on ImGui's multi-line input: the text drawn in colours token by token
// over the transparent input, which holds only the lines around the cursor and the view; a
// line-number gutter, line markers, its own undo history, and the text, cursor and selection
// as lines and byte columns for the editing rules.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/ScriptLanguage.h"

struct ImGuiInputTextState;

namespace gui {

class CodeEditor {
 public:
  struct Marker {
    std::int32_t line = 0;
    ImU32 numberColor = 0;
    ImU32 textColor = 0;
    std::string tooltip;
  };

  void SetLanguage(const CodeLanguage* language) { language_ = language; }
  void SetPalette(const CodePalette& palette) { palette_ = palette; }
  [[nodiscard]] const CodePalette& Palette() const { return palette_; }
  /// Called after every edit, by the user or through Replace, Undo and Redo.
  std::function<void()> onChange;

  /// Replaces the whole text and clears the undo history; the cursor goes to the start.
  void SetText(std::string text);
  [[nodiscard]] const std::string& Text() const { return text_; }
  [[nodiscard]] std::int32_t LineCount() const { return static_cast<std::int32_t>(lineStarts_.size()); }
  [[nodiscard]] std::string_view Line(std::int32_t line) const;
  [[nodiscard]] std::vector<std::string_view> Lines() const;

  /// The undo position: the number of edits applied; undoing back returns it to its value.
  [[nodiscard]] std::uint64_t UndoIndex() const { return undoIndex_; }
  bool Undo();
  bool Redo();

  [[nodiscard]] CodePosition Cursor() const { return PositionOf(cursor_); }
  [[nodiscard]] bool HasSelection() const { return selectionStart_ != selectionEnd_; }
  [[nodiscard]] CodePosition SelectionStart() const { return PositionOf(std::min(selectionStart_, selectionEnd_)); }
  [[nodiscard]] CodePosition SelectionEnd() const { return PositionOf(std::max(selectionStart_, selectionEnd_)); }
  [[nodiscard]] std::string TextBetween(CodePosition from, CodePosition to) const;
  /// Replaces [from, to) with `text` as one undoable edit; the cursor goes after it.
  void Replace(CodePosition from, CodePosition to, std::string_view text);
  void SetCursor(CodePosition position);
  void SetSelection(CodePosition from, CodePosition to);

  void ClearMarkers() { markers_.clear(); }
  void AddMarker(Marker marker) { markers_.push_back(std::move(marker)); }
  [[nodiscard]] const std::vector<Marker>& Markers() const { return markers_; }
  void ScrollToLine(std::int32_t line) { scrollTarget_ = line; }
  void Focus() { focusRequest_ = true; }

  /// The lexer's state at the start of `line`, cached and invalidated from edited lines on.
  [[nodiscard]] LineLexState StateAt(std::int32_t line);

  /// Draws the widget into a child window `title` of `size`.
  void Render(const char* title, ImVec2 size, bool border, ImGuiWindowFlags flags);
  [[nodiscard]] bool IsActive() const { return active_; }

 private:
  struct Edit {
    std::size_t offset = 0;
    std::string removed;
    std::string inserted;
  };
  /// Inclusive line range.
  struct Span {
    std::int32_t first = 0;
    std::int32_t last = -1;
    friend bool operator==(const Span&, const Span&) = default;
  };
  static int Callback(ImGuiInputTextCallbackData* data);
  void Sync(ImGuiInputTextCallbackData* data);
  void Apply(const Edit& edit, bool forward);
  void Record(Edit edit);
  /// Replaces `removed` bytes at `offset`, keeping line starts, lexer states and the longest
  /// line up to date without rescanning the text.
  void Change(std::size_t offset, std::size_t removed, std::string_view inserted);
  [[nodiscard]] std::size_t LineLength(std::int32_t line) const;
  [[nodiscard]] std::size_t LongestLine();
  [[nodiscard]] std::size_t LineEnd(std::int32_t line) const;
  [[nodiscard]] std::size_t OffsetOf(CodePosition position) const;
  [[nodiscard]] CodePosition PositionOf(std::size_t offset) const;
  /// The lines the cursor, the selection and the view span.
  [[nodiscard]] Span Needed() const;
  [[nodiscard]] Span WantedWindow() const;
  [[nodiscard]] bool WindowHolds() const;
  void LoadWindow(ImGuiInputTextCallbackData* data, Span lines);
  /// Gives the input the model's text and cursor: in its state at once when it holds the
  /// keyboard and has run this frame, so a key typed in the next frame lands on the new text;
  /// else at its next callback.
  void Reload();
  void LoadState(ImGuiInputTextState& state, Span lines);
  void HandleNavigationKeys();
  void DrawText(ImDrawList& list, ImVec2 origin, float lineHeight, std::int32_t first, std::int32_t last);

  static constexpr std::uint64_t kNoRevision = ~std::uint64_t{0};

  const CodeLanguage* language_ = nullptr;
  CodePalette palette_ = DarkCodePalette();
  std::string text_;
  std::uint64_t revision_ = 0;                  ///< counts changes of text_
  std::string buffer_;                          ///< the input's copy of the window's lines
  Span window_{0, 0};                           ///< the lines the input holds, without the last one's line end
  Span placed_{0, 0};                           ///< the window the input is laid out for this frame
  Span visible_{0, 0};                          ///< the lines in view
  std::int32_t margin_ = 32;                    ///< lines kept in the input around what it needs
  std::uint64_t bufferRevision_ = kNoRevision;  ///< while inactive: the revision buffer_ shows
  std::vector<std::size_t> lineStarts_{0};
  std::vector<LineLexState> states_;  ///< states_[i]: the state at line i's start, valid so far
  std::size_t longest_ = 0;
  bool longestValid_ = false;
  std::vector<Edit> undo_;
  std::uint64_t undoIndex_ = 0;
  std::size_t cursor_ = 0;
  std::size_t selectionStart_ = 0;
  std::size_t selectionEnd_ = 0;
  std::vector<Marker> markers_;
  std::int32_t scrollTarget_ = -1;
  bool focusRequest_ = false;
  bool focusPending_ = false;                    ///< activated by a focus request: the input takes the model's cursor
  bool focusResumes_ = false;                    ///< that request resumes the last edit session where it stopped
  std::uint64_t sessionRevision_ = kNoRevision;  ///< the revision when the input last held the keyboard
  bool active_ = false;
  ImGuiID inputId_ = 0;
  int inputFrame_ = -1;       ///< the frame the input was last drawn in
  bool bufferStale_ = false;  ///< the input must take the model's text and cursor at its next callback
  bool tabTyped_ = false;
  std::int32_t lastCursorLine_ = -1;
};

}  // namespace gui
