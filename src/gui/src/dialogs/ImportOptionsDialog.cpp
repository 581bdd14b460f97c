/*
 * Asks for the import settings that a file format leaves open, then sends the import request. Open
 * loads either the options last confirmed for the same prompt key or the prompt's defaults, and
 * Draw shows only the questions the prompt enables. Confirming remembers the options under that
 * key; cancelling leaves the remembered ones as they were.
 */
#include "gui/ImportOptionsDialog.h"

#include <imgui.h>

#include <array>
#include <numbers>

#include "application/MeshImport.h"
#include "gui/Dialogs.h"
#include "gui/src/dialogs/ModalDialog.h"

namespace gui {

void ImImportOptionsDialog::Open(std::filesystem::path path, ImportPrompt prompt) {
  // Looked up before prompt is moved from, since both the key and the defaults are read from it.
  const auto known = remembered_.find(prompt.key);
  options_ = known != remembered_.end() ? known->second : prompt.defaults;
  path_ = std::move(path);
  prompt_ = std::move(prompt);
  openRequested_ = true;
}

void ImImportOptionsDialog::Draw(std::vector<AppRequest>& requests) {
  if (!detail::BeginModalDialog(kTitle, openRequested_, open_)) return;
  // ImGui expects UTF-8 in plain char. The temporary string lives until the call ends, so the
  // pointer stays valid for it.
  ImGui::Text("Importing %s", reinterpret_cast<const char*>(path_.filename().u8string().c_str()));
  ImGui::TextDisabled("%s files don't say which units or axes they use.", prompt_.label.c_str());
  const detail::DialogKeys keys = detail::ReadDialogKeys();
  ImGui::Spacing();
  if (prompt_.asksUnits) {
    constexpr std::array<const char*, 5> kUnits{"Millimeters", "Centimeters", "Meters", "Inches", "Feet"};
    ImGui::SetNextItemWidth(200);
    // A unit outside the list is shown as the first entry instead of reading past the array.
    if (ImGui::BeginCombo("Units", kUnits[options_.unit < kUnits.size() ? options_.unit : 0])) {
      for (std::uint32_t i = 0; i < kUnits.size(); ++i) {
        if (ImGui::Selectable(kUnits[i], i == options_.unit)) options_.unit = i;
      }
      ImGui::EndCombo();
    }
  }
  if (prompt_.asksAxis) {
    bool yUp = options_.axes == application::kImportYAxisUp;
    if (ImGui::Checkbox("Y axis points up", &yUp)) options_.axes = yUp ? application::kImportYAxisUp : 0;
    ImGui::SetItemTooltip("Most animation and game tools write Y up; CAD tools and 3D printers use Z up.");
  }
  if (prompt_.asksSurface) {
    (void)ImGui::Checkbox("Merge coplanar faces", &options_.mergeCoplanar);
    ImGui::SetItemTooltip("Joins the triangles of flat surfaces into one face.");
    // The angle is stored in radians and edited in degrees: 30 degrees is about 0.524. It is
    // written back only when the slider moves, so merely showing it adds no rounding.
    auto degrees = static_cast<float>(options_.softenAngle * 180.0 / std::numbers::pi);
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("Soften edges under", &degrees, 0.0f, 90.0f, "%.0f\xC2\xB0", ImGuiSliderFlags_AlwaysClamp)) {
      options_.softenAngle = degrees * std::numbers::pi / 180.0;
    }
    ImGui::SetItemTooltip(
        "Hides the edges between faces that meet at less than this angle, so curved surfaces look smooth.\n"
        "Applies where the file doesn't say how to shade its faces, as in every STL file. 0 keeps every edge.");
  }
  ImGui::Spacing();
  const DialogButtonsResult buttons = DialogButtons({"Import", true, true, nullptr});
  if (buttons.confirmed || keys.enter) {
    remembered_[prompt_.key] = options_;
    // Options whose questions weren't shown are sent too, with their loaded values.
    requests.emplace_back(application::ImportFileAction{path_, options_});
  } else if (!buttons.cancelled && !keys.escape) {
    ImGui::EndPopup();
    return;
  }
  detail::CloseModalDialog(open_);
}

}  // namespace gui
