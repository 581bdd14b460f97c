// The code editing widget: the model's text, lines and undo history, the input synchronised
// through its callback, and the coloured lines, gutter and markers drawn over it.
#include "gui/CodeEditor.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstring>

namespace gui {

std::string_view CodeEditor::Line(std::int32_t line) const {
  if (line < 0 || line >= LineCount()) return {};
  const std::size_t begin = lineStarts_[static_cast<std::size_t>(line)];
  const std::size_t end = line + 1 < LineCount() ? lineStarts_[static_cast<std::size_t>(line) + 1] - 1 : text_.size();
  return std::string_view(text_).substr(begin, end - begin);
}

std::vector<std::string_view> CodeEditor::Lines() const {
  std::vector<std::string_view> lines;
  lines.reserve(lineStarts_.size());
  for (std::int32_t i = 0; i < LineCount(); ++i) lines.push_back(Line(i));
  return lines;
}

void CodeEditor::SetText(std::string text) {
  text_ = std::move(text);
  undo_.clear();
  undoIndex_ = 0;
  cursor_ = selectionStart_ = selectionEnd_ = 0;
  Rebuild(0);
  bufferStale_ = true;
}

void CodeEditor::Rebuild(std::size_t fromOffset) {
  // Line starts before the edit stay; states are valid up to the edited line.
  const auto keep = static_cast<std::size_t>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), fromOffset) -
                                             lineStarts_.begin());
  const std::size_t kept = std::max<std::size_t>(keep, 1);
  lineStarts_.resize(kept);
  std::size_t at = lineStarts_.back();
  while ((at = text_.find('\n', at)) != std::string::npos) lineStarts_.push_back(++at);
  if (states_.size() > kept) states_.resize(kept);
}

LineLexState CodeEditor::StateAt(std::int32_t line) {
  line = std::clamp(line, 0, LineCount() - 1);
  if (states_.empty()) states_.push_back({});
  while (static_cast<std::int32_t>(states_.size()) <= line) {
    const auto i = static_cast<std::int32_t>(states_.size()) - 1;
    states_.push_back(LexLine(Line(i), states_.back()));
  }
  return states_[static_cast<std::size_t>(line)];
}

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

void CodeEditor::Apply(const Edit& edit, bool forward) {
  const std::string& out = forward ? edit.removed : edit.inserted;
  const std::string& in = forward ? edit.inserted : edit.removed;
  text_.replace(edit.offset, out.size(), in);
  cursor_ = selectionStart_ = selectionEnd_ = edit.offset + in.size();
  Rebuild(edit.offset);
  bufferStale_ = true;
}

void CodeEditor::Record(Edit edit) {
  undo_.resize(static_cast<std::size_t>(undoIndex_));
  undo_.push_back(std::move(edit));
  ++undoIndex_;
}

void CodeEditor::Replace(CodePosition from, CodePosition to, std::string_view text) {
  const std::size_t a = OffsetOf(std::min(from, to));
  const std::size_t b = OffsetOf(std::max(from, to));
  Edit edit{a, text_.substr(a, b - a), std::string(text)};
  Apply(edit, true);
  Record(std::move(edit));
  if (onChange) onChange();
}

