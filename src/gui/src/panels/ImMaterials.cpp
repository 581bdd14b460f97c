/*
 * Draws the materials panel: the current paint with its name and credit, import, the list of the
 * model's materials, the library tab, and the popups that edit a color or an image. Draw first
 * follows the paint tool, which can open the panel, and then draws the contents from the state it
 * is given. Changes to the model leave as requests, so the panel shows their effect once the state
 * has taken them over. File dialogs answer later through HandleFileDialogResult, and material ids
 * and model ids kept in members guard against acting on something that was replaced meanwhile.
 */
#include "gui/ImMaterials.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "gui/DockLayout.h"
#include "gui/MaterialFileLoading.h"
#include "gui/TestItems.h"
#include "gui/Theme.h"
#include "gui/WidgetKit.h"
#include "materialfile/MaterialFormat.h"
#include "materialfile/ModelMaterials.h"
#include "platform/PathText.h"
#include "platform/WebLink.h"
#include "gui/src/panels/PanelWindow.h"

namespace gui {
namespace {

std::array<float, 4> Rgba(const model::Color& c) { return {c.r, c.g, c.b, c.a}; }

// Compares exactly, without a tolerance. Two unset colors are equal, while an unset color and
// white are not, although the panel draws both as white.
bool SameColor(const std::optional<std::array<float, 4>>& a, const std::optional<std::array<float, 4>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  for (int i = 0; i < 4; ++i) {
    if (!((*a)[i] == (*b)[i])) return false;  // NaN always differs
  }
  return true;
}

bool SameMaterial(const std::optional<model::Material>& a, const std::optional<model::Material>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

constexpr ImGuiColorEditFlags kSwatchFlags = ImGuiColorEditFlags_NoDragDrop | ImGuiColorEditFlags_AlphaPreviewHalf;

/// Gives the last item, a colour button that ImGui leaves unnamed, its label in the item hooks,
/// so that it is found by label as the textured swatch is.
void NameLastItem(const char* label) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  IMGUI_TEST_ENGINE_ITEM_INFO(g.LastItemData.ID, label, g.LastItemData.StatusFlags);
}

}  // namespace

// Validity is tested before the name is read, so a deleted material gets the same placeholder as a
// nameless one.
std::string MaterialDisplayName(const model::Material& material) {
  std::string name = material.IsValid() ? material.Name() : std::string();
  return name.empty() ? std::string("Unnamed material") : name;
}

std::string MaterialRgbText(const std::array<float, 4>& color) {
  const auto channel = [](float v) {
    // NaN is turned into 0 first, because clamp would pass it on and converting it to int is
    // undefined. Values outside 0 to 1 are cut off, so {1, 0.5, 0} becomes 255, 128, 0 and shows
    // as "#FF8000".
    const double clamped = std::clamp(static_cast<double>(std::isnan(v) ? 0.0f : v), 0.0, 1.0);
    return static_cast<int>(std::round(clamped * 255.0));
  };
  return fmt::format("#{:02X}{:02X}{:02X}", channel(color[0]), channel(color[1]), channel(color[2]));
}

std::string MaterialOpacityText(float alpha) {
  // Treats NaN and out-of-range values as the color text does: 0.25 shows as 25%, and 1.5 as 100%.
  const double clamped = std::clamp(static_cast<double>(std::isnan(alpha) ? 0.0f : alpha), 0.0, 1.0);
  return fmt::format("{:.0f}%", clamped * 100.0);
}

// Replaces control characters and the characters Windows forbids in file names, so "Oak/Dark"
// becomes "Oak_Dark.plmat". The replacement is byte by byte, but bytes of multibyte UTF-8
// characters match neither test and pass unchanged.
std::string MaterialExportFileName(std::string_view displayName) {
  std::string name(displayName);
  for (char& c : name) {
    // Where char is signed, those bytes would be negative and count as control characters without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  return name + ".plmat";
}

void DrawWebLink(std::string_view label, const std::string& address, const std::string& opener) {
  const std::string text(label);
  // The test is for https alone, so an address with plain http is shown as text too.
  if (!address.starts_with("https://")) {
    // Only web addresses open; anything else shows what it is and does nothing.
    Text(address, TextTone::Muted);
    RegisterTextItem(address);
    return;
  }
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(6));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  // Moves the cursor back over the text just drawn, so that the invisible button covers exactly
  // that area.
  ImGui::SetCursorScreenPos(min);
  // The address is part of the ID, which keeps links with the same label but different targets
  // apart.
  const std::string id = text + "##link " + address;
  const bool clicked = ImGui::InvisibleButton(id.c_str(), {max.x - min.x, max.y - min.y});
  if (ImGui::IsItemHovered()) {
    ImGui::GetWindowDrawList()->AddLine({min.x, max.y}, max, ThemeColorU32(6));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Passed through "%s" because an address can contain percent signs, which would otherwise be
    // read as format codes.
    ImGui::SetTooltip("%s", address.c_str());
  }
  if (ImGui::BeginPopupContextItem("Link actions")) {
    if (ImGui::MenuItem("Copy address")) ImGui::SetClipboardText(address.c_str());
    ImGui::EndPopup();
  }
  if (clicked) {
    if (auto opened = platform::OpenWebLink(address, opener); !opened) {
      spdlog::warn("Could not open {}: {}", address, opened.error());
    }
  }
}

// Reads the credit from the material at each call and draws nothing when it is empty. The license
// link carries the license's own name, or "License" when only its address is known.
void DrawMaterialCredit(const model::Material& material, const std::string& opener) {
  const materialfile::Credit credit = materialfile::CreditFromJson(material);
  if (credit.IsEmpty()) return;
  Text(materialfile::CreditText(credit), TextTone::Muted);
  ImGui::PushID("Credit");
  const bool source = !credit.url.empty();
  if (source) DrawWebLink("Source", credit.url, opener);
  if (!credit.license_url.empty()) {
    if (source) ImGui::SameLine();
    DrawWebLink(credit.license.empty() ? std::string_view("License") : std::string_view(credit.license),
                credit.license_url, opener);
  }
  ImGui::PopID();
}

bool ImMaterials::HandlesDialogPurpose(FileDialogPurpose purpose) {
  // Has to cover the purposes that HandleFileDialogResult acts on. Image choices belong to editor_
  // and are passed on to it.
  return purpose == FileDialogPurpose::ChooseImageTexture || purpose == FileDialogPurpose::ImportMaterial ||
         purpose == FileDialogPurpose::ExportMaterial;
}

void ImMaterials::SetStatus(std::string message, bool error) {
  status_ = std::move(message);
  statusIsError_ = error;
}

// Opens the panel and brings it to the front when the paint tool starts, or when its material or
// color changes while it is active. Comparing with the last call makes this happen once per
// change, so a user who closes the panel keeps it closed until the paint changes again.
void ImMaterials::FollowPaint(const application::PresentationState& state, bool* open) {
  const std::optional<std::array<float, 4>> color = state.paintColor;
  if (state.paintToolActive &&
      (!hadPaintTool_ || !SameMaterial(lastPaintMaterial_, state.paintMaterial) || !SameColor(lastPaintColor_, color))) {
    *open = true;
    if (layout_ != nullptr) layout_->SelectPanel("Materials");
  }
  // Recorded on every call, also while the tool is inactive, so the next comparison is with the
  // latest state and not with the last painting session.
  hadPaintTool_ = state.paintToolActive;
  lastPaintMaterial_ = state.paintMaterial;
  lastPaintColor_ = color;
}

// Stores what is to be edited and leaves the opening to DrawColorEditor, because the callers sit
// at different levels of the ID stack. No material means that the color is a free paint color.
void ImMaterials::OpenColorEditor(std::optional<model::Material> material, const std::array<float, 4>& color,
                                  std::uint64_t modelId) {
  colorMaterial_ = std::move(material);
  color_ = color;
  colorModelId_ = modelId;
  colorOpenRequested_ = true;
}

void ImMaterials::Draw(const application::PresentationState& state, const model::Model& model, bool* open,
                       FileDialogService& dialogs, std::vector<AppRequest>& requests) {
  // Runs before the open test, since it may set *open and let a closed panel appear in this same
  // frame.
  FollowPaint(state, open);
  if (!*open) return;
  // Has to precede the drawing, which asks previews_ for the pictures of this model's materials.
  previews_.Sync(model);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // Centers the panel the first time, but at least 20 from the left: a display 1440 wide gives
  // 500, and one 400 wide gives 20.
  ImGui::SetNextWindowPos({std::max((display.x - 440.0f) / 2, 20.0f), ImGui::GetFrameHeight() + 72.0f},
                          ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize({440.0f, 360.0f}, ImGuiCond_FirstUseEver);
  const PanelWindow window(layout_, kWindowName, open);
  if (window.shown) DrawContents(state, model, dialogs, requests);
}

void ImMaterials::DrawContents(const application::PresentationState& state, const model::Model& model,
                               FileDialogService& dialogs, std::vector<AppRequest>& requests) {
  const bool editable = state.sessionEditable;
  // Covers everything down to the matching EndDisabled after the tabs. The two editors are drawn
  // after it and check sessionEditable themselves.
  BeginDisabled(!editable);
  ImGui::TextUnformatted("Selected material");
  const std::array<float, 4> shown = state.paintColor.value_or(std::array<float, 4>{1, 1, 1, 1});
  const std::optional<model::Material>& paint = state.paintMaterial;
  const bool paintValid = paint && paint->IsValid();
  // The swatch leads to the editor that fits: a textured material shows its picture and opens the
  // image editor, while everything else shows a plain color and opens the color editor.
  if (paintValid && paint->HasTexture()) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("Selected color", {40, 40});
    DrawImagePreview(ImGui::GetWindowDrawList(), previews_.GetMaterialPreview(*paint), at, 40.0f, shown);
    if (ImGui::IsItemHovered()) {
      ImGui::GetWindowDrawList()->AddRect(at, {at.x + 40, at.y + 40}, ThemeColorU32(6), 0.0f, 0, 1.0f);
      ImGui::SetTooltip("Edit image");
    }
    if (clicked) editor_.Open(*paint, state.modelId);
  } else {
    const ImVec4 swatch{shown[0], shown[1], shown[2], shown[3]};
    if (ImGui::ColorButton("Selected color", swatch, kSwatchFlags, {40, 40})) {
      // A deleted material is passed as none, so the popup then edits the free paint color.
      OpenColorEditor(paintValid ? paint : std::nullopt, shown, state.modelId);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Edit color");
  }
  ImGui::SameLine();
  ImGui::BeginGroup();
  const std::string label = paintValid ? MaterialDisplayName(*paint)
                            : state.paintColor ? std::string("Custom color")
                                               : std::string("Default material");
  Text(label);
  if (paintValid && ImGui::Button(paint->HasTexture() ? "Edit image..." : "Add image...")) {
    editor_.Open(*paint, state.modelId);
  }
  ImGui::EndGroup();

  if (paintValid) {
    // Material id and model id go into the ID of the name field, so ImGui doesn't carry unfinished
    // text over to another material.
    ImGui::PushID(fmt::format("{}", paint->Id().GetValue()).c_str());
    ImGui::PushID(fmt::format("{}", state.modelId).c_str());
    if (BeginPropertyTable("Material name", 92.0f)) {
      // The buffer follows the material's name while nothing is active, and at once when another
      // material is selected. During typing it is left alone, since refreshing it then would undo
      // each keystroke. After Escape the field is inactive again and the stored name returns.
      if (!ImGui::IsAnyItemActive() || nameEditFor_ != paint->Id().GetValue()) {
        nameEdit_ = paint->Name();
        nameEditFor_ = paint->Id().GetValue();
      }
      // An empty name is not sent; the buffer goes back to the stored name once the field is
      // inactive.
      if (TextField("Name", &nameEdit_, {"Unnamed material", true}) && !nameEdit_.empty()) {
        requests.emplace_back(application::RenameMaterialAction{*paint, nameEdit_});
      }
      ItemTooltip("Press Enter to rename. Escape cancels.");
      EndPropertyTable();
    }
    ImGui::PopID();
    ImGui::PopID();
    DrawMaterialCredit(*paint, opener_);
  }

  if (Button("New image material...")) editor_.OpenNew(state.modelId, dialogs);
  ImGui::SameLine();
  // Allows one import at a time, because importTask_, importName_ and importModelId_ describe a
  // single one.
  BeginDisabled(importTask_.has_value());
  if (Button("Import material...")) {
    FileDialogRequest request;
    request.purpose = FileDialogPurpose::ImportMaterial;
    importDialogPending_ = dialogs.Open(std::move(request));
    // Remembers the model the import was started for; PollImport compares it when the file has
    // been read.
    importModelId_ = state.modelId;
  }
  ItemTooltip("Add a material from a Plenora .plmat file or an .skm material file.");
  EndDisabled();
  // Placed before the status lines, so a finished import shows its outcome in this frame and no
  // longer the reading line.
  PollImport(state, requests);
  if (importTask_) {
    Text("Reading " + importName_ + "...", TextTone::Muted);
  } else if (!status_.empty()) {
    Text(status_, statusIsError_ ? TextTone::Error : TextTone::Muted);
    RegisterTextItem(status_);
  }
  if (state.pickingMaterial) Text("Click a surface to pick its material. Esc cancels.");
  // No paint color in the state means the default material, which is also what the empty request
  // selects.
  if (ImGui::Selectable("Default material", !state.paintColor)) {
    requests.emplace_back(application::SelectPaintMaterialAction{std::nullopt});
  }
  if (ImGui::BeginTabBar("Material sources")) {
    if (ImGui::BeginTabItem("In model")) {
      DrawOverview(state, model, dialogs, requests);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Library")) {
      library_.Draw(state, model, requests);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  EndDisabled();
  // Both popups are drawn outside the tabs and the table. They are therefore submitted whichever
  // tab is shown, and always at the same ID level.
  DrawColorEditor(state, requests);
  editor_.Draw(state, dialogs, requests);
}

void ImMaterials::DrawOverview(const application::PresentationState& state, const model::Model& model,
                               FileDialogService& dialogs, std::vector<AppRequest>& requests) {
  // The list is copied only when the model or its revision changes, not on every frame. Both
  // numbers are compared, because another model could have the same revision.
  if (overviewModelId_ != model.GetId() || overviewRevision_ != model.GetRevision()) {
    overview_ = model.Materials();
    overviewModelId_ = model.GetId();
    overviewRevision_ = model.GetRevision();
  }
  const std::vector<model::Material>& materials = overview_;
  ImGui::Text("%zu material%s", materials.size(), materials.size() == 1 ? "" : "s");
  if (materials.empty()) {
    ImGui::TextDisabled("No materials in this model. Choose one from the Library tab.");
    return;
  }
  ImGui::SameLine();
  if (ImGui::SmallButton("Remove Unused")) requests.emplace_back(application::RemoveUnusedMaterialsAction{});
  ItemTooltip("Delete the materials nothing in the model is painted with");
  constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg |
                                     ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp |
                                     ImGuiTableFlags_ScrollY;
  // EndTable may be called only when this returned true.
  if (!ImGui::BeginTable("Material overview", 4, kFlags)) return;
  const float frame = ImGui::GetFrameHeight();
  // Keeps the header row in view while the materials scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn("Color", ImGuiTableColumnFlags_WidthFixed, std::max(ImGui::CalcTextSize("Color").x, frame));
  ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("RGB", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("#FFFFFF").x);
  ImGui::TableSetupColumn("Opacity", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("Opacity").x);
  ImGui::TableHeadersRow();
  // Only the rows in view are submitted, so a long list stays cheap. The clipper works out
  // positions from one row height, which is why the swatch and the name both use the frame height.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(materials.size()));
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      const model::Material& material = materials[static_cast<std::size_t>(row)];
      const std::array<float, 4> color = Rgba(material.Color());
      const bool current = state.paintMaterial && *state.paintMaterial == material;
      const bool textured = material.HasTexture();
      // The ID comes from the material and not from the row number, so an open context menu stays
      // with its material when rows above it are removed.
      ImGui::PushID(fmt::format("{}", material.Id().GetValue()).c_str());
      ImGui::TableNextRow();
      if (current) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImGuiCol_HeaderHovered));
      ImGui::TableSetColumnIndex(0);
      if (textured) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const bool clicked = ImGui::InvisibleButton("Color swatch", {frame, frame});
        DrawImagePreview(ImGui::GetWindowDrawList(), previews_.GetMaterialPreview(material), at, frame, color);
        if (ImGui::IsItemHovered()) {
          ImGui::GetWindowDrawList()->AddRect(at, {at.x + frame, at.y + frame}, ThemeColorU32(6), 0.0f, 0, 1.0f);
        }
        if (clicked) {
          // Makes the material the current paint as well as opening its editor, so the selection
          // at the top and the popup show the same material.
          requests.emplace_back(application::SelectPaintMaterialAction{material});
          editor_.Open(material, state.modelId);
        }
      } else {
        const bool clicked =
            ImGui::ColorButton("Color swatch", {color[0], color[1], color[2], color[3]}, kSwatchFlags, {frame, frame});
        NameLastItem("Color swatch");
        if (clicked) {
          requests.emplace_back(application::SelectPaintMaterialAction{material});
          OpenColorEditor(material, color, state.modelId);
        }
      }
      ImGui::TableSetColumnIndex(1);
      const std::string name = MaterialDisplayName(material);
      if (ImGui::Selectable(name.c_str(), current, 0, {0, frame})) {
        requests.emplace_back(application::SelectPaintMaterialAction{material});
      }
      // Belongs to the item drawn last, which is the name. A right click on the swatch doesn't
      // open this menu.
      if (ImGui::BeginPopupContextItem("Material actions")) {
        if (ImGui::MenuItem(textured ? "Edit image..." : "Add image...")) editor_.Open(material, state.modelId);
        if (textured && ImGui::MenuItem("Remove image")) {
          // The request carries a tint next to the image, so the current color is passed along to
          // stay as it is.
          requests.emplace_back(application::EditMaterialTextureAction{material, std::nullopt, color});
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Export material...")) BeginExport(material, dialogs);
        if (ImGui::MenuItem("Delete")) requests.emplace_back(application::DeleteMaterialAction{material});
        ImGui::EndPopup();
      }
      ImGui::TableSetColumnIndex(2);
      ImGui::AlignTextToFramePadding();
      // The temporary string lives until the end of this full expression, so its pointer stays
      // valid for the call.
      ImGui::TextUnformatted(textured ? "Image" : MaterialRgbText(color).c_str());
      ImGui::TableSetColumnIndex(3);
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(MaterialOpacityText(color[3]).c_str());
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
}

void ImMaterials::DrawColorEditor(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  if (colorOpenRequested_) {
    ImGui::OpenPopup(kColorPopup);
    colorOpenRequested_ = false;
  }
  if (!ImGui::BeginPopup(kColorPopup)) return;
  // The popup closes when its target is gone: the session became read-only, another model is
  // shown, or the material was deleted.
  if (!state.sessionEditable || colorModelId_ != state.modelId || (colorMaterial_ && !colorMaterial_->IsValid())) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  Text(colorMaterial_ ? MaterialDisplayName(*colorMaterial_) : std::string("Custom color"));
  ImGui::SetNextItemWidth(260.0f);
  // Reports true on every frame in which the color changes, so dragging sends a series of requests
  // and the model follows live. There is nothing to apply at the end, and Close only hides the
  // popup.
  if (ImGui::ColorPicker4("##Color", color_.data(), ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf)) {
    if (colorMaterial_) {
      requests.emplace_back(application::EditMaterialColorAction{*colorMaterial_, color_});
    } else {
      requests.emplace_back(application::SetPaintColorAction{color_});
    }
  }
  if (Button("Close")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void ImMaterials::BeginExport(const model::Material& material, FileDialogService& dialogs) {
  FileDialogRequest request;
  request.purpose = FileDialogPurpose::ExportMaterial;
  request.fileName = platform::PathFromUtf8(MaterialExportFileName(MaterialDisplayName(material)));
  // Remembered only if the dialog opened. The answer brings a path but no material, so this is
  // what links the two.
  if (dialogs.Open(std::move(request))) exportMaterial_ = material;
}

void ImMaterials::HandleFileDialogResult(const FileDialogResult& result) {
  if (result.purpose == FileDialogPurpose::ExportMaterial) {
    // Cleared on every answer, also a cancelled one, so that a later result can't export a
    // material chosen earlier.
    std::optional<model::Material> material = std::exchange(exportMaterial_, std::nullopt);
    if (!material || !result.path) return;
    // The material can be deleted while the dialog is open, so it is tested again before it is
    // saved.
    if (!material->IsValid()) {
      SetStatus("The material was removed before it could be exported.", true);
      return;
    }
    if (auto saved = materialfile::SaveMaterialFile(*material, *result.path); !saved) {
      SetStatus(saved.error(), true);
    } else {
      SetStatus("Exported " + platform::ToUtf8(result.path->filename()) + ".", false);
    }
    return;
  }
  if (result.purpose == FileDialogPurpose::ImportMaterial) {
    // The flag is cleared even when the user cancelled, and an answer that no import is waiting
    // for is ignored.
    if (!std::exchange(importDialogPending_, false) || !result.path) return;
    importName_ = platform::ToUtf8(result.path->filename());
    importTask_.reset();
    try {
      // The task gets its own copy of the path, because result ends with this call. PollImport
      // picks up what it read.
      importTask_.emplace([path = *result.path] { return LoadMaterialFileFromPath(path); });
    } catch (const std::exception&) {
      SetStatus("Could not read " + importName_ + ".", true);
    }
    return;
  }
  editor_.HandleFileDialogResult(result);
}

// Takes the finished import, if there is one, and turns it into a request to create the material.
// Until the task is done it returns without changing anything, so it can be called on every frame.
void ImMaterials::PollImport(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  if (!importTask_) return;
  std::optional<ImportOutcome> outcome = importTask_->TakeResult();
  if (!outcome) return;
  importTask_.reset();
  if (!*outcome) {
    SetStatus(outcome->error(), true);
    return;
  }
  // The file was chosen for a model that is no longer shown. The material is dropped with a
  // message and not added to the other model.
  if (state.modelId != importModelId_) {
    SetStatus("The model changed before " + importName_ + " was imported.", true);
    return;
  }
  SetStatus("Imported " + importName_ + ".", false);
  requests.emplace_back(application::CreateMaterialAction{materialfile::ToNewMaterial(**outcome)});
}

}  // namespace gui
