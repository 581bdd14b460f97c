// The code editing widget: the model's text, lines and undo history, the input synchronised
// through its callback, and the coloured lines, gutter and markers drawn over it.
#include "gui/CodeEditor.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstring>

namespace gui {

// Holds the whole text as the model and lets an ImGui text input edit just a window of lines
// around the view, the cursor and the selection. Edits made in code go through Apply and those
// typed go through Sync, which compares the input's buffer with the model; both end in Change,
// which keeps the line starts, lexer states and longest line in step with the text. When the model
// changes first, bufferStale_ makes the input take the model's text at its next callback. Render
// runs keys, input and drawing in that order, and the input's own text is invisible beneath the
// coloured lines.
std::string_view CodeEditor::Line(std::int32_t line) const {
  if (line < 0 || line >= LineCount()) return {};
  const std::size_t begin = lineStarts_[static_cast<std::size_t>(line)];
  const std::size_t end = line + 1 < LineCount() ? lineStarts_[static_cast<std::size_t>(line) + 1] - 1 : text_.size();
  return std::string_view(text_).substr(begin, end - begin);
}

// The views point into text_ and become invalid with the next change to it.
std::vector<std::string_view> CodeEditor::Lines() const {
  std::vector<std::string_view> lines;
  lines.reserve(lineStarts_.size());
  for (std::int32_t i = 0; i < LineCount(); ++i) lines.push_back(Line(i));
  return lines;
}

// Starts a new document: the history goes, the cursor returns to the start and onChange is not
// called.
void CodeEditor::SetText(std::string text) {
  text_ = std::move(text);
  ++revision_;
  undo_.clear();
  undoIndex_ = 0;
  cursor_ = selectionStart_ = selectionEnd_ = 0;
  // The first line starts at 0 even in an empty text, so at least one line exists. "ab\n" gives
  // the starts 0 and 3, the second being an empty last line.
  lineStarts_.assign(1, 0);
  for (std::size_t at = 0; (at = text_.find('\n', at)) != std::string::npos;) lineStarts_.push_back(++at);
  states_.clear();
  longestValid_ = false;
  bufferStale_ = true;
}

// Updates the line tables in place instead of scanning the text again. Removing 3 bytes at 1 from
// "ab\ncd\nef" and inserting "X" gives "aXd\nef": of the starts 0, 3 and 6, the 3 is dropped and
// the 6 moves by -2 to 4. Callers must pass a range that lies inside the text.
void CodeEditor::Change(std::size_t offset, std::size_t removed, std::string_view inserted) {
  const std::int32_t line = PositionOf(offset).line;
  // Must run before the text is replaced, since it measures the old lines. An insertion without a
  // newline can only lengthen a line, so it needs no such check.
  if (longestValid_ && (removed > 0 || inserted.find('\n') != std::string_view::npos)) {
    // The longest line may shrink: found again when next asked.
    const std::int32_t lastOld = PositionOf(offset + removed).line;
    for (std::int32_t i = line; i <= lastOld && longestValid_; ++i) longestValid_ = LineLength(i) != longest_;
  }
  text_.replace(offset, removed, inserted);
  ++revision_;
  // Starts after newlines inside the removed bytes go; later ones move; the inserted newlines add theirs.
  const auto from = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  // The start at offset itself stays, as its newline lies before the edit. A start at offset +
  // removed goes, because its newline was the last byte removed.
  const auto to = std::upper_bound(from, lineStarts_.end(), offset + removed);
  const auto delta = static_cast<std::ptrdiff_t>(inserted.size()) - static_cast<std::ptrdiff_t>(removed);
  for (auto it = to; it != lineStarts_.end(); ++it)
    *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + delta);
  std::vector<std::size_t> added;
  for (std::size_t at = 0; (at = inserted.find('\n', at)) != std::string_view::npos;) added.push_back(offset + ++at);
  const auto kept = lineStarts_.erase(from, to);
  lineStarts_.insert(kept, added.begin(), added.end());
  // An entry is the lexer state at the start of its line, so the edited line's own entry still
  // holds and those after it are dropped for StateAt to rebuild.
  if (states_.size() > static_cast<std::size_t>(line) + 1) states_.resize(static_cast<std::size_t>(line) + 1);
  if (longestValid_) {
    // The touched lines may now be the longest; the others did not change.
    const std::int32_t lastNew = PositionOf(offset + inserted.size()).line;
    for (std::int32_t i = line; i <= lastNew; ++i) longest_ = std::max(longest_, LineLength(i));
  }
}

