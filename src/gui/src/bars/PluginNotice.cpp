/*
 * Shows the latest plugin notice as a fading box near the bottom centre of the given area, drawn
 * on the foreground list over the windows. A change of the notice count starts the clock, and the
 * box, its wrap width and its opacity are returned while it shows.
 */
#include "gui/PluginNotice.h"

#include <algorithm>

#include "gui/Theme.h"

namespace gui {

std::optional<PluginNoticeBox> PluginNotice::Draw(const application::PresentationState& state, float left, float,
                                                  float right, float bottom) {
  const double now = ImGui::GetTime();
  // The count is compared, not the text, so the same message sent twice starts its time anew.
  if (state.pluginNoticeCount != lastCount_) {
    lastCount_ = state.pluginNoticeCount;
    shownAt_ = now;
  }
  const double elapsed = now - shownAt_;
  if (state.pluginNoticeCount == 0 || state.pluginNotice.empty() || elapsed > kShownSeconds) return std::nullopt;
  const float width = right - left;
  const float wrap = std::min(width - kSideMargin, kMaxWrapWidth);
  if (wrap <= 0.0f) return std::nullopt;

  const char* text = state.pluginNotice.c_str();
  const char* end = text + state.pluginNotice.size();
  const ImVec2 size = ImGui::CalcTextSize(text, end, false, wrap);
  const ImVec2 box{size.x + 2 * kPaddingX, size.y + 2 * kPaddingY};
  PluginNoticeBox drawn;
  drawn.min = {left + (width - box.x) * 0.5f, bottom - kGapBelow - box.y};
  drawn.max = {drawn.min.x + box.x, bottom - kGapBelow};
  drawn.wrapWidth = wrap;
  // Full until half a second before the end, then falling evenly: with 0.25 seconds left it is
  // 0.5.
  drawn.opacity = static_cast<float>(std::clamp(2.0 * (kShownSeconds - elapsed), 0.0, 1.0));

  ImDrawList& list = *ImGui::GetForegroundDrawList();
  const float rounding = ImGui::GetStyle().PopupRounding;
  list.AddRectFilled(drawn.min, drawn.max, ThemeColorU32(2, drawn.opacity), rounding);
  list.AddRect(drawn.min, drawn.max, ThemeColorU32(7, drawn.opacity), rounding, 0, 1.0f);
  list.AddText(ImGui::GetFont(), ImGui::GetFontSize(), {drawn.min.x + kPaddingX, drawn.min.y + kPaddingY},
               ThemeColorU32(9, drawn.opacity), text, end, wrap);
  return drawn;
}

}  // namespace gui
