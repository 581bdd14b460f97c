/*
 * Draws the tree of groups and components and turns clicks and keys on its rows into requests.
 * Draw works out whether the editing context can be used, updates rows_ from the state and passes
 * control to DrawRows, which submits only the rows in view. Which rows are open is kept in rows_,
 * not in ImGui, and is changed once the row loop has ended. Selection, visibility and context
 * changes leave as requests and show up when a later state arrives.
 */
#include "gui/Outliner.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "gui/DockLayout.h"
#include "gui/IconAtlas.h"
#include "gui/Theme.h"
#include "gui/src/panels/PanelWindow.h"
#include "tools/InstanceDisplay.h"

namespace gui {
namespace {

bool AnyModifierHeld() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.KeyShift || io.KeyCtrl || io.KeySuper;
}

// Bit 1 stands for Ctrl or Super and bit 2 for Shift, so Ctrl with Shift gives 3.
std::uint32_t ModifierBits() {
  const ImGuiIO& io = ImGui::GetIO();
  return ((io.KeyCtrl || io.KeySuper) ? 1u : 0u) | (io.KeyShift ? 2u : 0u);
}

}  // namespace

void ImOutliner::Draw(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  if (!open) return;
  const float frameHeight = ImGui::GetFrameHeight();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // First placement only; later the window keeps its own size and position. On a 1280 by 720
  // display with a frame height of 20, the height is clamped from 600 to 300, x is 940 and y is
  // the smaller of 384 and 462, which is above the floor of 72.
  const float height = std::clamp(display.y - 120.0f, 120.0f, 300.0f);
  ImGui::SetNextWindowSize({320.0f, height}, ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos({std::max(display.x - 340.0f, 20.0f),
                           std::max(std::min(display.y - height - 36.0f, 442.0f + frameHeight), frameHeight + 52.0f)},
                          ImGuiCond_FirstUseEver);
  const PanelWindow window(layout_, kWindowName, &open);
  if (!window.shown) return;

  const model::InstancePath& editPath = state.activeContext.path;
  const bool contextPresent = state.activeContext.selection != nullptr && editPath.IsValid();
  const bool rootValid = editPath.IsValid();  // its model's root is then valid too
  // Guards every request made here. When it is false the rows are still drawn, but disabled.
  const bool interactive = state.activeContext.editable && rootValid && contextPresent && !state.loading;

  std::string label = "Model";
  if (rootValid && contextPresent) {
    for (const model::DrawingElement& step : editPath.Steps()) label += " / " + tools::InstanceDisplayName(step);
  }
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
  ImGui::TextUnformatted("Editing context");
  ImGui::PopStyleColor();
  ImGui::PushFont(FontFor(FontRole::Heading, 16.0f));
  ImGui::TextWrapped("%s", label.c_str());
  ImGui::PopFont();
  ImGui::Spacing();
  ImGui::Separator();

  if (ImGui::BeginChild("Hierarchy", {0, 0}, ImGuiChildFlags_None, ImGuiWindowFlags_None)) {
    ImGui::PushID(fmt::format("{}", state.modelId).c_str());
    // Skipped without a selection and a valid path, so rows_ may then hold older rows; the
    // condition below shows the hint instead of them.
    if (contextPresent) rows_.Update(state);
    if (!rootValid || !contextPresent || !rows_.HasObjects()) {
      IconLabel(4, "Organize your model",
                "Groups and components appear here. Select geometry and make a group to get started.");
    } else {
      if (!interactive) ImGui::BeginDisabled(true);
      // DrawRows derives its row height from these two values, so they must be pushed before the
      // call and popped after it.
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {ImGui::GetStyle().FramePadding.x, 3.0f});
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 1.0f});
      DrawRows(interactive, requests);
      ImGui::PopStyleVar(2);
      if (!interactive) ImGui::EndDisabled();
    }
    // Comes after the rows so that an item hovered in this frame rules it out. With a modifier
    // held, a click that misses a row leaves the selection alone.
    if (ImGui::IsWindowHovered(0) && !ImGui::IsAnyItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
        !AnyModifierHeld() && interactive) {
      requests.emplace_back(application::ClearSelectionAction{});
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
}