// Counts the newline on every line but the last, and counts bytes, not characters. Change and
// LongestLine must both use this same measure for their comparison to hold.
std::size_t CodeEditor::LineLength(std::int32_t line) const {
  const std::size_t begin = lineStarts_[static_cast<std::size_t>(line)];
  return (line + 1 < LineCount() ? lineStarts_[static_cast<std::size_t>(line) + 1] : text_.size()) - begin;
}

// Scans the lines only after Change has marked the value as lost or SetText has replaced the text.
std::size_t CodeEditor::LongestLine() {
  if (!longestValid_) {
    longest_ = 0;
    for (std::int32_t i = 0; i < LineCount(); ++i) longest_ = std::max(longest_, LineLength(i));
    longestValid_ = true;
  }
  return longest_;
}

// The offset of the line's newline, or the text's end for the last line; the newline itself is not
// included.
std::size_t CodeEditor::LineEnd(std::int32_t line) const {
  return line + 1 < LineCount() ? lineStarts_[static_cast<std::size_t>(line) + 1] - 1 : text_.size();
}

// Lexes only as far as asked and keeps the results, so the first request for a deep line walks
// through the lines before it and later ones are plain lookups.
LineLexState CodeEditor::StateAt(std::int32_t line) {
  line = std::clamp(line, 0, LineCount() - 1);
  if (states_.empty()) states_.push_back({});
  while (static_cast<std::int32_t>(states_.size()) <= line) {
    const auto i = static_cast<std::int32_t>(states_.size()) - 1;
    states_.push_back(LexLine(Line(i), states_.back()));
  }
  return states_[static_cast<std::size_t>(line)];
}

// Accepts any position: lines before the text give 0, lines after it give the end, and a column
// past the line stops before its newline. Columns are bytes.
std::size_t CodeEditor::OffsetOf(CodePosition position) const {
  if (position.line < 0) return 0;
  if (position.line >= LineCount()) return text_.size();
  const std::size_t begin = lineStarts_[static_cast<std::size_t>(position.line)];
  const std::size_t length = Line(position.line).size();
  return begin + std::min<std::size_t>(static_cast<std::size_t>(std::max(position.column, 0)), length);
}

CodePosition CodeEditor::PositionOf(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto line = static_cast<std::int32_t>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) -
                                              lineStarts_.begin() - 1);
  return {line, static_cast<std::int32_t>(offset - lineStarts_[static_cast<std::size_t>(line)])};
}

std::string CodeEditor::TextBetween(CodePosition from, CodePosition to) const {
  const std::size_t a = OffsetOf(std::min(from, to));
  const std::size_t b = OffsetOf(std::max(from, to));
  return text_.substr(a, b - a);
}

// One routine serves both directions by swapping what goes out and what comes in. It leaves
// undoIndex_ to the caller and puts the cursor after the text that came in.
void CodeEditor::Apply(const Edit& edit, bool forward) {
  const std::string& out = forward ? edit.removed : edit.inserted;
  const std::string& in = forward ? edit.inserted : edit.removed;
  Change(edit.offset, out.size(), in);
  cursor_ = selectionStart_ = selectionEnd_ = edit.offset + in.size();
  Reload();
}

// undoIndex_ counts the edits now in effect, and those beyond it can be redone. After five edits
// and two undos it is 3, so a new edit drops the last two and becomes the fourth.
void CodeEditor::Record(Edit edit) {
  undo_.resize(static_cast<std::size_t>(undoIndex_));
  undo_.push_back(std::move(edit));
  ++undoIndex_;
}

void CodeEditor::Replace(CodePosition from, CodePosition to, std::string_view text) {
  const std::size_t a = OffsetOf(std::min(from, to));
  const std::size_t b = OffsetOf(std::max(from, to));
  // The removed text is copied before Apply changes text_, as undoing needs it later.
  Edit edit{a, text_.substr(a, b - a), std::string(text)};
  Apply(edit, true);
  Record(std::move(edit));
  if (onChange) onChange();
}

bool CodeEditor::Undo() {
  if (undoIndex_ == 0) return false;
  // Lowered first, because the last edit in effect sits one below the count; Redo uses the index
  // first and raises it afterwards.
  --undoIndex_;
  Apply(undo_[static_cast<std::size_t>(undoIndex_)], false);
  if (onChange) onChange();
  return true;
}

