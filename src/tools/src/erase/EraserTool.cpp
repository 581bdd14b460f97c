/*
 * Erases what the pointer touches, or hides, softens or unsoftens edges, depending on the mode.
 * Pointer moves pick into hover lists; with the button down, sampled points are picked the same
 * way and merged into stroke lists, which the release hands to Erase or ApplyEdgeDisplay as one
 * model operation. The model is not changed before the release, so a cancel just drops the lists.
 * Ctrl and Alt set a latched mode, and the mode in force is derived from it and Shift. Draw
 * highlights the stroke lists while pressed and the hover lists otherwise.
 */
#include "tools/EraserTool.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>

#include "model/Entities.h"
#include "model/FacingCamera.h"
#include "model/ModelOperation.h"
#include "model/Occurrences.h"
#include "scene/AnnotationLabels.h"
#include "scene/SectionPlaneOutline.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Pixel = cgmath::Point2<float>;
using Point = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;

constexpr viewport::Rgba kHighlight{0.1f, 0.35f, 1.0f, 1.0f};
constexpr float kHighlightWidth = 3.0f;
constexpr float kGuidePointSize = 9.0f;
// These two caps bound the work Draw does to preview guides inside containers: one counts
// containers visited, the other guides gathered. They have no effect on what is erased.
constexpr std::uint32_t kContainerBudget = 256;
constexpr std::size_t kGuideLimit = 256;

constexpr KeyHint kHints[] = {
    {"CTRL", "", "", "Soften"}, {"ALT", "", "", "Unsoften"}, {"SHIFT", "", "", "Hide"}, {"ESC", "", "", "Cancel"}};

ToolResult Handled() {
  ToolResult result;
  result.handled = true;
  return result;
}

// Files the failure under the single code kModelOperation and keeps the model's message.
ToolError ModelFailure(const model::ModelError& error) { return ToolError{ToolError::kModelOperation, error.message}; }

// Shift turns Erase into Hide and Soften into Unsoften; the other two modes have no variant and
// come back unchanged.
EraserMode ShiftVariant(EraserMode mode) {
  switch (mode) {
    case EraserMode::Erase:
      return EraserMode::Hide;
    case EraserMode::Soften:
      return EraserMode::Unsoften;
    default:
      return mode;
  }
}

bool IsLabelKind(model::EntityKind kind) {
  return kind == model::EntityKind::Text || kind == model::EntityKind::LinearDimension ||
         kind == model::EntityKind::SectionPlane;
}

// Touching one of these inside a container is what selects that container in PickUnderPointer.
bool IsErasableLeaf(model::EntityKind kind) {
  return kind == model::EntityKind::Edge || kind == model::EntityKind::Guide || IsLabelKind(kind);
}

// Paths match when they have the same length and equal entities in the same order.
bool SameSteps(const model::InstancePath& a, const model::InstancePath& b) {
  const auto& x = a.Steps();
  const auto& y = b.Steps();
  return std::ranges::equal(x, y, [](const model::Entity& p, const model::Entity& q) { return p == q; });
}

float Distance(Pixel a, Pixel b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Builds the handle from state and id without looking at the kind, so the caller must pass an
// edge.
model::Edge AsEdge(const model::DrawingElement& element) { return model::Edge(element.State(), element.Id()); }

}  // namespace

// Guides inside a container for the preview, within the shared budget.
struct EraserTool::GuideGathering {
  // The references point at Draw's own lists, so guides found in containers join those picked
  // directly. One object is passed down the whole recursion, which makes the budget and the limit
  // count across all the containers of a repaint.
  std::vector<Point>& points;
  std::vector<viewport::OverlayLine>& lines;
  std::uint32_t budget = 0;
  std::size_t fromContainers = 0;  // guide points gathered inside containers
  bool full = false;
};

