/*
 * Offers recovery files in a modal list and turns the user's choices into requests for the
 * application. Open stores the entries and arms the popup; Draw, called every frame, opens it,
 * lists one row per entry and appends a ResolveRecoveryAction when a row's button is pressed.
 * RecoveryLocation and RecoveryTime make the text of a row.
 */
#include "gui/RecoveryDialog.h"

#include <imgui.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include "gui/WidgetKit.h"
#include "gui/WindowFit.h"

namespace gui {

std::string RecoveryLocation(const std::string& documentPath) {
  constexpr std::size_t kShown = 60;
  if (documentPath.empty()) return "Not saved yet";
  if (documentPath.size() <= kShown) return documentPath;
  // Keeps the last 60 bytes, then moves past UTF-8 continuation bytes so the cut can't split a
  // character. A 100-byte path starts at byte 40, or at 42 if bytes 40 and 41 continue a
  // character.
  std::size_t start = documentPath.size() - kShown;
  while (start < documentPath.size() && (static_cast<unsigned char>(documentPath[start]) & 0xC0u) == 0x80u) ++start;
  return "..." + documentPath.substr(start);
}

std::string RecoveryTime(const std::optional<std::int64_t>& ticks) {
  constexpr const char* kUnknown = "Unknown time";
  if (!ticks) return kUnknown;
  // Ticks are 100 ns steps from the time_t epoch, so 600'000'000 ticks are 60 seconds.
  const std::int64_t seconds = *ticks / 10'000'000;
  // Matters where time_t is narrower than 64 bits; there the cast below could change the value.
  if constexpr (sizeof(std::time_t) < sizeof(std::int64_t)) {
    if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max()) {
      return kUnknown;
    }
  }
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return kUnknown;
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  // strftime returns 0 when the text doesn't fit, and the buffer's content is then unspecified.
  return length == 0 ? std::string(kUnknown) : std::string(text, length);
}

void ImRecoveryDialog::Open(std::vector<RecoveryListEntry> entries) {
  entries_ = std::move(entries);
  openRequested_ = !entries_.empty();
}

void ImRecoveryDialog::Draw(std::vector<AppRequest>& requests) {
  // While another popup is open the request stays armed and is tried again next frame.
  if (openRequested_ && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
    openRequested_ = false;
    ImGui::OpenPopup(kTitle);
  }
  FitNextWindow(kTitle);
  if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted("Plenora closed before these changes were saved.");
  ImGui::TextDisabled("A restored model has unsaved changes and starts without undo history.");
  ImGui::Spacing();
  bool restored = false;
  // The erase waits until the loop is done, because it would shift the entries and leave `entry`
  // referring to the wrong one.
  std::optional<std::size_t> discarded;
  if (ImGui::BeginTable("Recovery files", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerH)) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const RecoveryListEntry& entry = entries_[i];
      // The row index keeps the equally named buttons of different rows apart.
      ImGui::PushID(static_cast<int>(i));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(entry.name.empty() ? "Untitled" : entry.name.c_str());
      ImGui::TextDisabled("%s", RecoveryLocation(entry.documentPath).c_str());
      if (!entry.documentPath.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", entry.documentPath.c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(RecoveryTime(entry.savedAt).c_str());
      ImGui::TableNextColumn();
      if (ImGui::Button("Restore")) {
        requests.emplace_back(application::ResolveRecoveryAction{entry.id, 0});
        restored = true;
      }
      ImGui::SameLine();
      if (ImGui::Button("Discard")) {
        requests.emplace_back(application::ResolveRecoveryAction{entry.id, 1});
        discarded = i;
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
    if (discarded) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*discarded));
  }
  ImGui::Spacing();
  ImGui::TextDisabled("Files you keep are offered again the next time Plenora starts.");
  ImGui::SetCursorPosX(std::max(ImGui::GetContentRegionAvail().x - 130.0f, ImGui::GetCursorPosX()));
  const bool keep = Button("Keep for Later", ButtonKind::Primary, 130.0f);
  // Restoring one entry closes the dialog and drops the rest from the list without a request for
  // them. Discarding keeps it open until the list is empty.
  if (restored || keep || entries_.empty() || ImGui::IsKeyPressed(ImGuiKey_Escape, true)) {
    entries_.clear();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace gui