bool CodeEditor::Redo() {
  if (undoIndex_ >= undo_.size()) return false;
  Apply(undo_[static_cast<std::size_t>(undoIndex_)], true);
  ++undoIndex_;
  if (onChange) onChange();
  return true;
}

void CodeEditor::SetCursor(CodePosition position) { SetSelection(position, position); }

// The ends are not sorted: the cursor goes to the second one, so a selection can run backwards.
void CodeEditor::SetSelection(CodePosition from, CodePosition to) {
  selectionStart_ = OffsetOf(from);
  selectionEnd_ = cursor_ = OffsetOf(to);
  Reload();
}

// ImGui hands back the pointer given by Render. Returning 1 from the character filter discards the
// character, which keeps the tab itself out of the buffer.
int CodeEditor::Callback(ImGuiInputTextCallbackData* data) {
  auto& editor = *static_cast<CodeEditor*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
    // Tab inserts two spaces, added by the next callback.
    if (data->EventChar == '\t') {
      editor.tabTyped_ = true;
      return 1;
    }
    return 0;
  }
  if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways) editor.Sync(data);
  return 0;
}

// The input can place its cursor and selection only within the text it holds, so its window must
// reach both ends of the selection as well as the lines in view.
CodeEditor::Span CodeEditor::Needed() const {
  std::int32_t first = std::min(PositionOf(cursor_).line, visible_.first);
  std::int32_t last = std::max(PositionOf(cursor_).line, visible_.last);
  if (HasSelection()) {
    first = std::min({first, PositionOf(selectionStart_).line, PositionOf(selectionEnd_).line});
    last = std::max({last, PositionOf(selectionStart_).line, PositionOf(selectionEnd_).line});
  }
  // visible_ comes from the last Render, and the text may have become shorter since.
  return {std::clamp(first, 0, LineCount() - 1), std::clamp(last, 0, LineCount() - 1)};
}

CodeEditor::Span CodeEditor::WantedWindow() const {
  const Span needed = Needed();
  return {std::max(needed.first - margin_, 0), std::min(needed.last + margin_, LineCount() - 1)};
}

bool CodeEditor::WindowHolds() const {
  // Moved again once what is needed comes within half the margin of an edge that is not the
  // text's, or when the window has grown well past it.
  const Span needed = Needed();
  const std::int32_t slack = margin_ / 2;
  if (window_.first < 0 || window_.last >= LineCount() || window_.first > needed.first || window_.last < needed.last) {
    return false;
  }
  if (window_.first > 0 && needed.first - window_.first < slack) return false;
  if (window_.last < LineCount() - 1 && window_.last - needed.last < slack) return false;
  return window_.last - window_.first <= needed.last - needed.first + 4 * margin_;
}

// Replaces the input's whole buffer from within its callback, where ImGui allows this through
// DeleteChars and InsertChars.
void CodeEditor::LoadWindow(ImGuiInputTextCallbackData* data, Span lines) {
  window_ = lines;
  const std::size_t begin = lineStarts_[static_cast<std::size_t>(lines.first)];
  const std::size_t end = LineEnd(lines.last);
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, text_.data() + begin, text_.data() + end);
  // Model offsets become byte positions within the window; one that lies outside is moved to the
  // nearer edge.
  const auto local = [&](std::size_t offset) { return static_cast<int>(std::clamp(offset, begin, end) - begin); };
  data->CursorPos = local(cursor_);
  data->SelectionStart = HasSelection() ? local(selectionStart_) : data->CursorPos;
  data->SelectionEnd = HasSelection() ? local(selectionEnd_) : data->CursorPos;
  // Laid out for another window this frame: its selection would show on the wrong lines, so
  // it waits for the next frame (the colour is restored when the input's colours are popped).
  if (lines != placed_) ImGui::GetStyle().Colors[ImGuiCol_TextSelectedBg].w = 0.0f;
}