// Walks a container and those nested in it, placing their visible guides with the transforms
// gathered on the way down. parent places the container's surroundings, and facingAllowed is true
// while no camera-facing instance has been met higher up.
void EraserTool::CollectContainerGuides(const model::DrawingElement& container, const Affine& parent,
                                        const viewport::View& view, GuideGathering& gathering, bool facingAllowed) {
  // Draw passes a budget of 0 when the view does not show guides, and the walk ends here.
  if (gathering.full || gathering.budget == 0 || !container.IsValid()) return;
  if (!container.IsLayerVisible()) return;
  if (container.IsHidden() && !view.ShowsHiddenObjects()) return;
  // Charged after the visibility tests, so hidden containers cost nothing.
  --gathering.budget;
  if (container.Kind() != model::EntityKind::Group && container.Kind() != model::EntityKind::ComponentInstance) return;
  const model::Container handle(container.State(), container.Id(), container.Kind());
  Affine placement = parent * handle.Transformation();
  bool childrenFacing = facingAllowed;
  if (facingAllowed && container.Kind() == model::EntityKind::ComponentInstance && handle.Definition().FacingCamera()) {
    // Multiplying on the left turns the container as already placed. Its children inherit that
    // turn through placement, so they get facingAllowed as false; otherwise a nested camera-facing
    // instance would be turned a second time.
    placement = model::FacingCameraRotation(placement, view.Camera()) * placement;
    childrenFacing = false;
  }
  const model::Entities entities = handle.Definition().Entities();
  for (const model::Guide& guide : entities.Guides()) {
    // Stops at 256. Lines picked directly are already in the list and count too, while directly
    // picked points do not: with 10 such lines, containers can add 246 more guides.
    if (gathering.fromContainers + gathering.lines.size() > kGuideLimit - 1) {
      gathering.full = true;
      return;
    }
    if (!guide.IsLayerVisible()) continue;
    if (guide.IsHidden() && !view.ShowsHiddenGeometry()) continue;
    const Point p = placement * guide.Position();
    if (guide.IsPoint()) {
      gathering.points.push_back(p);
      ++gathering.fromContainers;
    } else {
      // A direction goes through ApplyVector because the translation that moves a position must
      // not bend it.
      gathering.lines.push_back({p, placement.ApplyVector(guide.Direction())});
    }
  }
  for (model::ElementIterator it = entities.Containers(); !it.AtEnd() && gathering.budget > 0; ++it) {
    CollectContainerGuides(it.Current(), placement, view, gathering, childrenFacing);
    // Leaves the siblings unvisited too, so the whole recursion unwinds once the limit is hit.
    if (gathering.full) return;
  }
}

// A stroke can cross the same element many times. The id set turns repeats away, and items_ keeps
// the rest in order of first arrival.
bool EraserList::Add(const model::DrawingElement& element) {
  if (!ids_.insert(element.Id()).second) return false;
  items_.push_back(element);
  return true;
}

// Both must go together: an id left behind would make Add refuse an element that is no longer
// listed.
void EraserList::Clear() {
  items_.clear();
  ids_.clear();
}

// Treats a curve as one thing: touching one of its edges adds them all. An edge without a curve is
// added alone.
void EraserTool::AddEdgeWithCurve(EraserList& list, const model::DrawingElement& edge) {
  if (edge.IsValid() && edge.Kind() == model::EntityKind::Edge) {
    if (const std::optional<model::Curve> curve = AsEdge(edge).Curve()) {
      for (const model::Edge& member : curve->Edges()) list.Add(member);
      return;
    }
  }
  list.Add(edge);
}

// Ends a stroke without touching the model. The modes are left alone, so Suspend and Cancel keep
// the latched mode, while Activate and Deactivate go back to Erase.
void EraserTool::Reset() {
  for (EraserList* list : {&hoverEdges_, &strokeEdges_, &hoverGuides_, &strokeGuides_, &hoverLabels_, &strokeLabels_,
                           &hoverContainers_, &strokeContainers_}) {
    list->Clear();
  }
  pressed_ = false;
}

