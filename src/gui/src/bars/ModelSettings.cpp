// Model Settings, Backdrop Color and the application error popup.
#include "gui/ModelSettings.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "gui/Choices.h"
#include "gui/ValueFields.h"
#include "gui/WidgetKit.h"
#include "gui/WindowFit.h"

namespace gui {
namespace {

// The position in the list is the number kept in length_unit, so reordering the names would change
// the meaning of existing settings.
constexpr std::array<std::string_view, 6> kUnits = {"Inches", "Feet", "Millimeters", "Centimeters", "Meters", "Yards"};
// The position is the number of decimals: index 3 shows "0.000".
constexpr std::array<std::string_view, 7> kPrecisions = {"0", "0.0", "0.00", "0.000", "0.0000", "0.00000", "0.000000"};
constexpr std::array<std::string_view, 2> kMotions = {"Orbit", "Straight"};
constexpr const char* kErrorPopup = "Application error";

std::string_view Pick(std::span<const std::string_view> labels, std::uint32_t index) {
  // An index past the list gives "?" instead of reading out of bounds.
  return index < labels.size() ? labels[index] : std::string_view("?");
}

bool SameUnits(const model::UnitSettings& a, const model::UnitSettings& b) {
  return a.length_unit == b.length_unit && a.decimals == b.decimals && a.show_suffix == b.show_suffix;
}

// Turns a 0..1 colour component into a byte, rounding to nearest: 0.5 gives 127.5 and so 128.
// Clamping first keeps values outside the range from wrapping in the cast.
std::uint8_t Channel(float value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// Works on copies of the state's settings and never writes the state: an edit leaves as a request
// that carries the whole record. Until the state reflects it, the next frame starts again from the
// state's values.
void DrawModelSettings(bool& open, const application::PresentationState& state, RequestList& requests) {
  if (!open) return;
  constexpr const char* kName = "\xEE\x80\x80  Model Settings###Model Settings";
  FitNextWindow(kName, {380, 440});
  if (ImGui::Begin(kName, &open)) {
    const bool editable = state.sessionEditable;
    SectionSeparator("Units");
    BeginDisabled(!editable);
    model::UnitSettings units = state.modelUnits;
    bool changed = false;
    if (BeginPropertyTable("Units", 92)) {
      int unit = static_cast<int>(units.length_unit);
      if (SearchChoice("Length", &unit, kUnits)) {
        units.length_unit = static_cast<std::uint32_t>(unit);
        changed = true;
      }
      int precision = static_cast<int>(units.decimals);
      if (SearchChoice("Precision", &precision, kPrecisions)) {
        units.decimals = static_cast<std::uint32_t>(precision);
        changed = true;
      }
      if (Checkbox("Show unit suffix", &units.show_suffix)) changed = true;
      EndPropertyTable();
    }
    // Changes to several fields in one frame still make a single request, since they share one
    // copy.
    if (changed) requests.emplace_back(application::SetUnitSettingsAction{units});
    EndDisabled();
    const model::UnitSettings& fresh = state.newModelUnits;
    // The button below appears only when the open model's units differ from those for new models;
    // otherwise there would be nothing to copy.
    if (SameUnits(fresh, state.modelUnits)) {
      Text("New models start with these settings.", TextTone::Muted);
    } else {
      std::string unitName(Pick(kUnits, fresh.length_unit));
      // Lowers the first letter for use inside a sentence, "Inches" to "inches". The cast to
      // unsigned char is needed because tolower is undefined for negative char values.
      if (!unitName.empty()) unitName[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(unitName[0])));
      Text(fmt::format("New models start in {} with {} precision.", unitName, Pick(kPrecisions, fresh.decimals)),
           TextTone::Muted);
      if (Button("Use for New Models")) {
        // Sends the units from the state, not the copy edited above, so an edit made in this same
        // frame is not included.
        requests.emplace_back(application::SetNewModelUnitsAction{state.modelUnits});
      }
      ItemTooltip("New models, and Plenora when it starts, use these units, precision and suffix.");
    }
    Text("Bare lengths use the selected unit. Add a suffix to override it, for example 18mm.", TextTone::Muted);
    Text("Changing these settings cancels unfinished drawing and temporary measurements.", TextTone::Muted);

    SectionSeparator("Scenes");
    // A second pair of its own: the button and the texts between the two tables are not disabled
    // by this flag.
    BeginDisabled(!editable);
    model::SceneTransition transition = state.sceneTransition;
    bool moved = false;
    if (BeginPropertyTable("Scenes", 92)) {
      int motion = static_cast<int>(transition.motion);
      if (Choice("Motion", &motion, kMotions)) {
        transition.motion = static_cast<std::uint32_t>(motion);
        moved = true;
      }
      ItemTooltip("Orbit swings around the model; Straight moves in a line and can pass through it.");
      // Both times share these limits: 0 to 60 with one decimal shown.
      const NumberFieldOptions seconds{0.0, 60.0, 1};
      if (NumberField("Glide time", &transition.glide_time, seconds)) moved = true;
      ItemTooltip("Seconds the camera takes to reach a scene; 0 jumps there.");
      if (NumberField("Pause time", &transition.pause_time, seconds)) moved = true;
      ItemTooltip("Seconds Play rests at each scene.");
      EndPropertyTable();
    }
    if (moved) requests.emplace_back(application::SetSceneTransitionAction{transition});
    EndDisabled();
    Text("Times are in seconds.", TextTone::Muted);
  }
  // ImGui wants End after each Begin, even when Begin returned false for a collapsed window.
  ImGui::End();
}

// Edits go straight into `environment`, so the caller's copy follows the picker at once, while
// `changed` remembers across frames that a request is still owed.
void DrawBackdropColor(bool& open, bool& changed, drawing::Environment& environment, RequestList& requests) {
  if (open) {
    FitNextWindow("Backdrop Color", {340, 0});
    if (ImGui::Begin("Backdrop Color", &open)) {
      drawing::StudioColor& studio = environment.studio_color;
      ImVec4 color{studio.red / 255.0f, studio.green / 255.0f, studio.blue / 255.0f, 1.0f};
      if (BeginPropertyTable("Backdrop Color", 92)) {
        if (ColorField("Color", &color, false)) {
          studio = {Channel(color.x), Channel(color.y), Channel(color.z)};
          // Picking a colour while Sky is set switches to Studio, one of the two backdrops that
          // use the colour; a Plain backdrop stays Plain.
          if (environment.backdrop == drawing::Backdrop::Sky) environment.backdrop = drawing::Backdrop::Studio;
          changed = true;
        }
        EndPropertyTable();
      }
      if (!(studio == kDefaultStudioColor) && Button("Reset to Default")) {
        studio = kDefaultStudioColor;
        if (environment.backdrop == drawing::Backdrop::Sky) environment.backdrop = drawing::Backdrop::Studio;
        changed = true;
      }
      Text("Plain fills the view with this color; Studio lightens above it and darkens below it. Every model uses it.",
           TextTone::Muted);
    }
    ImGui::End();
  }
  // Waits until no control is held, so dragging through many colours ends in one request with the
  // last of them. It stands outside the `open` test so that a change still goes out after the
  // window was closed.
  if (changed && !ImGui::IsAnyItemActive()) {
    changed = false;
    const drawing::StudioColor& c = environment.studio_color;
    requests.emplace_back(
        application::SetEnvironmentAction{static_cast<std::uint32_t>(environment.backdrop), c.red, c.green, c.blue});
  }
}

// Opens the popup once for each rise of the message serial; `lastShown` belongs to the caller and
// must persist between frames. If the serial goes from 4 to 6 while another popup is open, one
// popup follows, with the current message.
void DrawErrorPopup(std::uint64_t& lastShown, const application::PresentationState& state) {
  // A root popup opened over another closes it: wait until nothing else is open.
  if (state.messageSerial > lastShown && !ImGui::IsPopupOpen(kErrorPopup) &&
      !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
    lastShown = state.messageSerial;
    ImGui::OpenPopup(kErrorPopup);
  }
  FitNextWindow(kErrorPopup);
  if (ImGui::BeginPopupModal(kErrorPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    lastShown = std::max(lastShown, state.messageSerial);  // the newest message is the one shown
    // The box is as wide as the message, up to a readable line; longer messages wrap.
    const float line = std::min(ImGui::CalcTextSize(state.message.c_str()).x, 32 * ImGui::GetFontSize());
    // The wrap position is relative to the window, hence the cursor's x is added. The lower bound
    // equals the OK button's width; with a 16-pixel font the upper one is 512 pixels.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(line, 100.0f));
    ImGui::TextUnformatted(state.message.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ImGui::Button("OK", {100, 0})) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

}  // namespace gui