// Setting the flag first makes each early return below fall back to loading at the next callback.
// Writing into the input's state at once is left for the case where the input is active and has
// already run in this frame.
void CodeEditor::Reload() {
  bufferStale_ = true;
  if (!active_ || ImGui::GetCurrentContext() == nullptr || ImGui::GetActiveID() != inputId_) return;
  // Before the input in this frame: it would still act on the frame's keys (an Enter that made
  // the edit) after the change, so it takes the model at its callback instead.
  if (inputFrame_ != ImGui::GetFrameCount()) return;
  ImGuiInputTextState* state = ImGui::GetInputTextState(inputId_);
  // Not yet taken by the input: its activation reads the buffer at its callback.
  if (state == nullptr || focusPending_) return;
  LoadState(*state, WantedWindow());
  bufferStale_ = false;
}

// Does the work of LoadWindow outside the callback, by writing ImGui's own state. Its wide text,
// UTF-8 copy, lengths and cursor must all describe the same window.
void CodeEditor::LoadState(ImGuiInputTextState& state, Span lines) {
  window_ = lines;
  const std::size_t begin = lineStarts_[static_cast<std::size_t>(lines.first)];
  const std::size_t end = LineEnd(lines.last);
  const char* text = text_.data() + begin;
  const char* textEnd = text_.data() + end;
  // Never shrunk: the input sizes its UTF-8 copy from it and writes up to its capacity.
  const int length = static_cast<int>(end - begin);
  // One wide character per byte plus the terminator is enough, since a UTF-8 character takes at
  // least one byte.
  if (state.TextW.Size < length + 1) state.TextW.resize(length + 1);
  state.CurLenW = ImTextStrFromUtf8(state.TextW.Data, state.TextW.Size, text, textEnd);
  state.CurLenA = length;
  state.TextA.resize(std::max(state.TextA.Size, length + 1));
  std::memcpy(state.TextA.Data, text, static_cast<std::size_t>(length));
  state.TextA[length] = '\0';
  state.TextAIsValid = true;
  // The input counts its cursor in characters.
  const auto local = [&](std::size_t offset) {
    // Counts the characters up to the clamped offset: a two-byte letter followed by a digit is 3
    // bytes but 2 characters.
    return ImTextCountCharsFromUtf8(text, text + (std::clamp(offset, begin, end) - begin));
  };
  state.Stb.cursor = local(cursor_);
  state.Stb.select_start = HasSelection() ? local(selectionStart_) : state.Stb.cursor;
  state.Stb.select_end = HasSelection() ? local(selectionEnd_) : state.Stb.cursor;
  // Forgets the column remembered for moves up and down, which belonged to the old text.
  state.Stb.has_preferred_x = 0;
  state.CursorFollow = true;
  state.CursorAnimReset();
}

// Brings input and model together once per callback. The order matters: a stale buffer is replaced
// before it is compared, otherwise the old text would be taken for an edit, and a pending tab is
// inserted before the comparison so that it is recorded with it.
void CodeEditor::Sync(ImGuiInputTextCallbackData* data) {
  if (focusPending_ && !focusResumes_) {
    // Focused afresh, the input starts at the text's start, as a new input does.
    cursor_ = selectionStart_ = selectionEnd_ = 0;
  }
  focusPending_ = false;
  if (bufferStale_) {
    // The model changed since the input last saw it: the input takes the model's text.
    bufferStale_ = false;
    tabTyped_ = false;
    // What the input did with this frame's keys is dropped in favour of the model.
    LoadWindow(data, WantedWindow());
    return;
  }
  if (tabTyped_) {
    tabTyped_ = false;
    // A tab replaces the selection, as a typed character would. The cursor is set to the
    // selection's start, so the two spaces go where the removed text stood.
    if (data->HasSelection()) {
      const int a = std::min(data->SelectionStart, data->SelectionEnd);
      data->DeleteChars(a, std::abs(data->SelectionEnd - data->SelectionStart));
      data->CursorPos = a;
    }
    data->InsertChars(data->CursorPos, "  ");
    data->SelectionStart = data->SelectionEnd = data->CursorPos;
  }
  const std::size_t begin = lineStarts_[static_cast<std::size_t>(window_.first)];
  // A view into text_, so the edit below copies its parts before Change alters the text.
  const std::string_view was = std::string_view(text_).substr(begin, LineEnd(window_.last) - begin);
  const std::string_view now(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  if (now != was) {
    // One edit: the changed middle between the common start and end.
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(now.size(), was.size());
    while (prefix < shorter && now[prefix] == was[prefix]) ++prefix;
    // Bounded by what the prefix left over, so the two ends cannot overlap. From "abc" to "abbc"
    // the prefix is 2 and the suffix 1, which leaves nothing removed and one "b" inserted at
    // offset 2.
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && now[now.size() - 1 - suffix] == was[was.size() - 1 - suffix]) ++suffix;
    Edit edit{begin + prefix, std::string(was.substr(prefix, was.size() - prefix - suffix)),
              std::string(now.substr(prefix, now.size() - prefix - suffix))};
    Change(edit.offset, edit.removed.size(), edit.inserted);
    // The window still begins at the same line, but typed or deleted newlines change where it
    // ends.
    window_.last = PositionOf(begin + now.size()).line;
    Record(std::move(edit));
    if (onChange) onChange();
  }
  // The callback counts positions in bytes from the window's start, so adding begin gives model
  // offsets.
  cursor_ = begin + static_cast<std::size_t>(data->CursorPos);
  if (data->SelectionStart == data->SelectionEnd) {
    selectionStart_ = selectionEnd_ = cursor_;
  } else {
    selectionStart_ = begin + static_cast<std::size_t>(data->SelectionStart);
    selectionEnd_ = begin + static_cast<std::size_t>(data->SelectionEnd);
  }
  // Checked after the cursor and selection are taken over, because Needed reads them.
  if (!WindowHolds()) LoadWindow(data, WantedWindow());
}

