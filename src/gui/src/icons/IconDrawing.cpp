// DrawIcon by number and IconLabel, on the published icon atlas and the heading font.
#include <algorithm>
#include <array>
#include <string>

#include "gui/IconAtlas.h"
#include "gui/Theme.h"

namespace gui {
namespace {

// Maps icon numbers to atlas names and draws them alone or above a heading with a subtitle. The
// order is the numbering callers use, so new names belong at the end. Numbers outside the table
// draw nothing.
constexpr std::array<const char*, 9> kIconNames = {"group",   "component", "selection", "material", "model",
                                                   "warning", "feedback",  "robot",     "more"};

void HeadingText(std::string_view title, float size) {
  ImGui::PushFont(FontFor(FontRole::Heading, size));
  const std::string text(title);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopFont();
}

}  // namespace

// The stroke grows with the size but stays at least 1 wide: size 20 gives 1.5, size 12 would give
// 0.9 and gets 1.
void DrawIcon(int icon, ImVec2 position, float size, ImU32 color) {
  if (icon < 0 || icon >= static_cast<int>(kIconNames.size()) || ImGui::GetCurrentContext() == nullptr) return;
  ImDrawList* drawList = ImGui::GetWindowDrawList();
  if (drawList == nullptr) return;
  IconAtlas::Draw(*drawList, kIconNames[static_cast<std::size_t>(icon)], position, size, color,
                  {std::max(0.075f * size, 1.0f), true});
}

void IconLabel(int icon, std::string_view title, std::string_view subtitle) {
  const ImU32 muted = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  // A low window gets the icon and title on one line instead of the tile.
  if (ImGui::GetWindowHeight() < 160.0f) {
    const float s = ImGui::GetFontSize();
    DrawIcon(icon, ImGui::GetCursorScreenPos(), s, muted);
    ImGui::Dummy({s, s});
    ImGui::SameLine();
    HeadingText(title, 16.0f);
  } else {
    ImGui::Spacing();
    const ImVec2 tile = ImGui::GetCursorScreenPos();
    // The 22 wide icon sits in the 40 wide tile with 9 on each side. Its 1.65 stroke equals
    // DrawIcon's 0.075 of the size.
    ImGui::GetWindowDrawList()->AddRectFilled(tile, {tile.x + 40, tile.y + 40}, ThemeColorU32(2), 10.0f);
    if (icon >= 0 && icon < static_cast<int>(kIconNames.size())) {
      IconAtlas::Draw(*ImGui::GetWindowDrawList(), kIconNames[static_cast<std::size_t>(icon)], {tile.x + 9, tile.y + 9},
                      22.0f, muted, {1.65f, true});
    }
    ImGui::Dummy({40, 40});
    ImGui::Spacing();
    HeadingText(title, 20.0f);
  }
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
  const std::string text(subtitle);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

}  // namespace gui
