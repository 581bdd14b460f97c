/*
 * Draws the window that edits the soften settings and queues a SoftenEdgesAction when one of them
 * changes while the selection holds a valid edge. Open raises flags that the next Draw acts on, so
 * it can be called from outside the window's own drawing. Whether an edge is selected is
 * remembered between frames, which spares an unchanged selection a scan per frame.
 */
#include <imgui.h>

#include <algorithm>

#include "gui/DockLayout.h"
#include "gui/Panels.h"
#include "gui/ValueFields.h"
#include "gui/WidgetKit.h"
#include "gui/src/panels/PanelWindow.h"
#include "model/Selection.h"

namespace gui {
namespace {

const PercentSliderOptions kAngleFormat{1, "\xC2\xB0"};

}  // namespace

void ImSoftenEdges::Open() {
  open = true;
  focusRequested_ = true;
  // A docked panel comes to the front as its area's selected tab.
  if (layout_ != nullptr) layout_->SelectPanel("Soften Edges");
}

bool ImSoftenEdges::SelectionHoldsEdge(const application::PresentationState& state) {
  const model::Selection* selection = state.activeContext.selection.get();
  if (selection == nullptr) return false;
  // Both parts are needed: the revision catches a change within one selection, the pointer a
  // switch to another whose revision happens to be equal.
  if (selection != selection_ || selection->Revision() != selectionRevision_) {
    selection_ = selection;
    selectionRevision_ = selection->Revision();
    holdsEdge_ = std::ranges::any_of(selection->Elements(), [](const model::DrawingElement& element) {
      return element.Kind() == model::EntityKind::Edge && element.IsValid();
    });
  }
  return holdsEdge_;
}

void ImSoftenEdges::Draw(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  if (!open) return;
  ImGui::SetNextWindowSize({320.0f, 190.0f}, ImGuiCond_FirstUseEver);
  // 340 is the width of 320 plus a margin of 20. On a display 300 wide the sum gives -40, so the
  // window starts at 20.
  ImGui::SetNextWindowPos({std::max(ImGui::GetIO().DisplaySize.x - 340.0f, 20.0f), ImGui::GetFrameHeight() + 52.0f},
                          ImGuiCond_FirstUseEver);
  // The focus call applies to the next window begun, and the flag is cleared so that later frames
  // don't take the focus again.
  if (focusRequested_) {
    ImGui::SetNextWindowFocus();
    focusRequested_ = false;
  }
  const PanelWindow window(layout_, kWindowName, &open);
  if (!window.shown) return;
  const bool enabled = !state.loading && SelectionHoldsEdge(state);
  BeginDisabled(!enabled);
  if (BeginPropertyTable("Soften settings", 110.0f)) {
    bool changed = PercentSlider("Angle between normals", &settings.angleDegrees, 0.0, 180.0, kAngleFormat);
    ItemTooltip(
        "Softens each selected edge whose two faces turn by at most this angle, and hardens the others. Ctrl+click "
        "to type an angle.");
    // The control stands left of the || so that an earlier change can't short-circuit it and leave
    // it undrawn for a frame.
    changed = Checkbox("Smooth normals", &settings.smoothNormals) || changed;
    ItemTooltip("Shades the faces on both sides of a softened edge as one curved surface.");
    changed = Checkbox("Soften coplanar", &settings.softenCoplanar) || changed;
    ItemTooltip("Also softens edges between faces in one plane.");
    EndPropertyTable();
    // Ended in both branches to balance BeginDisabled, and before the hint so that the hint isn't
    // dimmed.
    EndDisabled();
    if (changed && enabled) {
      requests.emplace_back(
          application::SoftenEdgesAction{settings.angleDegrees, settings.smoothNormals, settings.softenCoplanar});
    }
  } else {
    EndDisabled();
  }
  if (!enabled) {
    Spacing();
    Text("Select edges to soften or smooth them.", TextTone::Muted);
  }
}

}  // namespace gui