void EraserTool::Activate(const ToolContext&) {
  Reset();
  mode_ = latched_ = previousLatched_ = EraserMode::Erase;
}

void EraserTool::Deactivate(const ToolContext& context) { Activate(context); }

void EraserTool::Suspend(const ToolContext&) { Reset(); }

void EraserTool::Cancel(const ToolContext&, CancelReason) { Reset(); }

// Derives mode_ afresh from the latch on each pointer event, so a Shift change whose key event did
// not reach the tool is still picked up.
void EraserTool::SetModeFromModifiers(Modifiers modifiers) {
  mode_ = (modifiers & kShift) != 0 ? ShiftVariant(latched_) : latched_;
}

std::string_view EraserTool::StatusText() const {
  switch (mode_) {
    case EraserMode::Hide:
      return "Click or drag across edges to hide them.";
    case EraserMode::Soften:
      return "Click or drag across edges to soften and smooth them.";
    case EraserMode::Unsoften:
      return "Click or drag across edges to unsoften them. Soft edges show with View > Hidden Geometry.";
    case EraserMode::Erase:
      break;
  }
  if (pressed_) return "Drag across edges, guides, text and dimensions to erase them; release to finish. Esc cancels.";
  return "Click an edge, guide, text or dimension, or drag across several to erase them. Pointing into a group or "
         "component erases it whole.";
}

ToolGuidance EraserTool::Guidance() const {
  ToolGuidance guidance;
  switch (mode_) {
    case EraserMode::Hide:
      guidance.prompt = "Click or drag across edges to hide them.";
      break;
    case EraserMode::Soften:
      guidance.prompt = "Click or drag across edges to soften and smooth them.";
      break;
    case EraserMode::Unsoften:
      guidance.prompt = "Click or drag across edges to unsoften them.";
      break;
    case EraserMode::Erase:
      guidance.prompt = pressed_ ? "Drag across edges, guides, text and dimensions; release to erase."
                                 : "Click an edge, guide, text or dimension, or drag to erase several.";
      break;
  }
  // Esc is the last hint, so a count of 3 leaves it out until there is a stroke to cancel.
  guidance.keyHints = std::span<const KeyHint>(kHints, pressed_ ? 4 : 3);
  guidance.toggles[0] = {"Hide", mode_ == EraserMode::Hide};
  guidance.toggles[1] = {"Soften", mode_ == EraserMode::Soften};
  guidance.toggles[2] = {"Unsoften", mode_ == EraserMode::Unsoften};
  return guidance;
}

// Ctrl and Alt latch a mode, and pressing the same key again steps back to the one before. From
// Erase, Ctrl gives Soften and Alt then Unsoften; a second Alt returns to Soften, and a second
// Ctrl to Erase. The memory is one step deep, so stepping back resets it to Erase.
ToolAnswer EraserTool::OnKeyDown(const ToolContext&, ToolKey key, bool repeat, Modifiers modifiers) {
  if (key != ToolKey::Shift && key != ToolKey::Ctrl && key != ToolKey::Alt) return ToolResult();
  // Repeats would toggle the latch while the key is held. During a stroke the latch is fixed,
  // though Shift still switches the variant below.
  if (!repeat && !pressed_ && key != ToolKey::Shift) {
    const EraserMode k = key == ToolKey::Ctrl ? EraserMode::Soften : EraserMode::Unsoften;
    if (latched_ == k) {
      latched_ = previousLatched_;
      previousLatched_ = EraserMode::Erase;
    } else {
      previousLatched_ = latched_;
      latched_ = k;
    }
  }
  // The Shift press itself counts as held even if modifiers does not include it yet; OnKeyUp in
  // the same way counts a released Shift as up.
  mode_ = ((modifiers & kShift) != 0 || key == ToolKey::Shift) ? ShiftVariant(latched_) : latched_;
  return Handled();
}