void CodeEditor::HandleNavigationKeys() {
  // Moves that reach past the input's window: made on the model, which the input takes at its
  // callback, after its own handling of the same keys.
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiKey_A)) {
    selectionStart_ = 0;
    selectionEnd_ = cursor_ = text_.size();
    bufferStale_ = true;
    return;
  }
  std::size_t target = 0;
  if (io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_Home)) {
    target = 0;
  } else if (io.KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_End)) {
    target = text_.size();
  } else if (ImGui::IsKeyPressed(ImGuiKey_PageUp) || ImGui::IsKeyPressed(ImGuiKey_PageDown)) {
    const std::int32_t page = std::max(visible_.last - visible_.first - 1, 1);
    CodePosition position = PositionOf(cursor_);
    position.line =
        std::clamp(position.line + (ImGui::IsKeyPressed(ImGuiKey_PageUp) ? -page : page), 0, LineCount() - 1);
    target = OffsetOf(position);
  } else {
    return;
  }
  // selectionStart_ is the fixed end. Shift keeps it and moves the other end to the target;
  // without Shift both ends meet there.
  const std::size_t anchor = HasSelection() ? selectionStart_ : cursor_;
  cursor_ = selectionEnd_ = target;
  selectionStart_ = io.KeyShift ? anchor : target;
  bufferStale_ = true;
}