void ImOutliner::DrawRows(bool interactive, std::vector<AppRequest>& requests) {
  const std::vector<OutlinerRow>& rows = rows_.Rows();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float fontSize = ImGui::GetFontSize();
  const float rowHeight = ImGui::GetFrameHeight();
  // Distance from one row top to the next, used by both the clipper and the reveal scroll. With a
  // font size of 16 and the pushed padding of 3 and spacing of 1, it is 22 + 1 = 23.
  const float rowStep = rowHeight + style.ItemSpacing.y;
  const float indent = style.IndentSpacing;
  const float left = ImGui::GetCursorPosX();
  const float spaceWidth = std::max(1.0f, ImGui::CalcTextSize(" ").x);
  // Number of leading spaces that make room for the icon in front of the label. A font size of 16
  // and spaces 4 wide give 22 / 4, rounded up to 6. The lower limit on spaceWidth prevents a
  // division by zero.
  const int padding = static_cast<int>(std::ceil((fontSize + 6.0f) / spaceWidth));
  const ImU32 textColor = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 mutedColor = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  ImDrawList& drawList = *ImGui::GetWindowDrawList();

  // The reveal target is centred when it lies outside the visible rows.
  if (const std::optional<std::size_t> reveal = rows_.RevealRow()) {
    // Computed from the index, because the clipper may never submit a row outside the view. With a
    // step of 23, row 40 starts 920 below the first; in a view 300 high, with the list starting at
    // 0, the scroll becomes 920 + 11 - 150 = 781.
    const float top = ImGui::GetCursorPosY() + static_cast<float>(*reveal) * rowStep;
    const float scroll = ImGui::GetScrollY();
    const float visible = ImGui::GetWindowHeight();
    if (top < scroll || top + rowHeight > scroll + visible) {
      ImGui::SetScrollY(std::max(0.0f, top + rowHeight * 0.5f - visible * 0.5f));
    }
  }

  // Holds the toggle until the loop is over, since rows and row refer to data inside rows_.
  std::optional<std::pair<std::uint64_t, bool>> toggled;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()), rowStep);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const OutlinerRow& row = rows[static_cast<std::size_t>(i)];
      // Uses the row's key rather than its index, so a row keeps its ImGui id when rows above it
      // open or close.
      ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(row.key)));
      // Indents by hand, because NoTreePushOnOpen stops ImGui from doing it; for the same reason
      // there is no TreePop.
      ImGui::SetCursorPosX(left + static_cast<float>(row.depth) * indent);

      // Eye button.
      const ImVec2 eyeAt = ImGui::GetCursorScreenPos();
      if (ImGui::InvisibleButton("visibility", {fontSize + 2 * style.FramePadding.x, rowHeight}) && interactive) {
        // Flips the row's own hidden flag. The icon follows EyeHidden() instead, and the tooltip
        // also takes the ancestors and the layer into account.
        requests.emplace_back(application::SetHiddenAction{rows_.PathOf(static_cast<std::size_t>(i)), !row.hidden});
      }
      const bool eyeHovered = ImGui::IsItemHovered();
      IconAtlas::Draw(drawList, row.EyeHidden() ? "eye-hidden" : "eye",
                      {eyeAt.x + style.FramePadding.x, eyeAt.y + style.FramePadding.y}, fontSize,
                      eyeHovered ? textColor : mutedColor, {});
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", std::string(EyeTooltip(row.hidden, row.ancestorHidden, row.layerVisible)).c_str());
      }
      ImGui::SameLine();

      // The node itself; its open state is ours, handed to ImGui every frame.
      ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_OpenOnArrow |
                                 ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth;
      if (row.selected) flags |= ImGuiTreeNodeFlags_Selected;
      if (row.leaf) flags |= ImGuiTreeNodeFlags_Leaf;
      // Because the stored state is imposed each frame, a nodeOpen that differs from row.open
      // means the user toggled the node just now.
      if (!row.leaf) ImGui::SetNextItemOpen(row.open, ImGuiCond_Always);
      const bool nodeOpen = ImGui::TreeNodeEx("row", flags, "%*s%s", padding, "", row.label.c_str());
      // The rectangle and the item queries further down refer to the last submitted item. A widget
      // added between the tree node and those queries would make them answer for the wrong item.
      const ImVec2 rowMin = ImGui::GetItemRectMin();
      const ImVec2 rowMax = ImGui::GetItemRectMax();
      const float labelLeft = rowMin.x + ImGui::GetTreeNodeToLabelSpacing();
      const float textTop = rowMin.y + style.FramePadding.y;
      if (!row.detail.empty()) {
        // Repeats the padding used in the node label, so the measured width puts the detail text 8
        // past the end of the label.
        const std::string padded = fmt::format("{:{}}{}", "", padding, row.label);
        drawList.AddText({labelLeft + ImGui::CalcTextSize(padded.c_str()).x + 8.0f, textTop}, mutedColor,
                         row.detail.c_str());
      }
      DrawIcon(row.component ? 1 : 0, {labelLeft, textTop}, fontSize, mutedColor);
      if (row.selected) drawList.AddRectFilled(rowMin, {rowMin.x + 2.0f, rowMax.y}, ThemeColorU32(6));

      const bool keyActivated = ImGui::IsItemFocused() && (ImGui::IsKeyPressed(ImGuiKey_Space, false) ||
                                                           ImGui::IsKeyPressed(ImGuiKey_Enter, false) ||
                                                           ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false));
      // A key that activates the row never opens or closes it; the arrow and the arrow keys do.
      if (!row.leaf && nodeOpen != row.open && !keyActivated) toggled = {row.key, nodeOpen};
      if (interactive) {
        // A press on the arrow only toggles the node and does not select the row.
        const bool clicked =
            ImGui::IsItemClicked(ImGuiMouseButton_Left) && !ImGui::IsItemToggledOpen() && !keyActivated;
        if (keyActivated || clicked) {
          // Each press counts as a click, so a double click first sends a selection and then, on
          // its second press, the request to enter. With a modifier held, both presses are
          // selections.
          if (clicked && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !AnyModifierHeld()) {
            requests.emplace_back(application::EnterContextAction{rows_.PathOf(static_cast<std::size_t>(i))});
          } else {
            requests.emplace_back(
                application::SelectOutlinerItemAction{rows_.PathOf(static_cast<std::size_t>(i)), ModifierBits()});
          }
        }
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
          const ImVec2 mouse = ImGui::GetMousePos();
          requests.emplace_back(
              application::OpenOutlinerMenuAction{rows_.PathOf(static_cast<std::size_t>(i)), mouse.x, mouse.y});
        }
      }
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", RowTooltip(row).c_str());
      }
      ImGui::PopID();
    }
  }
  clipper.End();
  if (toggled) rows_.SetOpen(toggled->first, toggled->second);
}

}  // namespace gui
