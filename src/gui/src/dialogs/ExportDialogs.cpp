/*
 * Collects the settings for exporting a still image or a looping animation in two modal dialogs.
 * Open prepares the sizes from the viewport and sets a flag, and Draw, called each frame, shows
 * the dialog and edits the members. Confirming appends one export request to the caller's list;
 * cancelling appends nothing. Both dialogs keep an aspect ratio as a double and derive one side
 * from the other, so Open must run before Draw can show sensible sizes.
 */
#include "gui/ExportDialogs.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "gui/Dialogs.h"
#include "gui/src/dialogs/ModalDialog.h"

namespace gui {
namespace {

using detail::BeginModalDialog;
using detail::CloseModalDialog;
using detail::DialogKeys;
using detail::ReadDialogKeys;

// The zero size of the first entry is never used as a size: PickPreset takes the viewport's
// instead, and the label is built from it too.
struct PresetSize {
  const char* label;
  std::int32_t width;
  std::int32_t height;
};
constexpr std::array<PresetSize, 6> kPresets{{{"Viewport", 0, 0},
                                              {"HD 1280 x 720", 1280, 720},
                                              {"Full HD 1920 x 1080", 1920, 1080},
                                              {"QHD 2560 x 1440", 2560, 1440},
                                              {"4K 3840 x 2160", 3840, 2160},
                                              {"Square 2048 x 2048", 2048, 2048}}};
constexpr std::array<std::int32_t, 5> kFrameRates{10, 15, 20, 25, 30};

}  // namespace

// Limits a side to 1 through maxSize_. The upper bound is tested while the value is still a long,
// so a large number is not cut off by the cast.
std::int32_t ImExportImageDialog::Clamped(long value) const {
  return value > maxSize_ ? maxSize_ : static_cast<std::int32_t>(std::max(value, 1L));
}

// Sets maxSize_ first, since Clamped depends on it. Both sides are then at least 1, so the ratio
// never divides by zero. Format, quality, guides and transparency aren't touched and carry over
// from the previous use.
void ImExportImageDialog::Open(std::int32_t viewportWidth, std::int32_t viewportHeight, std::int32_t largest) {
  // A limit of 16384 becomes 8192, and 0 becomes 1.
  maxSize_ = std::clamp(largest, 1, 8192);
  viewportWidth_ = Clamped(viewportWidth);
  viewportHeight_ = Clamped(viewportHeight);
  width_ = viewportWidth_;
  height_ = viewportHeight_;
  sizePreset_ = 0;
  keepAspectRatio_ = true;
  aspectRatio_ = static_cast<double>(width_) / height_;
  openRequested_ = true;
}

void ImExportImageDialog::PickPreset(int index) {
  sizePreset_ = index;
  // The custom entry lies past the presets; choosing it only changes the marker and keeps the
  // current size.
  if (index >= static_cast<int>(kPresets.size())) return;
  const PresetSize& preset = kPresets[static_cast<std::size_t>(index)];
  width_ = Clamped(index == 0 ? viewportWidth_ : preset.width);
  height_ = Clamped(index == 0 ? viewportHeight_ : preset.height);
  aspectRatio_ = static_cast<double>(width_) / height_;
}

// Either side can be typed, and with the ratio kept the other side follows. A typed change always
// switches the preset to custom.
void ImExportImageDialog::DrawSizeControls() {
  const auto label = [this](int index) {
    if (index == 0) return fmt::format("Viewport {} x {}", viewportWidth_, viewportHeight_);
    if (index == kCustomPreset) return std::string("Custom");
    return std::string(kPresets[static_cast<std::size_t>(index)].label);
  };
  ImGui::SetNextItemWidth(260);
  if (ImGui::BeginCombo("Size", label(sizePreset_).c_str())) {
    for (int i = 0; i <= kCustomPreset; ++i) {
      if (ImGui::Selectable(label(i).c_str(), i == sizePreset_)) PickPreset(i);
    }
    ImGui::EndCombo();
  }
  int w = width_;
  int h = height_;
  ImGui::SetNextItemWidth(120);
  const bool widthChanged = ImGui::InputInt("Width", &w, 0, 0);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120);
  const bool heightChanged = ImGui::InputInt("Height", &h, 0, 0);
  if (widthChanged || heightChanged) {
    // Both sides are brought into range before any arithmetic with the ratio.
    w = Clamped(w);
    h = Clamped(h);
    if (keepAspectRatio_) {
      if (widthChanged) {
        const long rounded = std::lround(w / aspectRatio_);
        h = Clamped(rounded);
        // If the derived side hits the limit, the typed side is reduced to match. With ratio 0.5
        // and a limit of 8192, width 5000 asks for height 10000; height becomes 8192 and width
        // 4096.
        if (h != rounded) w = Clamped(std::lround(h * aspectRatio_));
      } else {
        const long rounded = std::lround(aspectRatio_ * h);
        w = Clamped(rounded);
        if (w != rounded) h = Clamped(std::lround(w / aspectRatio_));
      }
    }
    width_ = w;
    height_ = h;
    // While the ratio is kept it is not measured again from the rounded sides, so rounding errors
    // don't build up over several edits.
    if (!keepAspectRatio_) aspectRatio_ = static_cast<double>(w) / h;
    sizePreset_ = kCustomPreset;
  }
  // Ticking the box locks the shape the image has at that moment.
  if (ImGui::Checkbox("Keep aspect ratio", &keepAspectRatio_) && keepAspectRatio_) {
    aspectRatio_ = static_cast<double>(width_) / height_;
  }
}