// The keys come before the input, so a change made by undo or navigation is marked stale and
// loaded at this frame's callback. The visible range must be known before the input is placed, and
// the drawing follows last so that it shows the text as edited in this frame.
void CodeEditor::Render(const char* title, ImVec2 size, bool border, ImGuiWindowFlags flags) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, palette_[static_cast<std::size_t>(CodeColor::Background)]);
  const bool shown =
      ImGui::BeginChild(title, size, border ? ImGuiChildFlags_Border : 0, flags | ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PopStyleColor();
  if (!shown) {
    // ImGui requires EndChild even when BeginChild returns false.
    ImGui::EndChild();
    return;
  }
  const float lineHeight = ImGui::GetFontSize();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float digitWidth = ImGui::CalcTextSize("0").x;
  const int digits = static_cast<int>(std::to_string(LineCount()).size());
  // Wide enough for three digits at least, so the text does not shift when a short file passes 9
  // or 99 lines.
  const float gutter = digitWidth * static_cast<float>(std::max(digits, 3)) + 12.0f;

  // Own undo history; the input's is off.
  if (active_) {
    if (ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiKey_Z)) {
      (void)Undo();
    } else if (ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiKey_Y) ||
               ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_Z)) {
      (void)Redo();
    }
    HandleNavigationKeys();
  }

  const std::size_t longest = LongestLine();
  const ImVec2 textSize{digitWidth * static_cast<float>(longest + 2) + style.FramePadding.x * 2,
                        lineHeight * static_cast<float>(LineCount() + 1) + style.FramePadding.y * 2};
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 area{std::max(textSize.x, avail.x - gutter), std::max(textSize.y, avail.y)};
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 textMin{start.x + gutter, start.y};
  const ImVec2 origin{textMin.x + style.FramePadding.x, textMin.y + style.FramePadding.y};

  // Visible lines only.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float top = window->InnerRect.Min.y;
  const float bottom = window->InnerRect.Max.y;
  const std::int32_t first = std::clamp(static_cast<std::int32_t>((top - origin.y) / lineHeight), 0, LineCount() - 1);
  // One line more than computed, so that a line cut off by the lower edge is drawn too.
  const std::int32_t last =
      std::clamp(static_cast<std::int32_t>((bottom - origin.y) / lineHeight) + 1, 0, LineCount() - 1);
  visible_ = {first, last};
  margin_ = last - first + 17;

  // Activated by id: focusing by tabbing skips an input that takes Tab.
  if (focusRequest_) {
    // Taken inside the child window with the label used for the input below, as ImGui derives the
    // id from both.
    const ImGuiID id = ImGui::GetID("##text");
    // The input's state is still this one's and the text unchanged: the cursor stays.
    focusResumes_ = ImGui::GetInputTextState(id) != nullptr && sessionRevision_ == revision_;
    ImGui::ActivateItemByID(id);
    focusRequest_ = false;
    focusPending_ = true;
  }
  if (active_) {
    // A window scrolled out of view would hide the input: it moves to the view at once.
    if (window_.first > last || window_.last < first || window_.last >= LineCount()) bufferStale_ = true;
    if (bufferStale_) window_ = WantedWindow();
  } else {
    // Without the keyboard the input holds the lines in view, so a click lands on its text.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) focusPending_ = false;
    // While a requested focus is on its way, the first callback has to load the model's window,
    // since the buffer holds just the lines in view.
    bufferStale_ = focusPending_;
    // One line beyond the view on each side is included; the buffer is copied again only when this
    // range or the text's revision changes.
    const Span shown{std::max(first - 1, 0), std::min(last + 1, LineCount() - 1)};
    if (shown != window_ || bufferRevision_ != revision_) {
      window_ = shown;
      const std::size_t begin = lineStarts_[static_cast<std::size_t>(shown.first)];
      buffer_.assign(text_, begin, LineEnd(shown.last) - begin);
      bufferRevision_ = revision_;
    }
  }
  placed_ = window_;
  const float windowTop = lineHeight * static_cast<float>(window_.first);
  // At the text's end the input is stretched over the rest of the area, so a click below the last
  // line still reaches it.
  const float windowHeight =
      window_.last >= LineCount() - 1
          ? area.y - windowTop
          : lineHeight * static_cast<float>(window_.last - window_.first + 1) + style.FramePadding.y * 2;
  ImGui::SetCursorScreenPos({textMin.x, textMin.y + windowTop});
  // The input's text is transparent because DrawText paints the coloured version in the same
  // place; the selection remains the input's own.
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, palette_[static_cast<std::size_t>(CodeColor::Selection)]);
  const bool changed =
      ImGui::InputTextMultiline("##text", &buffer_, {area.x, windowHeight},
                                ImGuiInputTextFlags_NoUndoRedo | ImGuiInputTextFlags_AllowTabInput |
                                    ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_CallbackCharFilter,
                                &CodeEditor::Callback, this);
  // Also brings back the selection colour that LoadWindow may have made transparent during the
  // callback.
  ImGui::PopStyleColor(3);
  // Reload compares these with ImGui's active item and frame to tell whether the input has already
  // run.
  inputId_ = ImGui::GetItemID();
  inputFrame_ = ImGui::GetFrameCount();
  active_ = ImGui::IsItemActive();
  // Taken again once the input lets go: it may have written its own copy back.
  if (active_ || changed) bufferRevision_ = kNoRevision;
  // Lets a later focus request see whether the text has changed since the input last had the
  // keyboard.
  if (active_) sessionRevision_ = revision_;
  // The whole text's extent, for the scroll range.
  ImGui::SetCursorScreenPos(textMin);
  ImGui::Dummy(area);

  ImDrawList& list = *window->DrawList;
  // Markers' tint under the text, then the text and the gutter over the input.
  for (const Marker& marker : markers_) {
    if (marker.line < first || marker.line > last) continue;
    const float y = origin.y + lineHeight * static_cast<float>(marker.line);
    list.AddRectFilled({textMin.x, y}, {textMin.x + std::max(textSize.x, avail.x), y + lineHeight}, marker.textColor);
  }
  DrawText(list, origin, lineHeight, first, last);
  const CodePosition cursor = Cursor();

  // Painted after the text and placed by the window's edge, so the gutter stays put and covers
  // lines scrolled sideways beneath it.
  list.AddRectFilled({window->InnerRect.Min.x, top}, {window->InnerRect.Min.x + gutter - 4, bottom},
                     palette_[static_cast<std::size_t>(CodeColor::LineNumberBackground)]);

  for (std::int32_t i = first; i <= last; ++i) {
    ImU32 color =
        palette_[static_cast<std::size_t>(i == cursor.line ? CodeColor::CurrentLineNumber : CodeColor::LineNumber)];
    const Marker* marked = nullptr;
    // If several markers name the same line, the last one sets the number's colour and the
    // tooltip.
    for (const Marker& marker : markers_) {
      if (marker.line == i) marked = &marker;
    }
    if (marked != nullptr) color = marked->numberColor;
    const std::string number = std::to_string(i + 1);
    const float y = origin.y + lineHeight * static_cast<float>(i);
    // Right-aligned, ending 8 before the gutter's full width and so 4 inside its painted
    // background.
    const float x = window->InnerRect.Min.x + gutter - 8 - ImGui::CalcTextSize(number.c_str()).x;
    list.AddText({x, y}, color, number.c_str());
    if (marked != nullptr &&
        ImGui::IsMouseHoveringRect({window->InnerRect.Min.x, y}, {window->InnerRect.Min.x + gutter, y + lineHeight})) {
      ImGui::SetTooltip("%s", marked->tooltip.c_str());
    }
  }
  if (active_) {
    const std::string_view line = Line(cursor.line);
    const float x = origin.x + ImGui::CalcTextSize(line.data(), line.data() + cursor.column).x;
    const float y = origin.y + lineHeight * static_cast<float>(cursor.line);
    list.AddLine({x, y}, {x, y + lineHeight}, palette_[static_cast<std::size_t>(CodeColor::Cursor)]);
  }
  // Scrolling: a requested line centred; otherwise the cursor's line kept in view.
  const float visible = bottom - top;
  // A requested line is used once and goes before following the cursor.
  if (scrollTarget_ >= 0) {
    ImGui::SetScrollY(std::max(0.0f, lineHeight * static_cast<float>(scrollTarget_) - visible * 0.5f));
    scrollTarget_ = -1;
  } else if (active_ && cursor.line != lastCursorLine_) {
    const float y = lineHeight * static_cast<float>(cursor.line) + style.FramePadding.y;
    const float scroll = ImGui::GetScrollY();
    // Scrolls just far enough to bring the line in at the top; below, one extra line height is
    // added. This happens when the cursor changes line, so the user can scroll away from a resting
    // cursor.
    if (y < scroll) ImGui::SetScrollY(y);
    if (y + lineHeight > scroll + visible) ImGui::SetScrollY(y + lineHeight * 2 - visible);
  }
  lastCursorLine_ = cursor.line;
  ImGui::EndChild();
}

// Draws each line from the lexer state at its start, which lets constructs that span lines keep
// their colour when the first of them is out of view.
void CodeEditor::DrawText(ImDrawList& list, ImVec2 origin, float lineHeight, std::int32_t first, std::int32_t last) {
  for (std::int32_t i = first; i <= last; ++i) {
    const std::string_view line = Line(i);
    if (line.empty()) continue;
    const float y = origin.y + lineHeight * static_cast<float>(i);
    float x = origin.x;
    const LineLexState state = StateAt(i);
    const auto draw = [&](std::size_t begin, std::size_t end, CodeColor color) {
      const char* a = line.data() + begin;
      const char* b = line.data() + end;
      list.AddText({x, y}, palette_[static_cast<std::size_t>(color)], a, b);
      // Each piece starts where the one before ended, so the tokens must cover the line in order,
      // blanks included, for the text to match the input's cursor positions.
      x += ImGui::CalcTextSize(a, b).x;
    };
    // Without a language the whole line is one piece in the default colour.
    if (language_ == nullptr) {
      draw(0, line.size(), CodeColor::Default);
      continue;
    }
    for (const CodeToken& token : ColorLine(*language_, line, state)) draw(token.begin, token.end, token.color);
  }
}

}  // namespace gui