ToolAnswer EraserTool::OnKeyUp(const ToolContext&, ToolKey key, Modifiers modifiers) {
  if (key != ToolKey::Shift && key != ToolKey::Ctrl && key != ToolKey::Alt) return ToolResult();
  mode_ = ((modifiers & kShift) != 0 && key != ToolKey::Shift) ? ShiftVariant(latched_) : latched_;
  return Handled();
}

// Refills the hover lists with at most one target: an edge with its curve, a guide, a label or a
// whole container. Hits are tried in the helper's order and the first that qualifies ends the
// search. The lists are cleared first, so a failed pick leaves nothing highlighted from before.
std::expected<void, ToolError> EraserTool::PickUnderPointer(const ToolContext& context, Pixel point) {
  hoverEdges_.Clear();
  hoverGuides_.Clear();
  hoverLabels_.Clear();
  hoverContainers_.Clear();
  if (!context.binding) return {};
  const model::InstancePath& active = context.binding->editPath.get();
  viewport::PickHelper helper = context.view.get().MakePickHelper(active);
  if (auto picked = helper.PickPoint(point, kPickAperture); !picked) {
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  const std::size_t activeSteps = active.Steps().size();
  for (std::uint64_t i = 0; i < helper.HitCount(); ++i) {
    const std::optional<model::DrawingElement> leaf = helper.HitElement(i);
    const std::optional<model::InstancePath> path = helper.HitAt(i);
    if (!leaf || !path) continue;
    const model::EntityKind kind = leaf->Kind();
    // A face ends the search with nothing picked, so edges that come after it in the hit order are
    // not erased through it.
    if (kind == model::EntityKind::Face) return {};
    if (SameSteps(*path, active)) {
      if (kind == model::EntityKind::Edge) {
        AddEdgeWithCurve(hoverEdges_, *leaf);
        return {};
      }
      if (kind == model::EntityKind::Guide) {
        hoverGuides_.Add(*leaf);
        return {};
      }
      if (IsLabelKind(kind)) {
        hoverLabels_.Add(*leaf);
        return {};
      }
      // Other kinds in the active context do not block the search; the next hit gets its turn.
      continue;
    }
    if (IsErasableLeaf(kind) && path->Steps().size() > activeSteps) {
      // Takes the first step below the active path. With one active step and a hit path of A, B,
      // C, the index is 1 and B is erased whole, not just C or the leaf that was touched.
      hoverContainers_.Add(path->Steps()[activeSteps]);
      return {};
    }
  }
  return {};
}

std::expected<void, ToolError> EraserTool::CollectAt(const ToolContext& context, Pixel point) {
  if (auto picked = PickUnderPointer(context, point); !picked) return picked;
  // The hover edges come with their curves: each curve is merged once, not once per edge.
  std::unordered_set<model::EntityId> mergedCurves;
  for (const model::DrawingElement& edge : hoverEdges_.Items()) {
    if (edge.IsValid() && edge.Kind() == model::EntityKind::Edge) {
      const std::optional<model::Curve> curve = AsEdge(edge).Curve();
      // A curve of 24 edges puts 24 items in the hover list. Without this test each would expand
      // the curve again, for 576 calls to Add instead of 24.
      if (curve && !mergedCurves.insert(curve->Id()).second) continue;
    }
    AddEdgeWithCurve(strokeEdges_, edge);
  }
  for (const model::DrawingElement& guide : hoverGuides_.Items()) strokeGuides_.Add(guide);
  for (const model::DrawingElement& container : hoverContainers_.Items()) strokeContainers_.Add(container);
  for (const model::DrawingElement& label : hoverLabels_.Items()) strokeLabels_.Add(label);
  return {};
}

// Fills in the gap between two pointer events, so a quick drag does not jump over thin edges. A
// move of 2.5 spacings rounds up to 3 steps, sampled at one third, two thirds and the end. A move
// of zero length still takes one sample.
std::expected<void, ToolError> EraserTool::SampleTo(const ToolContext& context, Pixel point) {
  const Pixel last = lastSample_;
  const int steps = std::max(1, static_cast<int>(std::ceil(Distance(last, point) / kSampleSpacing)));
  // Advanced before sampling, so after a failed sample the next move starts here and does not
  // repeat this stretch.
  lastSample_ = point;
  for (int i = 1; i <= steps; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(steps);
    // The last sample is the pointer position itself, free of interpolation rounding.
    const Pixel sample = i == steps ? point : Pixel{last.x + (point.x - last.x) * f, last.y + (point.y - last.y) * f};
    if (auto collected = CollectAt(context, sample); !collected) return collected;
  }
  return {};
}

ToolAnswer EraserTool::OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, Pixel point) {
  SetModeFromModifiers(modifiers);
  strokeEdges_.Clear();
  strokeGuides_.Clear();
  strokeLabels_.Clear();
  strokeContainers_.Clear();
  pressed_ = true;
  // SampleTo begins one step beyond this point, so the press position is collected separately just
  // below.
  lastSample_ = point;
  if (auto collected = CollectAt(context, point); !collected) {
    // Ends the stroke, so the release that follows finds pressed_ false and applies nothing.
    Reset();
    return std::unexpected(collected.error());
  }
  return Handled();
}