bool CodeEditor::Undo() {
  if (undoIndex_ == 0) return false;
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

void CodeEditor::SetSelection(CodePosition from, CodePosition to) {
  selectionStart_ = OffsetOf(from);
  selectionEnd_ = cursor_ = OffsetOf(to);
  bufferStale_ = true;
}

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

void CodeEditor::Sync(ImGuiInputTextCallbackData* data) {
  if (bufferStale_) {
    // The model changed since the input last saw it: the input takes the model's text.
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, text_.c_str(), text_.c_str() + text_.size());
    data->CursorPos = static_cast<int>(cursor_);
    data->SelectionStart = static_cast<int>(selectionStart_);
    data->SelectionEnd = static_cast<int>(selectionEnd_);
    bufferStale_ = false;
    tabTyped_ = false;
    return;
  }
  if (tabTyped_) {
    tabTyped_ = false;
    if (data->HasSelection()) {
      const int a = std::min(data->SelectionStart, data->SelectionEnd);
      data->DeleteChars(a, std::abs(data->SelectionEnd - data->SelectionStart));
      data->CursorPos = a;
    }
    data->InsertChars(data->CursorPos, "  ");
    data->SelectionStart = data->SelectionEnd = data->CursorPos;
  }
  const std::string_view now(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  if (now != text_) {
    // One edit: the changed middle between the common start and end.
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(now.size(), text_.size());
    while (prefix < shorter && now[prefix] == text_[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && now[now.size() - 1 - suffix] == text_[text_.size() - 1 - suffix]) ++suffix;
    Edit edit{prefix, text_.substr(prefix, text_.size() - prefix - suffix),
              std::string(now.substr(prefix, now.size() - prefix - suffix))};
    text_.assign(now);
    Rebuild(prefix);
    Record(std::move(edit));
    if (onChange) onChange();
  }
  cursor_ = static_cast<std::size_t>(data->CursorPos);
  selectionStart_ = static_cast<std::size_t>(data->SelectionStart);
  selectionEnd_ = static_cast<std::size_t>(data->SelectionEnd);
}

void CodeEditor::Render(const char* title, ImVec2 size, bool border, ImGuiWindowFlags flags) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, palette_[static_cast<std::size_t>(CodeColor::Background)]);
  const bool shown =
      ImGui::BeginChild(title, size, border ? ImGuiChildFlags_Border : 0, flags | ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PopStyleColor();
  if (!shown) {
    ImGui::EndChild();
    return;
  }
  const float lineHeight = ImGui::GetFontSize();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float digitWidth = ImGui::CalcTextSize("0").x;
  const int digits = static_cast<int>(std::to_string(LineCount()).size());
  const float gutter = digitWidth * static_cast<float>(std::max(digits, 3)) + 12.0f;

  // Own undo history; the input's is off.
  if (active_) {
    if (ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiKey_Z)) {
      (void)Undo();
    } else if (ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiKey_Y) ||
               ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_Z)) {
      (void)Redo();
    }
  }
  if (!active_ && buffer_ != text_) buffer_ = text_;
  if (!active_) bufferStale_ = false;

  std::size_t longest = 0;
  for (std::int32_t i = 0; i < LineCount(); ++i) {
    const std::size_t begin = lineStarts_[static_cast<std::size_t>(i)];
    const std::size_t end = i + 1 < LineCount() ? lineStarts_[static_cast<std::size_t>(i) + 1] : text_.size();
    longest = std::max(longest, end - begin);
  }
  const ImVec2 textSize{digitWidth * static_cast<float>(longest + 2) + style.FramePadding.x * 2,
                        lineHeight * static_cast<float>(LineCount() + 1) + style.FramePadding.y * 2};
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + gutter);
  // Activated by id: focusing by tabbing skips an input that takes Tab.
  if (focusRequest_) {
    ImGui::ActivateItemByID(ImGui::GetID("##text"));
    focusRequest_ = false;
  }
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, palette_[static_cast<std::size_t>(CodeColor::Selection)]);
  ImGui::InputTextMultiline("##text", &buffer_, {std::max(textSize.x, avail.x - gutter), std::max(textSize.y, avail.y)},
                            ImGuiInputTextFlags_NoUndoRedo | ImGuiInputTextFlags_AllowTabInput |
                                ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_CallbackCharFilter,
                            &CodeEditor::Callback, this);
  ImGui::PopStyleColor(3);
  active_ = ImGui::IsItemActive();
  const ImVec2 itemMin = ImGui::GetItemRectMin();
  const ImVec2 origin{itemMin.x + style.FramePadding.x, itemMin.y + style.FramePadding.y};

  // Visible lines only.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float top = window->InnerRect.Min.y;
  const float bottom = window->InnerRect.Max.y;
  const std::int32_t first = std::clamp(static_cast<std::int32_t>((top - origin.y) / lineHeight), 0, LineCount() - 1);
  const std::int32_t last =
      std::clamp(static_cast<std::int32_t>((bottom - origin.y) / lineHeight) + 1, 0, LineCount() - 1);
  ImDrawList& list = *window->DrawList;
  // Markers' tint under the text, then the text and the gutter over the input.
  for (const Marker& marker : markers_) {
    if (marker.line < first || marker.line > last) continue;
    const float y = origin.y + lineHeight * static_cast<float>(marker.line);
    list.AddRectFilled({itemMin.x, y}, {itemMin.x + std::max(textSize.x, avail.x), y + lineHeight}, marker.textColor);
  }
  DrawText(list, origin, lineHeight, first, last);
  const CodePosition cursor = Cursor();

  list.AddRectFilled({window->InnerRect.Min.x, top}, {window->InnerRect.Min.x + gutter - 4, bottom},
                     palette_[static_cast<std::size_t>(CodeColor::LineNumberBackground)]);

  for (std::int32_t i = first; i <= last; ++i) {
    ImU32 color =
        palette_[static_cast<std::size_t>(i == cursor.line ? CodeColor::CurrentLineNumber : CodeColor::LineNumber)];
    const Marker* marked = nullptr;
    for (const Marker& marker : markers_) {
      if (marker.line == i) marked = &marker;
    }
    if (marked != nullptr) color = marked->numberColor;
    const std::string number = std::to_string(i + 1);
    const float y = origin.y + lineHeight * static_cast<float>(i);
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
  if (scrollTarget_ >= 0) {
    ImGui::SetScrollY(std::max(0.0f, lineHeight * static_cast<float>(scrollTarget_) - visible * 0.5f));
    scrollTarget_ = -1;
  } else if (active_ && cursor.line != lastCursorLine_) {
    const float y = lineHeight * static_cast<float>(cursor.line) + style.FramePadding.y;
    const float scroll = ImGui::GetScrollY();
    if (y < scroll) ImGui::SetScrollY(y);
    if (y + lineHeight > scroll + visible) ImGui::SetScrollY(y + lineHeight * 2 - visible);
  }
  lastCursorLine_ = cursor.line;
  ImGui::EndChild();
}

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
      x += ImGui::CalcTextSize(a, b).x;
    };
    if (language_ == nullptr) {
      draw(0, line.size(), CodeColor::Default);
      continue;
    }
    for (const CodeToken& token : ColorLine(*language_, line, state)) draw(token.begin, token.end, token.color);
  }
}

}  // namespace gui
