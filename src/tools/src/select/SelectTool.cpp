/*
 * Selects by click or by dragged rectangle, covering both model elements and the view's named
 * pickables. The press and the moves keep the two corners and the drag flag, from which Draw makes
 * the outline. The release collects elements and names, turns the modifiers into one selection
 * mode and applies it to both lists. A plain click also sends a navigation request with what it
 * hit. The model is only read; what changes is the selection and the view.
 */
#include "tools/SelectTool.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/Entity.h"
#include "model/SectionPlanes.h"
#include "model/SelectQueries.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr KeyHint kSelectHints[] = {
    {"SHIFT", "", "", "Toggle"},
    {"CTRL", "", "", "Add"},
    {"SHIFT", "CTRL", "", "Remove"},
};

ToolResult Handled(bool handled) {
  ToolResult result;
  result.handled = handled;
  return result;
}

float Distance(cgmath::Point2<float> a, cgmath::Point2<float> b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// The mode of a release's modifiers; Shift alone is the caller's to resolve.
enum class Gesture { Replace, Add, Remove, ShiftOnly };

// Ctrl and Super count the same. The pair is tested first, as Shift+Ctrl would otherwise come out
// as Add.
Gesture GestureOf(Modifiers modifiers) {
  const bool shift = (modifiers & kShift) != 0;
  const bool command = (modifiers & (kCtrl | kSuper)) != 0;
  if (shift && command) return Gesture::Remove;
  if (command) return Gesture::Add;
  if (shift) return Gesture::ShiftOnly;
  return Gesture::Replace;
}

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::ranges::find(names, name) != names.end();
}

/// Every picked element and name is selected already; true for an empty pick.
bool AllSelected(const model::Selection& selection, const std::vector<model::DrawingElement>& elements,
                 const std::vector<std::string>& selectedNames, const std::vector<std::string>& names) {
  for (const model::DrawingElement& element : elements) {
    if (!selection.Contains(element)) return false;
  }
  return std::ranges::all_of(names, [&](const std::string& name) { return Listed(selectedNames, name); });
}

// Works on its own copy of the list. With a and b selected and b and c picked, Replace gives b, c;
// Add gives a, b, c; Remove gives a; Toggle gives a, c.
std::vector<std::string> CombineNames(std::vector<std::string> list, const std::vector<std::string>& picked,
                                      model::SelectionMode mode) {
  switch (mode) {
    case model::SelectionMode::Replace:
      return picked;
    case model::SelectionMode::Add:
      for (const std::string& name : picked) {
        if (!Listed(list, name)) list.push_back(name);
      }
      return list;
    case model::SelectionMode::Remove:
      for (const std::string& name : picked) std::erase(list, name);
      return list;
    case model::SelectionMode::Toggle:
      for (const std::string& name : picked) {
        if (Listed(list, name)) {
          std::erase(list, name);
        } else {
          list.push_back(name);
        }
      }
      return list;
  }
  return list;
}

/// The face, then the edges of its loops that are not hidden and lie on a visible layer, each
/// once.
std::vector<model::DrawingElement> FaceWithVisibleEdges(const model::DrawingElement& element) {
  // The face leads the list, and the release handler later takes the front element for its
  // navigation request.
  std::vector<model::DrawingElement> result{element};
  std::unordered_set<model::EntityId> seen;
  const model::Face face(element.State(), element.Id());
  for (const model::Loop& loop : face.Loops()) {
    for (const model::EdgeUse& use : loop.EdgeUses()) {
      const model::Edge edge = use.Edge();
      // An edge can be used more than once within a face's loops; the failed insert skips the
      // repeat.
      if (edge.IsHidden() || !edge.IsLayerVisible() || !seen.insert(edge.Id()).second) continue;
      result.push_back(edge);
    }
  }
  return result;
}

/// The element of the edit context that a point hit stands for: the container directly in
/// the context for a hit nested deeper, else the hit's leaf.
std::optional<model::DrawingElement> ContextElement(const model::InstancePath& hit,
                                                    const model::InstancePath& editPath) {
  // With two steps in the edit path, Steps()[2] is the first step below the context, and it exists
  // only if the hit has more than two.
  const std::size_t depth = editPath.Steps().size();
  if (hit.Steps().size() > depth) return hit.Steps()[depth];
  return hit.Leaf();
}

}  // namespace

// Interrupting a drag has to remove its outline as well. With pressed_ cleared, the release that
// follows is ignored.
void SelectTool::Reset(const ToolContext& context) {
  pressed_ = false;
  dragging_ = false;
  context.view.get().ResetOverlay();
}

void SelectTool::Deactivate(const ToolContext& context) { Reset(context); }
void SelectTool::Suspend(const ToolContext& context) { Reset(context); }
void SelectTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

void SelectTool::Draw(const ToolContext& context) {
  if (!pressed_ || !dragging_) return;
  const float minX = std::min(press_.x, current_.x);
  const float maxX = std::max(press_.x, current_.x);
  const float minY = std::min(press_.y, current_.y);
  const float maxY = std::max(press_.y, current_.y);
  viewport::View& view = context.view.get();
  view.SetOverlayColor(0.15f, 0.15f, 0.15f, 1.0f);
  view.SetOverlayLineWidth(1.0f);
  // Matches the test in the release handler: a leftward drag crosses and is dashed, a rightward
  // one encloses and is solid.
  view.SetOverlayLineStyle(press_.x > current_.x ? viewport::LineStyle::Dashed : viewport::LineStyle::Solid);
  // The first corner is repeated at the end to close the strip.
  const cgmath::Point2<float> outline[] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}, {minX, minY}};
  view.AddOverlayScreenPrimitive(viewport::OverlayPrimitiveKind::LineStrip, outline);
}

