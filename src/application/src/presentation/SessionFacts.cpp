// The facts that enable commands and the context menu, the paint facts, and the cache that
// keeps the selection's facts while nothing they depend on changes.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "application/ContainerCommands.h"
#include "application/EdgeCommands.h"
#include "application/GeometryCommands.h"
#include "application/IntersectCommands.h"
#include "application/PresentationBuilder.h"
#include "application/SelectionChecks.h"
#include "application/SelectionQueries.h"
#include "application/SolidCommands.h"
#include "application/Text3dOptions.h"
#include "application/VisibilityCommands.h"
#include "model/Entity.h"

namespace application {
namespace {

// Gathers flags, labels and summaries about the document, the selection, the view and the tools
// into the records a presentation state carries. FillSessionFacts takes the selection's facts from
// a PresentationCache, which rebuilds them when its key differs, and then asks the same cache for
// the menu's facts, which are built on demand and stored inside the selection's facts.
// NoteModelChanges has to be told of a model change before the next Facts call if the soft-edge
// answer is to survive that change; otherwise the selection is searched again.
constexpr tools::ToolId kPaintTool = 17;
constexpr tools::ToolId kPickMaterialTool = 23;
constexpr std::uint32_t kUnhideLast = 1;
constexpr std::uint32_t kUnhideAll = 2;
constexpr std::uint8_t kUpright = 1;

/// The queries take a binding of mutable references; they only read through it.
EditBinding ReadBinding(const SessionDocument& document) {
  // The casts exist because EditBinding has no read-only form. A query that wrote through this
  // binding would alter a document the caller handed over as const.
  return EditBinding{const_cast<model::Model&>(document.document.Model()),
                     const_cast<model::Selection&>(document.editContext.selection), document.editContext.path};
}

// A check that failed with an error counts as a plain no, so the command is disabled and the error
// is dropped.
bool Accepts(const std::expected<bool, document::DocumentError>& check) { return check.value_or(false); }

// The values are given by position, so their order has to follow the fields of DisplayFlags. The
// result is part of the cache key: a display switch left out here would not by itself cause the
// facts to be rebuilt.
DisplayFlags DisplayOf(const viewport::View& view) {
  return {view.ShowsHiddenGeometry(), view.ShowsHiddenObjects(), view.ShowsGuides(),      view.Camera().IsPerspective(),
          view.ShowsAxes(),           view.ShowsSectionPlanes(), view.ShowsSectionCuts(), view.ShowsSectionFill()};
}

/// The one selected valid component instance whose definition is a 3D text.
void FindSelectedText3d(const model::Selection& selection, SelectionFacts& facts) {
  // Also protects the call of front() below, which needs a non-empty list.
  if (selection.Elements().size() != 1) return;
  const std::optional<model::ComponentInstance> instance = model::TryAsComponentInstance(selection.Elements().front());
  if (!instance || !instance->IsValid()) return;
  const model::ComponentDefinition definition = instance->Definition();
  if (!IsText3dComponent(definition)) return;
  Text3dPreview preview;
  const std::optional<Text3dOptions> settings = ReadText3dSettings(definition);
  if (settings) {
    preview = {settings->text, settings->height, settings->depth, settings->upright ? kUpright : std::uint8_t{0},
               settings->font};
  }
  // A 3D text whose settings cannot be read is still reported, with a default preview;
  // text3dReadable tells the two cases apart.
  facts.text3d = SelectedText3d{*instance, std::move(preview)};
  facts.text3dReadable = settings.has_value();
}

/// The facts on the menu; the target and labels stay unless a fact sets them.
void ApplyMenuFacts(ViewportMenuState& menu, const SelectionFacts::MenuFacts& facts) {
  // These four are overwritten even when false, unlike the values below, which are written only
  // when the facts hold one.
  menu.canHide = facts.canHide;
  menu.canUnhide = facts.canUnhide;
  menu.hiddenElementsExist = facts.hiddenElementsExist;
  menu.someCandidateHidden = facts.someCandidateHidden;
  // Without a single selected group or component to open, the menu keeps the target it came with,
  // which FillSessionFacts sets to the path of the context target.
  if (facts.openTarget) {
    menu.openTarget = facts.openTarget;
    menu.openLabel = facts.openLabel;
  }
  if (facts.sectionPlaneSelected) {
    menu.sectionPlaneSelected = true;
    menu.sectionPlaneActive = facts.sectionPlaneActive;
  }
  if (!facts.closeLabel.empty()) menu.closeLabel = facts.closeLabel;
}

/// The "Texture" submenu of a menu opened on a textured face, while the face still carries a
/// textured material; a reset is offered when the face has a placement of its own.
std::optional<ContextTextureRecord> TextureRecordOf(const ContextTarget& target) {
  // The face was stored when the menu was opened and may have been erased since, so its validity
  // is asked again before anything is read from it.
  if (!target.hitValid || !target.texturedFace || !target.texturedFace->IsValid()) return std::nullopt;
  const model::Face& face = *target.texturedFace;
  const std::optional<model::Material> material = face.Material();
  if (!material || !material->IsValid() || !material->HasTexture()) return std::nullopt;
  return ContextTextureRecord{face, ContextMenuHit{target.hitPoint, target.point}, face.TexturePlacement().has_value()};
}

/// Whether an edge of `now` (or of its curves) is soft or smooth, told from the facts of the
/// selection before it, in the same model state and edit path, and the elements that came or
/// went: elements leaving a selection without such an edge leave none, elements joining one
/// with such an edge keep it; otherwise unknown.
std::optional<bool> SoftOrSmoothAfterChange(const SelectionFacts& before, const model::Selection& now) {
  // The old answer is usable only if it came from a non-empty selection in the edit path. For
  // others a false canUnsoften need not mean that no edge is soft. The stored selection is null
  // when the facts were built without a document.
  if (!before.selection || !before.usable || before.selection->Elements().empty()) return std::nullopt;
  const std::vector<model::DrawingElement>& old = before.selection->Elements();
  const std::vector<model::DrawingElement>& current = now.Elements();
  // The common front and the common back of the two lists are skipped, which leaves one run in the
  // middle that differs. For old ids 1, 2, 3 and current ids 1, 3 the front is 1 and the back is
  // 1, so only the 2 lies between.
  const std::size_t limit = std::min(old.size(), current.size());
  // Both lists hold elements of the one model, where an id names one element.
  std::size_t front = 0;
  while (front < limit && old[front].Id() == current[front].Id()) ++front;
  std::size_t back = 0;
  // Bounded by what the front left over, so that no element counts in both runs and the length
  // taken for the subspan below cannot wrap below zero.
  while (back < limit - front &&
         old[old.size() - 1 - back].Id() == current[current.size() - 1 - back].Id()) {
    ++back;
  }
  // True when the old list has elements in its middle run: with old ids 1, 2, 3 and current ids 1,
  // 3, 3 - 1 is greater than 1. With old ids 1, 2 and current ids 1, 2, 3, 2 - 0 is not greater
  // than 2, so nothing left.
  const bool gone = old.size() - back > front;
  if (before.canUnsoften) {
    // One of the elements that left may have held the only soft edge, so the answer has to be
    // searched for again.
    if (gone) return std::nullopt;
    return true;
  }
  // The old selection had no soft edge, so only the elements in the current middle run can bring
  // one. When elements merely left, this run is empty.
  return AnySoftOrSmoothEdge(std::span(current).subspan(front, current.size() - back - front));
}

// Fills the facts in stages: none without a document, only selection, summary and 3D text when not
// editable, and the command checks otherwise. `softOrSmooth` carries an answer already known from
// earlier facts; nullopt has it searched for.
SelectionFacts BuildSelectionFacts(const SessionDocument* document, bool editable,
                                   std::optional<bool> softOrSmooth) {
  SelectionFacts facts;
  if (document == nullptr) return facts;
  const document::EditContext& edit = document->editContext;
  // A copy rather than a reference, because SoftOrSmoothAfterChange later compares this selection
  // with the changed one.
  facts.selection = std::make_shared<const model::Selection>(edit.selection);
  facts.summary = SelectionSummary(edit.selection);
  FindSelectedText3d(edit.selection, facts);
  if (!editable) return facts;
  const EditBinding binding = ReadBinding(*document);
  facts.usable = SelectionInEditPath(edit);
  facts.hasBounds = SelectionHasBounds(binding);
  // The holds flags keep their defaults for a selection outside the edit path, while hasBounds
  // above is asked regardless.
  if (facts.usable) {
    facts.holdsEdgeOrFace = SelectionHas(binding, 0);
    facts.holdsFace = SelectionHas(binding, 3);
    facts.holdsPainted = SelectionHas(binding, 4);
  }
  facts.canExplode = Accepts(CanExplode(edit));
  facts.canMakeUnique = Accepts(CanMakeUnique(edit));
  facts.canMakeFaces = Accepts(CanMakeFaces(edit));
  facts.canDivide = Accepts(CanEditEdges(edit));
  if (softOrSmooth) {
    // A known answer replaces only the search for edges. The selection must still pass the edit
    // check, so a known true can end as false here.
    facts.canUnsoften = Accepts(CheckEditSelection(edit)) && *softOrSmooth;
  } else {
    facts.canUnsoften = Accepts(HasSoftOrSmoothEdges(edit));
  }
  facts.canIntersect = Accepts(CanIntersectFaces(edit));
  facts.canOuterShell = Accepts(CanCombineSolids(edit, static_cast<std::uint32_t>(SolidOperation::OuterShell)));
  facts.canUnion = Accepts(CanCombineSolids(edit, static_cast<std::uint32_t>(SolidOperation::Union)));
  facts.canSubtract = Accepts(CanCombineSolids(edit, static_cast<std::uint32_t>(SolidOperation::Subtract)));
  // The problem is described only when the outer shell is offered; no problem leaves an empty
  // message.
  if (facts.canOuterShell) {
    facts.solidMessage = DescribeSolidProblem(document->document.Model(), edit).value_or(std::string());
  }
  return facts;
}

}  // namespace

// No earlier facts are at hand here, so passing nullopt makes the soft-edge answer come from a
// full search.
SelectionFacts ComputeSelectionFacts(const SessionDocument* document, const viewport::View& view, bool editable) {
  (void)view;
  return BuildSelectionFacts(document, editable, std::nullopt);
}

// `usable` is the fact of that name for the same selection. It gates hiding, unhiding and the
// section plane, but not the open target, the close label or the facts about hidden candidates.
SelectionFacts::MenuFacts ComputeMenuFacts(const SessionDocument& document, const viewport::View& view, bool usable) {
  SelectionFacts::MenuFacts menu;
  const document::EditContext& edit = document.editContext;
  const model::Model& model = document.document.Model();
  const std::vector<model::DrawingElement>& selected = edit.selection.Elements();
  if (usable) {
    // Both flags can hold at once: with one hidden and one visible element selected, hiding and
    // unhiding are both offered.
    menu.canHide = std::ranges::any_of(selected, [](const model::DrawingElement& e) { return !e.IsHidden(); });
    menu.canUnhide = std::ranges::any_of(selected, [](const model::DrawingElement& e) { return e.IsHidden(); });
  }
  menu.hiddenElementsExist = !UnhideCandidates(model, edit, document.hideHistory, kUnhideLast).empty();
  const std::vector<model::DrawingElement> all = UnhideCandidates(model, edit, document.hideHistory, kUnhideAll);
  // Candidates can exist without one of them being hidden itself, so the flags are looked at as
  // well as the list.
  menu.someCandidateHidden = std::ranges::any_of(all, [](const model::DrawingElement& e) { return e.IsHidden(); });
  if (selected.size() == 1) {
    const model::DrawingElement& only = selected.front();
    const model::EntityKind kind = only.Kind();
    if (only.IsValid() && (kind == model::EntityKind::Group || kind == model::EntityKind::ComponentInstance)) {
      // The target is the edit path extended by the selected element. It is offered only if the
      // view shows that whole path; otherwise openTarget and openLabel both stay unset.
      if (auto target = edit.path.Append(only); target && view.IsPathVisible(*target)) {
        menu.openTarget = std::move(*target);
        menu.openLabel = kind == model::EntityKind::Group ? "Edit Group" : "Edit Component";
      }
    }
  }
  if (usable) {
    if (const std::optional<model::SectionPlane> plane = SelectedSectionPlane(ReadBinding(document))) {
      menu.sectionPlaneSelected = true;
      menu.sectionPlaneActive = plane->IsActive();
    }
  }
  // The last step is the innermost open context, so a component opened inside a group gives "Close
  // Component". At the root there is nothing to close and the label stays empty, which
  // ApplyMenuFacts reads as no label.
  if (edit.path.IsValid() && !edit.path.IsRoot() && !edit.path.Steps().empty()) {
    menu.closeLabel = edit.path.Steps().back().Kind() == model::EntityKind::Group ? "Close Group" : "Close Component";
  }
  return menu;
}

// Returns a reference into the cache, whose contents are replaced by a later rebuild or Reset. A
// call whose key equals the kept one does no work; a call without a key rebuilds each time and
// leaves no key behind, so the call after it rebuilds too.
SelectionFacts& PresentationCache::Facts(const SessionDocument* document, const viewport::View& view, bool editable) {
  std::optional<Key> key;
  if (document != nullptr && !document->editContext.path.HasOpenOperation()) {
    const model::Model& model = document->document.Model();
    key =
        Key{model.GetId(), model.GetRevision(), document->editContext.path, document->editContext.selection.Revision(),
            editable,      DisplayOf(view)};
  }
  // Without a document there is nothing to walk; with an open operation the revision does not
  // yet tell every change.
  if (!key || key != key_) {
    // Only the selection changed: the soft-edge fact follows from the elements that came or went.
    const bool onlySelection = key && key_ && key->modelId == key_->modelId &&
                               key->modelRevision == key_->modelRevision && key->editPath == key_->editPath &&
                               key->editable == key_->editable && key->display == key_->display;
    // Only the model changed, in no way that reaches the soft-edge fact: it holds as kept.
    const bool onlyModel = key && key_ && key->modelId == key_->modelId && key->editPath == key_->editPath &&
                           key->selectionRevision == key_->selectionRevision && key->editable == key_->editable &&
                           key->display == key_->display && softHoldsTo_ == key->modelRevision && facts_.usable;
    // Stays empty when neither shortcut applies, for instance when selection and model both
    // changed; the build then searches the selection.
    std::optional<bool> softOrSmooth;
    if (onlySelection) {
      // facts_ still holds the facts of the previous selection here, so this must run before the
      // assignment below.
      softOrSmooth = SoftOrSmoothAfterChange(facts_, document->editContext.selection);
    } else if (onlyModel) {
      softOrSmooth = facts_.canUnsoften;
    }
    // Replacing the whole record also drops the menu facts stored in it, so the next MenuFacts
    // call computes them for the new state.
    facts_ = BuildSelectionFacts(document, editable, softOrSmooth);
    key_ = std::move(key);
    softHoldsTo_.reset();
    // The soft-edge answer is now known for exactly this revision; NoteModelChanges may carry it
    // on to later ones.
    if (key_) softHoldsTo_ = key_->modelRevision;
    ++builds_;
  }
  return facts_;
}

// To be called after Facts with the same document and view: it reads facts_.usable and keeps its
// result until facts_ is replaced.
const SelectionFacts::MenuFacts& PresentationCache::MenuFacts(const SessionDocument& document,
                                                              const viewport::View& view) {
  if (!facts_.menu) facts_.menu = ComputeMenuFacts(document, view, facts_.usable);
  return *facts_.menu;
}

// With no key left, the next Facts call has to rebuild, and with no revision noted it cannot reuse
// the soft-edge answer.
void PresentationCache::Reset() {
  key_.reset();
  softHoldsTo_.reset();
  facts_ = {};
}

// Carries the soft-edge answer over a model change that cannot affect it. If the facts were built
// at revision 10 and a change from 10 to 11 touches only a face, softHoldsTo_ becomes 11, and
// Facts at revision 11 reuses canUnsoften. The other facts are still rebuilt, because the key's
// revision differs.
void PresentationCache::NoteModelChanges(const model::Model& model, const model::Selection& selection,
                                         const model::ModelChangeSet& changes) {
  // A change of thousands of entities is walked again rather than looked through.
  constexpr std::size_t kMostTouched = 4096;
  if (!softHoldsTo_) return;
  const std::optional<std::vector<std::uint64_t>>& touched = changes.TouchedEntities();
  // The change must start at the very revision the answer holds for. If one change was not
  // reported here, the revisions no longer join up and the answer is given up.
  const bool follows = key_ && key_->modelId == model.GetId() && changes.IsFor(model) &&
                       *softHoldsTo_ == changes.RevisionBefore() && !changes.RequiresFullRebuild() && touched &&
                       touched->size() <= kMostTouched;
  // An entity that no longer resolves may have been a selected edge or a curve's.
  const auto reaches = [&](std::uint64_t id) {
    const std::optional<model::Entity> entity = model.FindEntity(model::EntityId(id));
    if (!entity || !entity->IsValid()) return true;
    switch (entity->Kind()) {
      case model::EntityKind::Curve:
      case model::EntityKind::ArcCurve:
        return true;
      case model::EntityKind::Edge: {
        const model::Edge edge(entity->State(), entity->Id());
        // An edge that is neither selected nor part of a curve cannot alter the answer. One on a
        // curve can, because the curve may be selected in its place.
        return selection.Contains(edge) || edge.Curve().has_value();
      }
      default:
        return false;
    }
  };
  // `follows` is tested first because it also establishes that `touched` has a value before it is
  // dereferenced.
  if (!follows || std::ranges::any_of(*touched, reaches)) {
    softHoldsTo_.reset();
    return;
  }
  softHoldsTo_ = changes.RevisionAfter();
}

void FillPaintFacts(PresentationState& state, const PaintSettings& paint, const tools::Tools& tools) {
  state.paintColor = paint.CurrentPaint();
  state.paintMaterial = paint.CurrentMaterial();
  const tools::ToolId active = tools.ActiveToolId();
  // Picking a material counts as paint work too, so either tool id sets the flag.
  state.paintToolActive = active == kPaintTool || active == kPickMaterialTool;
  const tools::Tool* current = tools.CurrentTool();
  // Asks the tool itself rather than its id, so the flag can differ from paintToolActive; without
  // a current tool it is false.
  state.pickingMaterial = current != nullptr && current->IsPickingMaterial();
}

// Computes the menu facts afresh, without a cache, and leaves the menu's target and labels alone
// where the facts hold none.
void FillViewportMenuState(ViewportMenuState& menu, const SessionDocument& document, const viewport::View& view,
                           bool usable) {
  ApplyMenuFacts(menu, ComputeMenuFacts(document, view, usable));
}

void FillSessionFacts(PresentationState& state, const SessionAvailability& availability,
                      const SessionDocument* document, const EditState& editState,
                      const std::optional<ContextTarget>& menuTarget, const viewport::View& view,
                      PresentationCache* cache) {
  // Stricter than the session's own flag: the facts below need a document, while the state flags
  // that follow copy the availability alone.
  const bool editable = availability.editable && document != nullptr;
  state.sessionEditable = availability.editable;
  state.activeContext.editable = availability.editable;
  state.ready = availability.ready;
  state.hasDocument = availability.documentReady;
  state.canImport = state.canEdit = state.canExport = availability.editable;
  if (document != nullptr && availability.documentReady) {
    state.canUndo = document->document.Model().CanUndo();
    state.canRedo = document->document.Model().CanRedo();
  }
  // A caller without a cache gets one that lives for this call, so both cases share the same path.
  // `facts` refers into whichever is used and must not be kept beyond the function.
  PresentationCache local;
  PresentationCache& kept = cache != nullptr ? *cache : local;
  const SelectionFacts& facts = kept.Facts(document, view, editable);
  // When not editable, these fields keep what the caller's state already held.
  if (editable) {
    state.hasSelection = state.canCopy = state.canCut = state.canGroup = state.canMakeComponent = facts.usable;
    state.canPaste = editState.HasClipboard();
    state.canZoomSelection = facts.hasBounds;
    state.holdsEdgeOrFace = facts.holdsEdgeOrFace;
    state.holdsFace = facts.holdsFace;
    state.holdsPainted = facts.holdsPainted;
    state.hasSelectedViewItems = !view.SelectedPickables().empty();
  }
  state.pendingComponentName = editState.ComponentPrompt();
  if (editable && menuTarget) {
    ViewportMenuState menu;
    menu.serial = menuTarget->serial;
    menu.point = menuTarget->point;
    // The path of the context target is the starting value; ApplyMenuFacts below replaces it when
    // a single group or component is selected, so it has to run after this.
    menu.openTarget = menuTarget->path;
    menu.hitPoint = menuTarget->hitPoint;
    menu.hitValid = menuTarget->hitValid;
    menu.textureMode = menuTarget->textureMode;
    // Comparing optionals makes a missing texture mode give false rather than an error.
    menu.fixedPins = menuTarget->textureMode == std::optional<std::uint8_t>{1};
    menu.texture = TextureRecordOf(*menuTarget);
    // Facts has already run above for this document and view, as MenuFacts requires, and
    // `editable` guarantees that the document is not null.
    ApplyMenuFacts(menu, kept.MenuFacts(*document, view));
    state.contextMenu = std::move(menu);
  }
}

}  // namespace application