void ImExportImageDialog::Draw(std::vector<AppRequest>& requests) {
  if (!BeginModalDialog(kTitle, openRequested_, open_)) return;
  ImGui::TextUnformatted("Saves the 3D view as a PNG or JPEG without selection, tool or editing marks.");
  const DialogKeys keys = ReadDialogKeys();
  ImGui::Spacing();
  DrawSizeControls();
  ImGui::Spacing();
  constexpr std::array<const char*, 2> kFormats{"PNG", "JPEG"};
  ImGui::SetNextItemWidth(260);
  (void)ImGui::Combo("Format", &format_, kFormats.data(), static_cast<int>(kFormats.size()));
  const bool jpeg = format_ == 1;
  if (jpeg) {
    // AlwaysClamp holds the range even for a number typed into the slider.
    ImGui::SetNextItemWidth(260);
    (void)ImGui::SliderInt("Quality", &quality_, 1, 100, "%d", ImGuiSliderFlags_AlwaysClamp);
  }
  (void)ImGui::Checkbox("Include guides", &includeGuides_);
  // JPEG has no transparency: the box shows unticked while the choice is kept for PNG.
  ImGui::BeginDisabled(jpeg);
  bool transparent = !jpeg && transparentBackground_;
  if (ImGui::Checkbox("Transparent background", &transparent)) transparentBackground_ = transparent;
  ImGui::EndDisabled();
  ImGui::Spacing();
  const DialogButtonsResult buttons = DialogButtons({"Export", true, true, nullptr});
  if (buttons.confirmed || keys.enter) {
    // Both sides are at least 1 here, so the casts to unsigned lose nothing.
    requests.emplace_back(application::ExportImageAction{
        static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_), includeGuides_, transparentBackground_,
        static_cast<std::uint32_t>(format_), static_cast<std::uint32_t>(quality_)});
    CloseModalDialog(open_);
  } else if (buttons.cancelled || keys.escape) {
    CloseModalDialog(open_);
  } else {
    // Only the path that keeps the dialog open ends the popup here; the closing paths leave
    // through CloseModalDialog.
    ImGui::EndPopup();
  }
}

// Finds the widest width whose height stays within 1920. Landscape and square views may use 1920;
// a ratio of 0.5 allows 960, which gives a height of 1920. Extremely narrow views still get 16.
std::int32_t ImExportAnimationDialog::MaxWidth() const {
  if (aspectRatio_ >= 1.0) return 1920;
  return std::max(static_cast<std::int32_t>(1920.0 * aspectRatio_), 16);
}

// The height always follows from the width. The clamp matters for extreme ratios, where the
// division could round to 0 or exceed 1920.
void ImExportAnimationDialog::SetWidth(std::int32_t width) {
  width_ = width;
  height_ = static_cast<std::int32_t>(std::clamp(std::lround(width_ / aspectRatio_), 1L, 1920L));
}

void ImExportAnimationDialog::Open(std::int32_t viewportWidth, std::int32_t viewportHeight) {
  aspectRatio_ =
      viewportHeight > 0 && viewportWidth >= 1 ? static_cast<double>(viewportWidth) / viewportHeight : 16.0 / 9.0;
  // Needs aspectRatio_ set already, because MaxWidth reads it. A 1200 x 800 viewport has ratio 1.5
  // and starts at 800 x 533.
  SetWidth(std::min(MaxWidth(), std::clamp(std::max(viewportWidth, 1), 16, 800)));
  framesPerSecond_ = 15;
  openRequested_ = true;
}

void ImExportAnimationDialog::Draw(std::vector<AppRequest>& requests) {
  if (!BeginModalDialog(kTitle, openRequested_, open_)) return;
  ImGui::TextUnformatted("Saves the scenes playing, from the first scene through the others and back,");
  ImGui::TextUnformatted("as a looping GIF. Moving the view while it records stops the export.");
  const DialogKeys keys = ReadDialogKeys();
  ImGui::Spacing();
  int w = width_;
  ImGui::SetNextItemWidth(120);
  // SetWidth updates the height as well, so the size printed beside the field is current in the
  // same frame.
  if (ImGui::InputInt("Width", &w, 0, 0)) SetWidth(std::clamp(w, 16, MaxWidth()));
  ImGui::SameLine();
  ImGui::Text("x %d pixels", height_);
  const auto found = std::ranges::find(kFrameRates, framesPerSecond_);
  // A rate missing from the list gives an index of kFrameRates.size(), so the lookup for the
  // preview text is capped to the last entry.
  const auto index = static_cast<std::size_t>(found - kFrameRates.begin());
  ImGui::SetNextItemWidth(120);
  if (ImGui::BeginCombo("Frames per second",
                        std::to_string(kFrameRates[std::min<std::size_t>(index, kFrameRates.size() - 1)]).c_str())) {
    for (std::size_t i = 0; i < kFrameRates.size(); ++i) {
      const bool selected = i == index || (i + 1 == kFrameRates.size() && index == kFrameRates.size());
      if (ImGui::Selectable(std::to_string(kFrameRates[i]).c_str(), selected)) framesPerSecond_ = kFrameRates[i];
    }
    ImGui::EndCombo();
  }
  ImGui::Spacing();
  const DialogButtonsResult buttons = DialogButtons({"Export", true, true, nullptr});
  if (buttons.confirmed || keys.enter) {
    requests.emplace_back(application::ExportAnimationAction{static_cast<std::uint32_t>(width_),
                                                             static_cast<std::uint32_t>(height_),
                                                             static_cast<std::uint32_t>(framesPerSecond_)});
    CloseModalDialog(open_);
  } else if (buttons.cancelled || keys.escape) {
    CloseModalDialog(open_);
  } else {
    ImGui::EndPopup();
  }
}

}  // namespace gui