ToolAnswer EraserTool::OnPointerMove(const ToolContext& context, Modifiers modifiers, Pixel point) {
  SetModeFromModifiers(modifiers);
  if (!pressed_) {
    if (auto picked = PickUnderPointer(context, point); !picked) return std::unexpected(picked.error());
    return Handled();
  }
  // A failure here does not end the stroke; what it has gathered stays until the release or a
  // reset.
  if (auto sampled = SampleTo(context, point); !sampled) return std::unexpected(sampled.error());
  return Handled();
}

ToolAnswer EraserTool::OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, Pixel point) {
  SetModeFromModifiers(modifiers);
  if (!pressed_) return ToolResult();
  // The result is held back until the tool is idle and its lists are empty, so an error cannot
  // leave a half-finished stroke behind. If this last stretch fails, none of the stroke is
  // applied.
  const std::expected<void, ToolError> sampled = SampleTo(context, point);
  pressed_ = false;
  hoverEdges_.Clear();
  hoverGuides_.Clear();
  hoverLabels_.Clear();
  hoverContainers_.Clear();
  // Moves the stroke out of the members, which are then empty for the next press whatever becomes
  // of the operation.
  const EraserList edges = std::exchange(strokeEdges_, {});
  const EraserList guides = std::exchange(strokeGuides_, {});
  const EraserList labels = std::exchange(strokeLabels_, {});
  const EraserList containers = std::exchange(strokeContainers_, {});
  if (!sampled) return std::unexpected(sampled.error());
  // The mode at the moment of release decides, so Shift pressed late still turns an erase into a
  // hide. Outside Erase, the gathered guides, labels and containers are dropped.
  if (mode_ != EraserMode::Erase) return ApplyEdgeDisplay(context, edges);
  return Erase(context, edges, guides, containers, labels);
}

