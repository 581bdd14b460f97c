/*
 * Shows the model's layers in a panel and turns clicks and edits into queued requests; the model
 * itself is not changed here. Draw first refreshes a cached layer list, then repairs the
 * selection, and only then draws the buttons, the list and the details of the selected layer.
 * selected_ links the parts: the list sets it, while Delete and the details read it.
 */
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "gui/Choices.h"
#include "gui/IconAtlas.h"
#include "gui/Panels.h"
#include "gui/WidgetKit.h"
#include "gui/src/panels/PanelWindow.h"
#include "model/Model.h"

namespace gui {
namespace {

const TextFieldOptions kCommitOnEnter{"", true};

}  // namespace
namespace {

constexpr ImVec4 kDefaultLayerColor{0.55f, 0.55f, 0.55f, 1.0f};
constexpr ImGuiColorEditFlags kSwatchFlags =
    ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop;

ImVec4 Swatch(const model::Color& color) { return {color.r, color.g, color.b, 1.0f}; }

}  // namespace

// Reports a press only when enabled, yet still draws the icon and tooltip otherwise. The icon goes
// straight to the draw list and adds no item, so the hover test and the tooltip both follow the
// invisible button.
bool VisibilityButton(bool visible, bool enabled, std::string_view tooltip) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float fontSize = ImGui::GetFontSize();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool pressed = ImGui::InvisibleButton("visibility", {fontSize + 2 * style.FramePadding.x, fontSize});
  const ImU32 color =
      enabled && ImGui::IsItemHovered() ? ImGui::GetColorU32(ImGuiCol_Text) : ImGui::GetColorU32(ImGuiCol_TextDisabled);
  IconAtlas::Draw(*ImGui::GetWindowDrawList(), visible ? "eye" : "eye-hidden", {at.x + style.FramePadding.x, at.y},
                  fontSize, color, {});
  ItemTooltip(tooltip);
  return pressed && enabled;
}

// Returns true when the cached list was replaced or dropped. The key is model id plus revision:
// going from (7, 3) to (7, 4) copies the layers again, while a second call with (7, 4) returns
// false. A null model counts as a change only if a list was held.
bool ImLayers::Refresh(const model::Model* model) {
  if (model == nullptr) {
    const bool had = taken_.has_value();
    layers_.clear();
    taken_.reset();
    return had;
  }
  const std::pair<std::uint64_t, std::uint64_t> now{model->GetId(), model->GetRevision()};
  if (taken_ == now) return false;
  taken_ = now;
  layers_ = model->Layers();
  return true;
}

void ImLayers::Draw(const application::PresentationState& state, const model::Model* model,
                    std::vector<AppRequest>& requests) {
  // A layer can only go away with a new revision, so the stale check runs with a new list.
  const bool retaken = Refresh(model);
  // Runs before the test of open, so a closed panel keeps its selection valid too, and a newly
  // shown model that has layers can open the panel.
  if (state.modelId != lastModelId_) {
    lastModelId_ = state.modelId;
    selected_.reset();
    if (!layers_.empty()) open = true;
  } else if (retaken && selected_ && std::find(layers_.begin(), layers_.end(), *selected_) == layers_.end()) {
    selected_.reset();
  }
  if (!open) return;
  PlaceColumnPanel();
  const PanelWindow window(layout_, kWindowName, &open);
  if (!window.shown) return;
  const bool enabled = state.sessionEditable && !state.loading;
  BeginDisabled(!enabled);
  if (Button("Add Layer", ButtonKind::Primary)) requests.emplace_back(application::AddLayerAction{});
  ItemTooltip("Add a visible layer.");
  ImGui::SameLine();
  // Nested inside the outer disabled block, so Delete needs both an editable session and a
  // selection. Each block needs its own EndDisabled.
  BeginDisabled(!selected_);
  if (Button("Delete") && selected_) requests.emplace_back(application::DeleteLayerAction{*selected_});
  ItemTooltip("Remove the selected layer. Everything on it moves to the default layer.");
  EndDisabled();
  EndDisabled();
  Spacing();
  ImGui::Separator();
  // Drawn outside the disabled blocks: a layer can still be selected while editing is off, and
  // enabled guards the requests instead.
  DrawList(enabled, requests);
  if (selected_) DrawDetails(state, enabled, requests);
}

