// The dialog footer, dialog placement and the loading card with its traced outline.
#include "gui/Dialogs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "gui/Theme.h"
#include "gui/WidgetKit.h"

namespace gui {
namespace {

// Draws a dialog's button row, places a dialog beside an anchor point, and runs a modal card while
// a model loads. DrawLoadingOverlay belongs in each frame, also once loading has ended, because
// the popup can only close itself from inside its own Begin and End pair. While loading it hands
// over to DrawCardContents, which turns the clock into a phase from 0 to 1, and DrawTrace asks
// TraceBrightness how bright each short piece of the outline is at that phase.
constexpr const char* kLoadingPopup = "Loading model";
// Seconds the bright head takes for one lap.
constexpr double kTracePeriod = 3.6;
// Length of the fading tail as a fraction of the perimeter, not in pixels.
constexpr float kTraceTail = 0.18f;

// The logo's outline in design units; its centre is (256, 255.906906).
constexpr std::array<ImVec2, 10> kOutline = {{{256, 70},
                                              {440, 176.23245f},
                                              {440, 388.69736f},
                                              {348, 441.81381f},
                                              {348, 317.34869f},
                                              {256, 370.4649f},
                                              {164, 317.34869f},
                                              {164, 441.81381f},
                                              {72, 388.69736f},
                                              {72, 176.23245f}}};

void DrawTrace(ImDrawList& drawList, ImVec2 origin, float scale, float phase) {
  std::array<ImVec2, kOutline.size()> points;
  for (std::size_t i = 0; i < kOutline.size(); ++i) {
    points[i] = {origin.x + kOutline[i].x * scale, origin.y + kOutline[i].y * scale};
  }
  std::array<float, kOutline.size()> lengths;
  float perimeter = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ImVec2 a = points[i];
    const ImVec2 b = points[(i + 1) % points.size()];
    lengths[i] = std::hypot(b.x - a.x, b.y - a.y);
    perimeter += lengths[i];
  }
  // Written as a negated test so that NaN returns as well as zero; the perimeter is a divisor
  // below.
  if (!(perimeter > 0)) return;
  float before = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ImVec2 a = points[i];
    const ImVec2 b = points[(i + 1) % points.size()];
    // Cuts the edge into pieces at most two pixels long, so the fade looks smooth. The first edge
    // is about 212.5 units, 74.4 pixels at scale 0.35, and gets 38 pieces.
    const int steps = std::max(1, static_cast<int>(std::ceil(0.5f * lengths[i])));
    for (int j = 0; j < steps; ++j) {
      const float u0 = static_cast<float>(j) / static_cast<float>(steps);
      const float u1 = static_cast<float>(j + 1) / static_cast<float>(steps);
      // Brightness is sampled at the middle of the piece, as a share of the whole perimeter, so
      // the fade runs on across corners.
      const float b2 = TraceBrightness(phase, (before + lengths[i] * (u0 + u1) / 2) / perimeter);
      if (b2 <= 0) continue;
      const ImVec2 p0{std::lerp(a.x, b.x, u0), std::lerp(a.y, b.y, u0)};
      const ImVec2 p1{std::lerp(a.x, b.x, u1), std::lerp(a.y, b.y, u1)};
      // The wide faint line goes down first as a glow, and the thin strong one is drawn over it.
      drawList.AddLine(p0, p1, ThemeColorU32(11, 0.15f * b2), 6.0f);
      drawList.AddLine(p0, p1, ThemeColorU32(9, 0.85f * b2), 1.5f);
    }
    before += lengths[i];
  }
}

void DrawCardContents(const LoadingCard& card) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float a = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy({a, 190});
  const ImVec2 c{p.x + a / 2, p.y + 95};
  const float t = static_cast<float>(std::fmod(ImGui::GetTime(), kTracePeriod) / kTracePeriod);
  // The scale swells from 0.35 to 0.355 at half a lap and back, so it meets itself without a jump
  // when t wraps to 0.
  const float s = 0.35f + 0.005f * (0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * t));
  // Subtracting the scaled centre keeps the outline centred on c while the scale changes.
  const ImVec2 origin{c.x - 256.0f * s, c.y - 255.906906f * s};
  DrawTrace(*ImGui::GetWindowDrawList(), origin, s, t);
  constexpr const char* kTitle = "Preparing your model";
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (a - ImGui::CalcTextSize(kTitle).x) / 2);
  ImGui::TextUnformatted(kTitle);
  ImGui::Spacing();
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
  const std::string name(card.fileName);
  // The name goes through "%s" so that a percent sign in it is not read as a format.
  ImGui::TextWrapped("%s", name.c_str());
  ImGui::PopStyleColor();
  ImGui::Spacing();
}

}  // namespace

// Measures how far the head has moved on since it passed the position. Adding 1 before fmod
// handles the wrap: phase 0.05 and position 0.95 give age 0.1 and brightness 0.44. Beyond the tail
// the result is negative, and DrawTrace skips it.
float TraceBrightness(float phase, float position) {
  const float age = std::fmod(phase - position + 1.0f, 1.0f);
  return 1.0f - age / kTraceTail;
}

DialogButtonsResult DialogButtons(const DialogButtonsSpec& spec) {
  const int count = spec.secondaryLabel != nullptr ? 3 : 2;
  const float width =
      static_cast<float>(count) * kDialogButtonWidth + static_cast<float>(count - 1) * ImGui::GetStyle().ItemSpacing.x;
  // The max keeps the row from starting left of the cursor when the space is narrower than the
  // buttons.
  ImGui::SetCursorPosX(std::max(ImGui::GetContentRegionAvail().x - width, ImGui::GetCursorPosX()));
  DialogButtonsResult result;
  BeginDisabled(!spec.confirmEnabled);
  result.confirmed = Button(spec.confirmLabel, ButtonKind::Primary, kDialogButtonWidth);
  EndDisabled();
  ImGui::SameLine(0, -1);
  if (spec.secondaryLabel != nullptr) {
    result.secondary = Button(spec.secondaryLabel, ButtonKind::Normal, kDialogButtonWidth);
    ImGui::SameLine(0, -1);
  }
  BeginDisabled(!spec.cancelEnabled);
  result.cancelled = Button("Cancel", ButtonKind::Normal, kDialogButtonWidth);
  EndDisabled();
  return result;
}

// Must run before the dialog begins. The position applies only as the dialog appears, so it can be
// moved afterwards; without an anchor nothing is set.
void PlaceDialogNearAnchor(const std::optional<ImVec2>& anchor) {
  if (!anchor) return;
  ImGui::SetNextWindowPos({anchor->x + 16, anchor->y + 16}, ImGuiCond_Appearing, {0, 0});
}

void DrawLoadingOverlay(const LoadingCard& card) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  if (card.loading) {
    ImGui::GetBackgroundDrawList()->AddRectFilled(
        viewport->Pos, {viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y}, ThemeColorU32(0));
    if (!ImGui::IsPopupOpen(kLoadingPopup)) ImGui::OpenPopup(kLoadingPopup);
  }
  ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f},
                          ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({360, 0});
  // Once loading ends, the popup still has to begin one more time to be closed, so that frame is
  // drawn fully transparent.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, card.loading ? ImGui::GetStyle().Alpha : 0.0f);
  if (ImGui::BeginPopupModal(
          kLoadingPopup, nullptr,
          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    if (card.loading) {
      DrawCardContents(card);
    } else {
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar();
}

}  // namespace gui