std::string_view SelectTool::StatusText() const {
  return "Click to select. Drag right to enclose, left to cross. Shift toggles; Ctrl/Cmd adds; Shift+Ctrl/Cmd "
         "removes.";
}

ToolGuidance SelectTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = "Click to select; drag right to enclose, left to cross.";
  guidance.keyHints = kSelectHints;
  return guidance;
}

ToolAnswer SelectTool::OnLeftButtonDown(const ToolContext&, Modifiers modifiers, cgmath::Point2<float> point) {
  // Remembered because a modifier may be let go before the button, and such a click must not count
  // as plain.
  plainPress_ = modifiers == 0;
  press_ = point;
  current_ = point;
  pressed_ = true;
  dragging_ = false;
  return Handled(true);
}

ToolAnswer SelectTool::OnPointerMove(const ToolContext&, Modifiers, cgmath::Point2<float> point) {
  if (!pressed_) return ToolResult();
  current_ = point;
  // Once set, the flag stays until the release, so moving back close to the press point does not
  // turn a drag into a click.
  if (!dragging_) dragging_ = Distance(press_, point) > kDragThreshold;
  return Handled(true);
}

ToolAnswer SelectTool::OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  if (!pressed_) return ToolResult();
  pressed_ = false;
  // Measured again because the button may come up at a point that no move event reported.
  const bool dragged = dragging_ || Distance(press_, point) > kDragThreshold;
  dragging_ = false;
  viewport::View& view = context.view.get();
  // The outline goes before the picks, whose failure returns early and would leave it on screen.
  view.ResetOverlay();
  if (!context.binding) return Handled(true);
  const EditBinding& binding = *context.binding;
  const model::InstancePath& editPath = binding.editPath.get();
  model::Selection& selection = binding.selection.get();

  viewport::PickHelper picker = view.MakePickHelper(editPath);
  std::vector<model::DrawingElement> elements;
  std::vector<std::string> names;
  if (dragged) {
    // A drag from (50, 40) to (20, 10) crosses, and its rectangle starts at (20, 10) with a size
    // of 30 by 30.
    const bool crossing = press_.x > point.x;
    const viewport::ScreenRectangle rectangle{std::min(press_.x, point.x), std::min(press_.y, point.y),
                                              std::abs(point.x - press_.x), std::abs(point.y - press_.y)};
    auto picked = picker.PickRectangle(rectangle, crossing ? 1u : 0u);
    if (!picked) return std::unexpected(ToolError::WithCode5(picked.error()));
    elements = picked->Elements();
    names = view.SelectPickablesInRectangle(rectangle, crossing);
  } else if (std::optional<std::string> item = view.FindPickableAt(point)) {
    // A pickable under the pointer wins over geometry: no elements are gathered, so a plain click
    // on it replaces the element selection with nothing.
    names.push_back(std::move(*item));
  } else {
    if (auto picked = picker.PickPoint(point, kClickAperture); !picked) {
      return std::unexpected(ToolError::WithCode5(picked.error()));
    }
    const std::optional<model::InstancePath> hit = picker.BestHit();
    const std::optional<model::DrawingElement> element = hit ? ContextElement(*hit, editPath) : std::nullopt;
    // A face brings its visible edges along. While hidden geometry is shown, faces take the other
    // branch like any other element, and the section filter is not applied.
    if (element && element->Kind() == model::EntityKind::Face && !view.ShowsHiddenGeometry()) {
      elements = FaceWithVisibleEdges(*element);
      if (view.ShowsSectionCuts()) {
        elements =
            model::detail::FilterSectionedElements(binding.model.get().RootContext(), editPath, std::move(elements));
      }
    } else if (element) {
      elements = model::ExpandToCurve(*element);
    }
  }

  model::SelectionMode mode = model::SelectionMode::Replace;
  switch (GestureOf(modifiers)) {
    case Gesture::Replace:
      break;
    case Gesture::Add:
      mode = model::SelectionMode::Add;
      break;
    case Gesture::Remove:
      mode = model::SelectionMode::Remove;
      break;
    // A Shift-drag flips each element by itself. A Shift-click treats its pick as a unit: if a
    // face is selected but one of its edges is not, the missing edge is added, and only a fully
    // selected pick is removed. A click on nothing counts as fully selected and removes nothing.
    case Gesture::ShiftOnly:
      if (dragged) {
        mode = model::SelectionMode::Toggle;
      } else {
        mode = AllSelected(selection, elements, view.SelectedPickables(), names) ? model::SelectionMode::Remove
                                                                                 : model::SelectionMode::Add;
      }
      break;
  }
  // Applied before the names, so if the selection refuses, the selected pickables stay as they
  // were.
  if (auto applied = selection.Apply(elements, mode); !applied) {
    return std::unexpected(ToolError::FromModelError(applied.error()));
  }
  view.SetSelectedPickables(CombineNames(view.SelectedPickables(), names, mode));

  ToolResult result = Handled(true);
  // Needs a click without modifiers at both press and release. The element is empty if nothing or
  // a pickable was hit, and the last field tells these two apart.
  if (!dragged && modifiers == 0 && plainPress_) {
    std::optional<model::DrawingElement> first;
    if (!elements.empty()) first = elements.front();
    result.request = ContextNavigationRequest{first, point, !names.empty()};
  }
  return result;
}

}  // namespace tools