void ImLayers::DrawList(bool enabled, std::vector<AppRequest>& requests) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Leaves room below the list for the two property rows. It is measured before the rows are
  // handled, so a selection made in this pass gets its room in the next frame.
  const float reserved = selected_ ? 2 * ImGui::GetFrameHeightWithSpacing() + 2 * style.ItemSpacing.y : 0.0f;
  const float fontSize = ImGui::GetFontSize();
  if (ImGui::BeginChild("Layer list", {0, -reserved})) {
    ImGui::PushID("default");
    (void)VisibilityButton(true, false, "The default layer is always shown.");
    ImGui::SameLine();
    ImGui::ColorButton("##color", kDefaultLayerColor, kSwatchFlags, {fontSize, fontSize});
    ImGui::SameLine();
    ImGui::TextDisabled("Default");
    ItemTooltip("Elements on no other layer. New geometry goes here.");
    ImGui::PopID();
    ImGuiListClipper clipper;
    // The clipper works out which rows to submit from one fixed height, so every row must stay
    // exactly this tall. Changing the size of a row's items means changing this value as well.
    clipper.Begin(static_cast<int>(layers_.size()), fontSize + style.ItemSpacing.y);
    while (clipper.Step()) {
      for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
        const model::Layer& layer = layers_[static_cast<std::size_t>(row)];
        // Rows reuse the same widget names, so the layer id keeps their ImGui ids apart.
        ImGui::PushID(fmt::format("{}", layer.Id().GetValue()).c_str());
        const bool visible = layer.IsVisible();
        if (VisibilityButton(visible, enabled, visible ? "Hide this layer" : "Show this layer")) {
          requests.emplace_back(application::SetLayerVisibleAction{layer, !visible});
        }
        ImGui::SameLine();
        ImGui::ColorButton("##color", Swatch(layer.Color()), kSwatchFlags, {fontSize, fontSize});
        ImGui::SameLine();
        const ImVec2 top = ImGui::GetCursorScreenPos();
        // The selectable has no visible label; the name is painted over it so that a hidden layer
        // can use the disabled text colour.
        if (ImGui::Selectable("##layer", selected_ && *selected_ == layer, 0, {0, fontSize})) selected_ = layer;
        ImGui::GetWindowDrawList()->AddText(top, ImGui::GetColorU32(visible ? ImGuiCol_Text : ImGuiCol_TextDisabled),
                                            layer.Name().c_str());
        ImGui::PopID();
      }
    }
    if (layers_.empty()) {
      Spacing();
      Text("Add layers to show and hide parts of the model together. Choose an element's layer in Properties.",
           TextTone::Muted);
    }
  }
  ImGui::EndChild();
}

void ImLayers::DrawDetails(const application::PresentationState& state, bool enabled,
                           std::vector<AppRequest>& requests) {
  const model::Layer layer = *selected_;
  // Layer and model ids both enter the widget ids, so ImGui does not carry an unfinished edit over
  // to another layer, or to a layer with the same id in another model.
  ImGui::PushID(fmt::format("{}", layer.Id().GetValue()).c_str());
  ImGui::PushID(fmt::format("{}", state.modelId).c_str());
  BeginDisabled(!enabled);
  if (BeginPropertyTable("Layer", 92.0f)) {
    std::string name = layer.Name();
    // An empty name sends no request, so the layer keeps its old one.
    if (TextField("Name", &name, kCommitOnEnter) && !name.empty()) {
      requests.emplace_back(application::RenameLayerAction{layer, std::move(name)});
    }
    ItemTooltip("Press Enter to rename. Escape cancels.");
    const model::Color color = layer.Color();
    ImVec4 edited{color.r, color.g, color.b, color.a};
    if (ColorField("Color", &edited, false)) {
      // Sends the stored alpha back unchanged, because the swatches show the colour as opaque and
      // only red, green and blue are taken from the edit.
      requests.emplace_back(application::SetLayerColorAction{layer, {edited.x, edited.y, edited.z, color.a}});
    }
    EndPropertyTable();
  }
  EndDisabled();
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace gui