ToolAnswer EraserTool::ApplyEdgeDisplay(const ToolContext& context, const EraserList& edges) const {
  if (edges.Empty() || !context.binding) return Handled();
  const char* name = mode_ == EraserMode::Hide     ? "Hide edges"
                     : mode_ == EraserMode::Soften ? "Soften edges"
                                                   : "Unsoften edges";
  auto operation = context.binding->model.get().BeginOperation(name);
  if (!operation) return std::unexpected(ModelFailure(operation.error()));
  for (const model::DrawingElement& element : edges.Items()) {
    if (!element.IsValid()) continue;
    const model::Edge edge = AsEdge(element);
    // Starts out as success, so an edge already in the wanted state passes through with no call
    // and no error.
    std::expected<void, model::ModelError> changed;
    if (mode_ == EraserMode::Hide) {
      if (!edge.IsHidden()) changed = edge.SetHidden(*operation, true);
    } else {
      const bool soft = mode_ == EraserMode::Soften;
      if (edge.IsSoft() != soft) changed = edge.SetSoft(*operation, soft);
      // Smooth follows soft in both directions and is skipped if setting soft failed, which keeps
      // the first error.
      if (changed && edge.IsSmooth() != soft) changed = edge.SetSmooth(*operation, soft);
    }
    if (!changed) {
      // One failing edge abandons the operation, so the edges change together or not at all.
      operation->Abort();
      return std::unexpected(ModelFailure(changed.error()));
    }
  }
  // Can happen when the edges already had the wanted state or are no longer valid; aborting avoids
  // an empty commit.
  if (!operation->HasChanges()) {
    operation->Abort();
    return Handled();
  }
  auto committed = operation->Commit();
  if (!committed) return std::unexpected(ModelFailure(committed.error()));
  ToolResult result = Handled();
  result.changeSet = std::move(*committed);
  return result;
}

ToolAnswer EraserTool::Erase(const ToolContext& context, const EraserList& edges, const EraserList& guides,
                             const EraserList& containers, const EraserList& labels) const {
  if ((edges.Empty() && guides.Empty() && containers.Empty() && labels.Empty()) || !context.binding) {
    return Handled();
  }
  // Containers are left out of the count because a container alone already gives the general name.
  // Edges with a guide count 2 and also give "Erase"; labels alone count 1 and give "Erase
  // annotations".
  const int kinds = int(!edges.Empty()) + int(!guides.Empty()) + int(!labels.Empty());
  const char* name = !containers.Empty() || kinds >= 2 ? "Erase"
                     : !guides.Empty()                 ? "Erase guides"
                     : !labels.Empty()                 ? "Erase annotations"
                                                       : "Erase edges";
  auto operation = context.binding->model.get().BeginOperation(name);
  if (!operation) return std::unexpected(ModelFailure(operation.error()));
  model::Entities entities = context.binding->editPath.get().Context();
  // Edges have their own call and the rest share EraseElements, but both run in one operation, so
  // a mixed stroke becomes a single commit.
  if (!edges.Empty()) {
    std::vector<model::Edge> list;
    list.reserve(edges.Items().size());
    for (const model::DrawingElement& edge : edges.Items()) list.push_back(AsEdge(edge));
    if (auto erased = entities.EraseEdges(*operation, list); !erased) {
      operation->Abort();
      return std::unexpected(ToolError::FromModelError(erased.error()));
    }
  }
  if (!guides.Empty() || !containers.Empty() || !labels.Empty()) {
    std::vector<model::DrawingElement> list(guides.Items());
    list.insert(list.end(), containers.Items().begin(), containers.Items().end());
    list.insert(list.end(), labels.Items().begin(), labels.Items().end());
    if (auto erased = entities.EraseElements(*operation, list); !erased) {
      operation->Abort();
      return std::unexpected(ToolError::FromModelError(erased.error()));
    }
  }
  if (!operation->HasChanges()) {
    operation->Abort();
    return Handled();
  }
  auto committed = operation->Commit();
  if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));
  ToolResult result = Handled();
  result.changeSet = std::move(*committed);
  return result;
}

