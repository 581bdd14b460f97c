/*
 * Edits the settings of 3D text in a modal dialog, for new lettering or an existing component.
 * OpenNew and Open arm the popup, Draw shows it each frame and appends a place or edit request on
 * confirmation, and TakeResult hands out the current settings for a preview. TakeResult relies on
 * the rectangle and the preview flag that the latest Draw stored, so it belongs after Draw in a
 * frame.
 */
#include "gui/Text3dDialog.h"

#include <imgui.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "gui/Choices.h"
#include "gui/Dialogs.h"
#include "gui/ValueFields.h"
#include "gui/WidgetKit.h"
#include "gui/WindowFit.h"
#include "text/FontCatalog.h"
#include "text/LoadedFont.h"

namespace gui {
namespace {

/// Text3dPreview::style of lettering standing upright.
constexpr std::uint8_t kUpright = 1;

// Gives SearchChoice the signature FontPicker expects of its row callback.
bool SearchRow(std::string_view label, int& selected, std::span<const std::string_view> items) {
  return SearchChoice(label, &selected, items);
}

// Text made only of spaces, tabs and line breaks counts as none and blocks both preview and
// confirmation.
bool HasText(const std::string& text) { return text.find_first_not_of(" \t\n\r") != std::string::npos; }

}  // namespace

ImText3dDialog::ImText3dDialog() {
  settings_.text = "Text";
  settings_.height = 0.5;
  settings_.depth = 0.1;
  settings_.style = kUpright;
}

// Leaves settings_ alone, so new text starts from the values last used, including those an earlier
// Open brought in.
void ImText3dDialog::OpenNew() {
  editing_.reset();
  noSavedSettings_ = false;
  openRequested_ = true;
}

void ImText3dDialog::Open(const model::DrawingElement& component, const application::Text3dPreview& settings,
                          bool noSavedSettings) {
  // A set editing_ is what makes Draw offer Apply and send an edit request instead of a placement.
  editing_ = component;
  settings_ = settings;
  noSavedSettings_ = noSavedSettings;
  openRequested_ = true;
}

void ImText3dDialog::Draw(const model::UnitSettings& units, std::vector<AppRequest>& requests,
                          const std::optional<ImVec2>& anchor) {
  if (openRequested_) {
    openRequested_ = false;
    ImGui::OpenPopup(kTitle);
    open_ = true;
  }
  // Cleared before the early return below, so a popup that isn't showing asks for no preview.
  previewWanted_ = false;
  PlaceDialogNearAnchor(anchor);
  // The table fills the dialog's width, so an auto-sized dialog needs a width of its own.
  FitNextWindow(kTitle, {0, 0}, {420, 0});
  if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    open_ = false;
    return;
  }
  if (editing_) {
    ImGui::TextUnformatted("Updates all copies of this text. Use Make Unique to edit only one copy.");
    ImGui::TextUnformatted("Rebuilding replaces manual edits inside the lettering.");
    if (noSavedSettings_)
      ImGui::TextUnformatted("This older text has no saved settings. Enter its wording and size once.");
  } else {
    ImGui::TextUnformatted("Builds the text as a component of faces to place in the model.");
  }
  // Read before the fields are drawn: the field being edited still counts as active here, so an
  // Escape that ends its editing doesn't close the dialog as well.
  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, true) && !ImGui::IsAnyItemActive();
  ImGui::Spacing();
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere(0);
  if (BeginPropertyTable("3D text options", 92.0f)) {
    (void)MultilineTextField("Text", &settings_.text, 3);
    (void)text::FontPicker("Font", settings_.font, false, SearchRow);
    // Separate messages for a font that is unknown and one that is known but unreadable; either
    // makes `valid` false below.
    if (!text::IsKnownFont(settings_.font)) {
      TextWithColor(text::FontDisplayName(settings_.font) + " isn't installed on this computer. Choose another font.");
    } else if (!text::IsFontAvailable(settings_.font)) {
      TextWithColor(text::FontDisplayName(settings_.font) + " is damaged and can't be read. Choose another font.");
    }
    (void)LengthField("Height", &settings_.height, units, {1e-6, std::nullopt, true});
    (void)LengthField("Depth", &settings_.depth, units, {0.0, std::nullopt, true});
    ItemTooltip("A depth of 0 leaves flat faces.");
    EndPropertyTable();
  }
  // Any style other than 1 shows as unticked, and it is left as it is until the box is clicked.
  bool upright = settings_.style == kUpright;
  if (ImGui::Checkbox("Stand upright", &upright)) settings_.style = upright ? kUpright : 0;
  ImGui::Spacing();
  const bool hasText = HasText(settings_.text);
  const bool valid = hasText && text::IsKnownFont(settings_.font) && text::IsFontAvailable(settings_.font);
  previewWanted_ = valid;
  const ImVec2 position = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  // Left, top, right and bottom in screen coordinates: position (100, 50) and size (420, 300) give
  // {100, 50, 520, 350}.
  dialogRect_ = {position.x, position.y, position.x + size.x, position.y + size.y};
  const DialogButtonsResult buttons = DialogButtons({editing_ ? "Apply" : "Place", valid, true, nullptr});
  // Enter types a new line in the text, so only the button confirms.
  if (buttons.confirmed && valid) {
    if (editing_) {
      requests.emplace_back(application::Edit3dTextAction{*editing_, settings_});
    } else {
      requests.emplace_back(application::Place3dTextAction{settings_});
    }
  } else if (!buttons.cancelled && !escape) {
    // The dialog stays up for the next frame. EndPopup has to run on every path after a successful
    // BeginPopupModal.
    ImGui::EndPopup();
    return;
  }
  open_ = false;
  // Stops the preview in the closing frame already, without waiting for the next Draw.
  previewWanted_ = false;
  ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Finds the larger free part of the view, right of or below the dialog, and aims the preview at
// its middle. With view {0, 0, 1000, 800} and dialog {100, 50, 520, 350}, right has 480 x 800 =
// 384000 and below has 1000 x 450 = 450000, so the point is (500, 575) before the viewport origin
// is taken off.
std::optional<application::DialogPreview> ImText3dDialog::TakeResult(const std::array<float, 4>& view) const {
  if (!open_ || !previewWanted_) return std::nullopt;
  const auto area = [](float x0, float y0, float x1, float y1) {
    // Sides are held at 0 so that two negative ones can't multiply into a positive area.
    return std::max(x1 - x0, 0.0f) * std::max(y1 - y0, 0.0f);
  };
  const std::array<float, 4> right{std::max(view[0], dialogRect_[2]), view[1], view[2], view[3]};
  const std::array<float, 4> below{view[0], std::max(view[1], dialogRect_[3]), view[2], view[3]};
  const float rightArea = area(right[0], right[1], right[2], right[3]);
  const float belowArea = area(below[0], below[1], below[2], below[3]);
  const std::array<float, 4>& region = rightArea >= belowArea ? right : below;
  application::Text3dDialogPreview preview{settings_, editing_, std::nullopt};
  // Text being edited gets no screen point, and neither does new text when the dialog leaves no
  // room on either side.
  if (std::max(rightArea, belowArea) > 0.0f && !editing_) {
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    preview.screenPoint =
        std::array<float, 2>{(region[0] + region[2]) * 0.5f - origin.x, (region[1] + region[3]) * 0.5f - origin.y};
  }
  return preview;
}

}  // namespace gui
