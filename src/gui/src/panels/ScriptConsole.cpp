// The script console: transcript output, the input line with its history and the quick
// second Enter that ends a multi-line input.
#include "gui/ScriptConsole.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "gui/WindowFit.h"

namespace gui {

MenuEntry ImScriptConsole::GetMenuEntry() {
  return MenuEntry::Toggle(kWindowName, open, true, [this] {
    open = !open;
    focusInput = open;
  });
}

void ImScriptConsole::Submit(std::vector<AppRequest>& requests) {
  if (!input.empty() && (history.empty() || history.back() != input)) history.push_back(input);
  historyPosition = history.size();
  requests.emplace_back(application::SubmitConsoleLineAction{std::exchange(input, {})});
  enterGraceFrames = 2;
}

std::optional<std::string> ImScriptConsole::Browse(int step) {
  const std::uint64_t before = historyPosition;
  if (step < 0 && historyPosition > 0) --historyPosition;
  if (step > 0 && historyPosition < history.size()) ++historyPosition;
  if (historyPosition == before) return std::nullopt;
  return historyPosition < history.size() ? history[historyPosition] : std::string();
}

void ImScriptConsole::Draw(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  if (!state.scriptingAvailable) return;
  if (state.consoleRevision != seenRevision) {
    seenRevision = state.consoleRevision;
    if (state.consoleText && !state.consoleText->empty()) {
      open = true;
      scrollToBottom = true;
    }
  }
  if (!open) return;
  FitNextWindow(kWindowName, {700, 350});
  if (!ImGui::Begin(kWindowName, &open, ImGuiWindowFlags_NoFocusOnAppearing)) {
    ImGui::End();
    return;
  }
  const float inputRow = ImGui::GetFrameHeightWithSpacing();
  if (ImGui::BeginChild("Output", {0, -inputRow}, 0, ImGuiWindowFlags_HorizontalScrollbar)) {
    if (state.consoleText) {
      if (state.consoleRevision != measuredRevision || state.consoleText->size() != measuredSize ||
          ImGui::GetFontSize() != measuredFontSize) {
        measuredRevision = state.consoleRevision;
        measuredFontSize = ImGui::GetFontSize();
        MeasureLines(*state.consoleText);
      }
      DrawTranscript(*state.consoleText);
    }
    if (scrollToBottom) {
      ImGui::SetScrollHereY(1.0f);
      scrollToBottom = false;
    }
    if (ImGui::BeginPopupContextWindow("OutputMenu", ImGuiPopupFlags_MouseButtonRight)) {
      if (ImGui::MenuItem("Copy All")) ImGui::SetClipboardText(state.consoleText ? state.consoleText->c_str() : "");
      if (ImGui::MenuItem("Clear")) requests.emplace_back(application::ClearConsoleAction{});
      ImGui::EndPopup();
    }
  }
  ImGui::EndChild();
  DrawInput(state, requests);
  ImGui::End();
}

void ImScriptConsole::MeasureLines(const std::string& text) {
  measuredSize = text.size();
  lineStarts.assign(1, 0);
  widestLine = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n') continue;
    widestLine = std::max(widestLine, ImGui::CalcTextSize(text.data() + start, text.data() + i).x);
    start = i + 1;
    if (i < text.size()) lineStarts.push_back(start);
  }
}

// Only the lines in view are drawn; the widest line keeps the horizontal scroll range.
void ImScriptConsole::DrawTranscript(const std::string& text) {
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(lineStarts.size()), ImGui::GetTextLineHeightWithSpacing());
  while (clipper.Step()) {
    for (int line = clipper.DisplayStart; line < clipper.DisplayEnd; ++line) {
      const std::size_t begin = lineStarts[line];
      const std::size_t end = line + 1 < static_cast<int>(lineStarts.size()) ? lineStarts[line + 1] - 1 : text.size();
      ImGui::TextUnformatted(text.data() + begin, text.data() + end);
    }
  }
  clipper.End();
  ImGui::Dummy({widestLine, 0});
}

void ImScriptConsole::DrawInput(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(state.consoleContinuation ? "..." : ">");
  ImGui::SameLine();
  // A field that was active when editing stopped takes no more text.
  if (!state.canEdit && ImGui::GetActiveID() == ImGui::GetID("##Input")) ImGui::ClearActiveID();
  ImGui::BeginDisabled(!state.canEdit);
  ImGui::SetNextItemWidth(-1.0f);
  // A window's first frame drops focus requests: keep the request until it is drawn. The
  // window takes the focus first: a request made while another window's focus scope (the menu
  // that opened the console) still holds the navigation never lands on the field.
  if (focusInput && !ImGui::IsWindowAppearing()) {
    ImGui::SetWindowFocus();
    ImGui::SetKeyboardFocusHere();
    focusInput = false;
  }
  const auto callback = [](ImGuiInputTextCallbackData* data) -> int {
    auto& console = *static_cast<ImScriptConsole*>(data->UserData);
    if (data->EventFlag != ImGuiInputTextFlags_CallbackHistory) return 0;
    const int step = data->EventKey == ImGuiKey_UpArrow ? -1 : data->EventKey == ImGuiKey_DownArrow ? 1 : 0;
    if (step == 0) return 0;
    if (const std::optional<std::string> text = console.Browse(step)) {
      data->DeleteChars(0, data->BufTextLen);
      data->InsertChars(0, text->c_str());
    }
    return 0;
  };
  // Enter keeps the field active (emptied below): a field that lets go of the keyboard on Enter
  // and takes it back a frame later drops the keys typed in between.
  ImGuiIO& io = ImGui::GetIO();
  const bool keepActive = io.ConfigInputTextEnterKeepActive;
  io.ConfigInputTextEnterKeepActive = true;
  const bool entered = ImGui::InputText(
      "##Input", &input, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory, callback, this);
  io.ConfigInputTextEnterKeepActive = keepActive;
  const ImGuiID field = ImGui::GetItemID();
  const bool active = ImGui::IsItemActive();
  bool submit = entered;
  if (!entered && enterGraceFrames >= 1) {
    --enterGraceFrames;
    submit = state.canEdit && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
             ImGui::IsKeyPressed(ImGuiKey_Enter, false);
  }
  ImGui::EndDisabled();
  if (submit && state.canEdit) {
    Submit(requests);
    if (ImGuiInputTextState* edited = ImGui::GetInputTextState(field); active && edited != nullptr) {
      edited->ClearText();
    } else {
      ImGui::SetKeyboardFocusHere(-1);
    }
  }
}

}  // namespace gui