// Previews what a release would affect. In the modes other than Erase, that is just the edges.
void EraserTool::Draw(const ToolContext& context) {
  const EraserList& edges = pressed_ ? strokeEdges_ : hoverEdges_;
  const EraserList& guides = pressed_ ? strokeGuides_ : hoverGuides_;
  const EraserList& labels = pressed_ ? strokeLabels_ : hoverLabels_;
  const EraserList& containers = pressed_ ? strokeContainers_ : hoverContainers_;
  const bool erase = mode_ == EraserMode::Erase;
  if (!context.binding) return;
  if (edges.Empty() && (!erase || (guides.Empty() && labels.Empty() && containers.Empty()))) return;
  viewport::View& view = context.view.get();
  const model::InstancePath& active = context.binding->editPath.get();
  const Affine t = active.Transformation();

  // Holds two points for each edge, start then end, placed by the active path's transformation.
  std::vector<Point> segments;
  segments.reserve(edges.Items().size() * 2);
  for (const model::DrawingElement& element : edges.Items()) {
    if (!element.IsValid() || !element.IsLayerVisible()) continue;
    if (element.IsHidden() && !view.ShowsHiddenGeometry()) continue;
    const model::Edge edge = AsEdge(element);
    segments.push_back(t * edge.Start().Position());
    segments.push_back(t * edge.End().Position());
  }
  std::vector<Point> guidePoints;
  std::vector<viewport::OverlayLine> guideLines;
  if (erase) {
    for (const model::DrawingElement& element : guides.Items()) {
      if (!element.IsValid()) continue;
      const model::Guide guide(element.State(), element.Id());
      const Point p = t * guide.Position();
      if (guide.IsPoint()) {
        guidePoints.push_back(p);
      } else {
        guideLines.push_back({p, t.ApplyVector(guide.Direction())});
      }
    }
    std::vector<model::DrawingElement> valid;
    for (const model::DrawingElement& element : containers.Items()) {
      if (element.IsValid()) valid.push_back(element);
    }
    if (!valid.empty()) {
      outlineCache_.Resolve(valid, active, view);
      // Reads what the Resolve call above has just prepared, so the two must stay in this order.
      // The outline joins the edge segments and is drawn with them in one call.
      const std::vector<Point>& outline = outlineCache_.PlacedOutline();
      segments.insert(segments.end(), outline.begin(), outline.end());
      GuideGathering gathering{guidePoints, guideLines, view.ShowsGuides() ? kContainerBudget : 0};
      // If the active path already runs through a camera-facing instance, t is taken as it is and
      // containers below it get no turn of their own.
      const bool facingAllowed = !model::FindFacingCameraInstance(active).has_value();
      for (const model::DrawingElement& container : valid) {
        CollectContainerGuides(container, t, view, gathering, facingAllowed);
      }
    }
  }
  view.SetOverlayColor(kHighlight[0], kHighlight[1], kHighlight[2], kHighlight[3]);
  view.SetOverlayLineWidth(kHighlightWidth);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
  view.AddOverlayLines(segments);
  if (!guideLines.empty()) view.AddOverlayInfiniteLines(guideLines);
  if (!guidePoints.empty()) view.AddOverlayPoints(guidePoints, kGuidePointSize);
  // Labels can be gathered in the other modes, but only Erase acts on them, so they are
  // highlighted only there.
  if (!erase) return;
  const auto projection = view.Projection();
  for (const model::DrawingElement& element : labels.Items()) {
    if (!element.IsValid()) continue;
    if (element.Kind() == model::EntityKind::SectionPlane) {
      const model::SectionPlane plane(element.State(), element.Id());
      // A section plane's outline is built in space from the active context's bounds and needs no
      // projection. The other labels are laid out with the projection and go without a highlight
      // when there is none.
      const scene::SectionPlaneOutline outline =
          scene::BuildAnnotationGeometry(plane.Plane(), active.Context().Bounds(), t);
      view.SetOverlayColor(kHighlight[0], kHighlight[1], kHighlight[2], kHighlight[3]);
      view.SetOverlayLineWidth(kHighlightWidth);
      view.AddOverlayLines(outline.segments);
    } else if (projection) {
      const auto label =
          scene::LayoutAnnotationLabels(element, t, context.binding->model.get().UnitSettings(), *projection);
      if (label) scene::DrawHighlightOutline(view.Overlay(), *label, kHighlight);
    }
  }
}

}  // namespace tools
