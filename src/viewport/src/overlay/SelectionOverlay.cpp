// Building, reusing and recording the selection highlight.
#include "viewport/SelectionOverlay.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "model/Entity.h"
#include "model/FacingCamera.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/Occurrences.h"
#include "model/TransformationCheck.h"
#include "render/CameraProjection.h"
#include "scene/AnnotationLabels.h"
#include "scene/BoxEdges.h"
#include "scene/FaceRenderVertices.h"
#include "scene/SectionPlaneOutline.h"
#include "viewport/View.h"

namespace viewport {
namespace {

// Builds the selection highlight as lists of points, guides, labels and boxes, then writes them to
// a recorder. RecordFrameAnnotations compares the cached overlay with the current context, model
// revision, display flags and selection, and reuses, patches or rebuilds it. Patches and rebuilds
// both go through CollectElements, which notes how many entries each element added; these shares
// let a patch find and replace the entries of single elements. NoteModelChanges gathers, between
// recordings, the ids that a patch after a model change needs. Boxes that depend on the camera are
// kept apart and turned into lines when recording.
constexpr Rgba kLineColor{1.0f, 0.45f, 0.0f, 1.0f};
constexpr Rgba kFaceColor{1.0f, 0.45f, 0.0f, 0.9f};
constexpr std::uint32_t kStippled = 1;
constexpr float kLineWidth = 2.0f;
constexpr float kGuidePointSize = 9.0f;

/// The display flags the highlight depends on.
struct DisplayFlags {
  // The defaults stand for a null view: collecting without a view also keeps soft edges, guides
  // and section planes.
  bool hiddenGeometry = true;
  bool hiddenObjects = true;
  bool guides = true;
  bool sectionPlanes = true;

  friend bool operator==(const DisplayFlags&, const DisplayFlags&) = default;
};

DisplayFlags FlagsOf(const View* view) {
  if (view == nullptr) return {};
  return {view->ShowsHiddenGeometry(), view->ShowsHiddenObjects(), view->ShowsGuides(), view->ShowsSectionPlanes()};
}

// Rebuilds the flags from the overlay's separate fields, so that one comparison with FlagsOf tells
// whether the cached lists were collected under the same display.
DisplayFlags CachedFlags(const SelectionOverlay& overlay) {
  return {overlay.showsHiddenGeometry, overlay.showsHiddenObjects, overlay.showsGuides, overlay.showsSectionPlanes};
}

// Containers extend an instance path by a step, other elements become its leaf. Their highlight
// also follows their contents, so a model change cannot be patched while one is selected.
bool IsContainer(const model::DrawingElement& element) {
  return element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance;
}

// Exact comparison: a NaN never matches and forces a recomputation.
bool SameCamera(const model::Camera& a, const model::Camera& b) {
  const auto same = [](const auto& p, const auto& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  return same(a.GetEye(), b.GetEye()) && same(a.GetTarget(), b.GetTarget()) && same(a.GetUp(), b.GetUp()) &&
         a.IsPerspective() == b.IsPerspective() && a.GetFieldOfView() == b.GetFieldOfView();
}

/// The lists a rebuild or a patch fills before they are shared, with each element's share.
struct Collected {
  // Gives AddContainer the definition bounds cache. The overlay's own lists are replaced only
  // after collecting has finished.
  SelectionOverlay& overlay;
  // Two consecutive points make one segment, so an edge adds two entries.
  std::vector<cgmath::Point3<double>> lines;
  std::vector<drawing::InfiniteLine> guideLines;
  std::vector<cgmath::Point3<double>> faceTriangles;
  std::vector<cgmath::Point3<double>> guidePoints;
  std::vector<model::DrawingElement> labelElements;
  std::vector<CameraFacingBox> cameraBoxes;
  // Holds one share per collected element in the same order, including elements that added
  // nothing.
  std::vector<HighlightShare> shares;
};

/// The sizes of the lists of a Collected or a SelectionOverlay, as a share.
template <class Lists>
HighlightShare SizesOf(const Lists& c) {
  // The values are positional and follow the same field order as Difference. They count list
  // entries, not shapes: one edge gives lines = 2.
  return {static_cast<std::uint32_t>(c.lines.size()),         static_cast<std::uint32_t>(c.faceTriangles.size()),
          static_cast<std::uint32_t>(c.guideLines.size()),    static_cast<std::uint32_t>(c.guidePoints.size()),
          static_cast<std::uint32_t>(c.labelElements.size()), static_cast<std::uint32_t>(c.cameraBoxes.size())};
}

void Accumulate(HighlightShare& sum, const HighlightShare& add) {
  sum.lines += add.lines;
  sum.faceTriangles += add.faceTriangles;
  sum.guideLines += add.guideLines;
  sum.guidePoints += add.guidePoints;
  sum.labelElements += add.labelElements;
  sum.cameraBoxes += add.cameraBoxes;
}

// The fields are unsigned, so no count in `a` may be below its partner in `b`. CollectElements
// meets this because its lists only grow: 10 line points before an edge and 12 after it give a
// share of 2.
HighlightShare Difference(const HighlightShare& a, const HighlightShare& b) {
  return {a.lines - b.lines,
          a.faceTriangles - b.faceTriangles,
          a.guideLines - b.guideLines,
          a.guidePoints - b.guidePoints,
          a.labelElements - b.labelElements,
          a.cameraBoxes - b.cameraBoxes};
}

// Empty camera lines mean they must be built. Without a view there is no camera to compare, so
// lines built without one stay current until a patch or rebuild clears them.
bool CameraLinesCurrent(const SelectionOverlay& overlay, const View* view) {
  if (overlay.cameraLines.empty()) return false;
  if ((view != nullptr) != overlay.hasCamera) return false;
  return view == nullptr || SameCamera(view->Camera(), overlay.camera);
}

// Chooses between a fixed box, whose edges go straight into the lines, and a camera box, whose
// edges are worked out when recording. Below an ancestor that faces the camera the box is always
// treated as fixed in `t`.
void AddContainer(Collected& collected, const model::DrawingElement& element, const cgmath::Affine3<double>& t,
                  bool facingAncestor) {
  SelectionOverlay& overlay = collected.overlay;
  const bool isGroup = element.Kind() == model::EntityKind::Group;
  const model::Container container(element.State(), element.Id(), element.Kind());
  const model::ComponentDefinition definition = container.Definition();
  const std::optional<cgmath::BBox3<double>> box = definition.Bounds();
  // A definition without bounds has nothing to outline, so the container gets an empty share.
  if (!box) return;
  const cgmath::Affine3<double> world = t * container.Transformation();
  if (!facingAncestor && !isGroup && definition.FacingCamera()) {
    // No definition is stored: this tells AppendCameraFacingBox to turn the whole box.
    collected.cameraBoxes.push_back({*box, world, std::nullopt});
  } else if (!facingAncestor &&
             !model::detail::CachedDefinitionBounds(definition, overlay.definitionBounds).facing_parts.empty()) {
    // The container itself stays put but holds parts that turn. Storing the definition lets
    // AppendCameraFacingBox grow the box around those parts for the current camera.
    collected.cameraBoxes.push_back({*box, world, definition});
  } else {
    scene::CollectEdgeSegments(collected.lines, *box, world);
  }
}

void AddFace(Collected& collected, const model::DrawingElement& element, const cgmath::Affine3<double>& t) {
  const auto vertices = scene::BuildFaceRenderVertices(model::Face(element.State(), element.Id()));
  if (!vertices) return;
  // Expands the indexed vertices into a plain triangle list, repeating shared positions: four
  // positions with six indices add six points.
  for (const std::uint32_t index : vertices->indices) collected.faceTriangles.push_back(t * vertices->positions[index]);
}

// Appends the entries for one element to the list its kind belongs to. Kinds without a case add
// nothing, and an element that is not valid is skipped before a typed handle is made from it,
// except for labels, which are stored as they are.
void AddElement(Collected& collected, const model::DrawingElement& element, const cgmath::Affine3<double>& t,
                const std::optional<model::InstancePath>& context, const View* view, bool showHidden,
                bool facingAncestor) {
  switch (element.Kind()) {
    case model::EntityKind::Text:
    case model::EntityKind::LinearDimension:
      // The element is kept instead of its geometry, because the label layout needs the projection
      // and units of each recording.
      collected.labelElements.push_back(element);
      return;
    case model::EntityKind::SectionPlane: {
      if (!element.IsValid() || (view != nullptr && !view->ShowsSectionPlanes())) return;
      const model::SectionPlane plane(element.State(), element.Id());
      // The outline is sized by the bounds of the whole context, so it can change when other
      // entities do. That is why PatchModelChanges gives up when a section plane is selected.
      const std::optional<cgmath::BBox3<double>> bounds =
          context ? context->Context().Bounds() : std::optional<cgmath::BBox3<double>>{};
      const scene::SectionPlaneOutline outline = scene::BuildAnnotationGeometry(plane.Plane(), bounds, t);
      collected.lines.insert(collected.lines.end(), outline.segments.begin(), outline.segments.end());
      return;
    }
    case model::EntityKind::Guide: {
      if (!element.IsValid() || (view != nullptr && !view->ShowsGuides())) return;
      const model::Guide guide(element.State(), element.Id());
      const cgmath::Point3<double> point = t * guide.Position();
      if (guide.IsPoint()) {
        collected.guidePoints.push_back(point);
      } else {
        collected.guideLines.push_back({point, t * guide.Direction()});
      }
      return;
    }
    case model::EntityKind::Edge: {
      if (!element.IsValid()) return;
      const model::Edge edge(element.State(), element.Id());
      // Soft edges are highlighted only while hidden geometry is shown, which is one reason the
      // display flags belong to the cache key.
      if (!showHidden && edge.IsSoft()) return;
      collected.lines.push_back(t * edge.Start().Position());
      collected.lines.push_back(t * edge.End().Position());
      return;
    }
    case model::EntityKind::Face:
      if (element.IsValid()) AddFace(collected, element, t);
      return;
    case model::EntityKind::Group:
    case model::EntityKind::ComponentInstance:
      if (element.IsValid()) AddContainer(collected, element, t, facingAncestor);
      return;
    default:
      return;
  }
}

/// Collects `elements` of `selection`, each with its share; with a view, an element on a path
/// it does not show adds nothing.
void CollectElements(Collected& collected, std::span<const model::DrawingElement> elements,
                     const model::Selection& selection, const View* view) {
  const std::optional<model::InstancePath>& context = selection.Context();
  // Without a context the elements' own coordinates are used unchanged.
  const cgmath::Affine3<double> t = context ? context->Transformation() : cgmath::Affine3<double>::Identity();
  const bool showHidden = view == nullptr || view->ShowsHiddenGeometry();
  const bool facingAncestor = context && model::FindFacingCameraInstance(*context).has_value();

  collected.shares.reserve(elements.size());
  for (const model::DrawingElement& element : elements) {
    // The lists are measured before and after each element; the growth is that element's share.
    const HighlightShare before = SizesOf(collected);
    const bool shown = [&] {
      if (view == nullptr) return true;
      // Visibility is tested on an instance path, and without a context none can be built, so a
      // view then shows nothing.
      if (!context) return false;
      const auto path = IsContainer(element) ? context->Append(element) : context->WithLeaf(element);
      return path && view->IsPathVisible(*path);
    }();
    if (shown) AddElement(collected, element, t, context, view, showHidden, facingAncestor);
    // Pushed for hidden elements too, as an empty share. Skipping it would shift the later shares
    // away from their elements and break both patches.
    collected.shares.push_back(Difference(SizesOf(collected), before));
  }
}

/// `old` with its `gone` entries from `at` replaced by `came`.
template <class T>
SharedList<T> Spliced(const SharedList<T>& old, std::size_t at, std::size_t gone, std::vector<T>&& came) {
  // Nothing leaves and nothing arrives, so the old list is handed back without building a new one.
  if (gone == 0 && came.empty()) return old;
  // Every old entry goes, so the new vector can be moved in whole.
  if (at == 0 && gone == old.size()) return SharedList<T>(std::move(came));
  std::vector<T> items;
  // Sized for the exact result: 10 old entries with 4 gone and 6 new ones make 12.
  items.reserve(old.size() - gone + came.size());
  items.insert(items.end(), old.begin(), old.begin() + at);
  items.insert(items.end(), came.begin(), came.end());
  items.insert(items.end(), old.begin() + at + gone, old.end());
  return SharedList<T>(std::move(items));
}

// Does the same replacement as Spliced on a plain vector. `came` must not point into `items`,
// since erasing and inserting move its elements.
template <class T>
void SpliceInPlace(std::vector<T>& items, std::size_t at, std::size_t gone, std::span<const T> came) {
  const auto first = items.begin() + static_cast<std::ptrdiff_t>(at);
  items.erase(first, first + static_cast<std::ptrdiff_t>(gone));
  // The position is worked out again from the index because the erase made `first` invalid.
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), came.begin(), came.end());
}

/// Brings an overlay built for other elements of the same context, model revision and display
/// up to `selection`: the entries of the elements the two lists share at their front and back
/// stay, those between are collected anew. False when the overlay's lists do not add up to its
/// shares (they were changed from outside); the caller then rebuilds.
bool PatchSelection(SelectionOverlay& overlay, const model::Selection& selection, const View* view) {
  const std::vector<model::DrawingElement>& old = overlay.elements;
  const std::vector<model::DrawingElement>& now = selection.Elements();
  // Shares and elements are read by the same index below, so their counts must agree.
  if (overlay.shares.size() != old.size()) return false;
  const std::size_t n = old.size();
  const std::size_t m = now.size();
  const std::size_t limit = std::min(n, m);
  // Both lists hold elements of the one context's model, where an id names one element.
  std::size_t front = 0;
  while (front < limit && old[front].Id() == now[front].Id()) ++front;
  // Capped by `limit - front` so that no element counts as both front and back. Old ids 1, 2, 3
  // against new ids 1, 2, 9, 3 give front 2 and back 1: no old entry goes and only 9 is collected.
  std::size_t back = 0;
  while (back < limit - front && old[n - 1 - back].Id() == now[m - 1 - back].Id()) ++back;

  // `before` becomes the offset of the replaced run in each list, `gone` its length, and `total`
  // the size each list must have.
  HighlightShare before;
  HighlightShare gone;
  HighlightShare total;
  for (std::size_t i = 0; i < n; ++i) {
    if (i < front) {
      Accumulate(before, overlay.shares[i]);
    } else if (i < n - back) {
      Accumulate(gone, overlay.shares[i]);
    }
    Accumulate(total, overlay.shares[i]);
  }
  // Checked before anything is written: a wrong sum would place the splice outside a list, and a
  // false return has to leave the overlay as it was.
  if (!(total == SizesOf(overlay))) return false;

  Collected came{overlay, {}, {}, {}, {}, {}, {}, {}};
  // Collects just the middle of the new selection. When elements were only removed the span is
  // empty, and the splices merely drop entries.
  CollectElements(came, std::span(now).subspan(front, m - back - front), selection, view);
  overlay.lines = Spliced(overlay.lines, before.lines, gone.lines, std::move(came.lines));
  overlay.faceTriangles =
      Spliced(overlay.faceTriangles, before.faceTriangles, gone.faceTriangles, std::move(came.faceTriangles));
  overlay.guideLines = Spliced(overlay.guideLines, before.guideLines, gone.guideLines, std::move(came.guideLines));
  overlay.guidePoints =
      Spliced(overlay.guidePoints, before.guidePoints, gone.guidePoints, std::move(came.guidePoints));
  SpliceInPlace(overlay.labelElements, before.labelElements, gone.labelElements,
                std::span<const model::DrawingElement>(came.labelElements));
  SpliceInPlace(overlay.cameraBoxes, before.cameraBoxes, gone.cameraBoxes,
                std::span<const CameraFacingBox>(came.cameraBoxes));
  // Shares and elements get the same splice so that they stay parallel for the next patch. The
  // elements come last because `old` refers to them.
  SpliceInPlace(overlay.shares, front, n - back - front, std::span<const HighlightShare>(came.shares));
  SpliceInPlace(overlay.elements, front, n - back - front, std::span(now).subspan(front, m - back - front));
  // The camera lines begin with a copy of the fixed lines, so they are out of date once those
  // change. The definition bounds can stay, as the model revision is the same.
  overlay.cameraLines = {};
  overlay.hasCamera = false;
  return true;
}

/// The selectable elements whose highlight a write of `id` may change, added to `ids`: the
/// entity itself and, for a live vertex, edge, edge use or loop, the edges and faces drawn with
/// it. False for an entity whose change may reach every entry (a container, a definition, a
/// layer, a section plane).
bool AddDependents(const model::Model& model, std::uint64_t id, std::vector<std::uint64_t>& ids) {
  // Added before the lookup, so that an erased entity's own id is still noted.
  ids.push_back(id);
  const std::optional<model::Entity> entity = model.FindEntity(model::EntityId(id));
  if (!entity) return true;  // erased: what drew it was written too
  // Faces are added with the edge because their triangles depend on where their edges run. Ids can
  // repeat here: a vertex with three edges of two faces each adds 1 + 3 × 3 = 10 ids, and
  // NoteModelChanges removes the duplicates.
  const auto addEdge = [&ids](const model::Edge& edge) {
    ids.push_back(edge.Id().GetValue());
    for (const model::Face& face : edge.Faces()) ids.push_back(face.Id().GetValue());
  };
  switch (entity->Kind()) {
    case model::EntityKind::Vertex:
      for (const model::Edge& edge : model::Vertex(entity->State(), entity->Id()).Edges()) addEdge(edge);
      return true;
    case model::EntityKind::Edge:
      addEdge(model::Edge(entity->State(), entity->Id()));
      return true;
    case model::EntityKind::EdgeUse:
      addEdge(model::EdgeUse(entity->State(), entity->Id()).Edge());
      return true;
    case model::EntityKind::Loop:
      ids.push_back(model::Loop(entity->State(), entity->Id()).Face().Id().GetValue());
      return true;
    case model::EntityKind::Face:
    case model::EntityKind::Curve:
    case model::EntityKind::ArcCurve:
    case model::EntityKind::Material:
    case model::EntityKind::Guide:
    case model::EntityKind::Text:
    case model::EntityKind::LinearDimension:
      return true;
    // Kinds not listed above have no bounded set of dependents here, so the caller marks
    // everything as changed.
    default:
      return false;
  }
}

/// `old` with the entries of the elements at `positions` (ascending) replaced by `fresh`, whose
/// shares are per position; `offsets` are where each position's old entries start.
template <class List, class T>
List Replaced(const List& old, std::vector<T>&& fresh, std::span<const std::size_t> positions,
              std::span<const HighlightShare> offsets, std::span<const HighlightShare> oldShares,
              std::span<const HighlightShare> freshShares, std::uint32_t HighlightShare::*field) {
  // No old entry goes and none arrives in this list, so it is kept as it is. With no positions at
  // all this holds for each list, which makes a change outside the selection cheap.
  const bool untouched = std::ranges::all_of(positions, [&](std::size_t p) { return oldShares[p].*field == 0; }) &&
                         fresh.empty();
  if (untouched) return old;
  std::vector<T> items;
  std::size_t dropped = 0;
  for (std::size_t p : positions) dropped += oldShares[p].*field;
  items.reserve(old.size() - dropped + fresh.size());
  // `cursor` marks how far the old list has been used, `freshCursor` how far the new entries have.
  // With three old shares of 2, replacing position 1 by an empty share copies entries 0 and 1,
  // moves `cursor` to 4, then copies 4 and 5 as the tail.
  std::size_t cursor = 0;
  std::size_t freshCursor = 0;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const std::size_t at = offsets[k].*field;
    // Copies the kept run up to this position's old entries. The positions must ascend, otherwise
    // `at` could lie before `cursor`.
    items.insert(items.end(), old.begin() + cursor, old.begin() + at);
    items.insert(items.end(), fresh.begin() + freshCursor, fresh.begin() + freshCursor + freshShares[k].*field);
    freshCursor += freshShares[k].*field;
    cursor = at + oldShares[positions[k]].*field;
  }
  items.insert(items.end(), old.begin() + cursor, old.end());
  return List(std::move(items));
}

/// Brings an overlay built at an earlier model revision up to `revision` when the noted
/// changes lead exactly there: the entries of the elements they may have touched are collected
/// anew, the others kept. False when they do not, when a selected container or section plane
/// (whose highlight follows what it holds or bounds) is among the entries, or when the lists
/// do not add up to the shares; the caller then rebuilds.
bool PatchModelChanges(SelectionOverlay& overlay, const model::Selection& selection, const View* view,
                       std::uint64_t revision) {
  // The notes must begin at the overlay's revision and end at the wanted one; a gap could hide a
  // change. The caller has already checked that `overlay.revision` has a value.
  if (!overlay.noted || overlay.noted->everything || overlay.noted->revisionBefore != *overlay.revision ||
      overlay.noted->revisionAfter != revision || overlay.shares.size() != overlay.elements.size()) {
    return false;
  }
  const std::vector<std::uint64_t>& ids = overlay.noted->ids;
  std::vector<std::size_t> positions;
  std::vector<model::DrawingElement> touched;
  std::vector<HighlightShare> offsets;
  HighlightShare total;
  for (std::size_t i = 0; i < overlay.elements.size(); ++i) {
    const model::DrawingElement& element = overlay.elements[i];
    // Refused even if the element's own id was not noted, since a change to something inside or
    // around it may alter its outline.
    if (IsContainer(element) || element.Kind() == model::EntityKind::SectionPlane) return false;
    // The search relies on NoteModelChanges having sorted the ids.
    if (std::ranges::binary_search(ids, element.Id().GetValue())) {
      positions.push_back(i);
      touched.push_back(element);
      // Taken before this element's share is added, so it is the start of its entries in each
      // list.
      offsets.push_back(total);
    }
    Accumulate(total, overlay.shares[i]);
  }
  if (!(total == SizesOf(overlay))) return false;

  Collected fresh{overlay, {}, {}, {}, {}, {}, {}, {}};
  // Collects the touched elements from the model as it is now. An edge or face that is no longer
  // valid adds nothing, so its old entries vanish and its share becomes empty.
  CollectElements(fresh, touched, selection, view);
  const std::span<const std::size_t> at(positions);
  const std::span<const HighlightShare> from(offsets);
  // A view of the overlay's own shares, which must keep their old values until the last list has
  // been replaced.
  const std::span<const HighlightShare> was(overlay.shares);
  const std::span<const HighlightShare> now(fresh.shares);
  overlay.lines = Replaced(overlay.lines, std::move(fresh.lines), at, from, was, now, &HighlightShare::lines);
  overlay.faceTriangles = Replaced(overlay.faceTriangles, std::move(fresh.faceTriangles), at, from, was, now,
                                   &HighlightShare::faceTriangles);
  overlay.guideLines =
      Replaced(overlay.guideLines, std::move(fresh.guideLines), at, from, was, now, &HighlightShare::guideLines);
  overlay.guidePoints =
      Replaced(overlay.guidePoints, std::move(fresh.guidePoints), at, from, was, now, &HighlightShare::guidePoints);
  overlay.labelElements = Replaced(overlay.labelElements, std::move(fresh.labelElements), at, from, was, now,
                                   &HighlightShare::labelElements);
  overlay.cameraBoxes =
      Replaced(overlay.cameraBoxes, std::move(fresh.cameraBoxes), at, from, was, now, &HighlightShare::cameraBoxes);
  for (std::size_t k = 0; k < positions.size(); ++k) overlay.shares[positions[k]] = fresh.shares[k];
  // These bounds were computed for the earlier revision and may no longer fit the definitions.
  overlay.definitionBounds.clear();
  overlay.cameraLines = {};
  overlay.hasCamera = false;
  overlay.revision = revision;
  return true;
}

}  // namespace

// Replaces all lists and shares but not the path, revision, elements or flags that describe them;
// RecordFrameAnnotations sets those afterwards. The definition bounds are cleared first because
// collecting containers fills them again.
void CollectContextAnnotations(SelectionOverlay& overlay, const model::Selection& selection, const View* view) {
  overlay.cameraLines = {};
  overlay.hasCamera = false;
  overlay.definitionBounds.clear();
  Collected collected{overlay, {}, {}, {}, {}, {}, {}, {}};
  CollectElements(collected, selection.Elements(), selection, view);
  overlay.lines = std::move(collected.lines);
  overlay.guideLines = std::move(collected.guideLines);
  overlay.faceTriangles = std::move(collected.faceTriangles);
  overlay.guidePoints = std::move(collected.guidePoints);
  overlay.labelElements = std::move(collected.labelElements);
  overlay.cameraBoxes = std::move(collected.cameraBoxes);
  overlay.shares = std::move(collected.shares);
}

void NoteModelChanges(SelectionOverlay& overlay, const model::Model& model, const model::ModelChangeSet& changes) {
  // Without a valid overlay tied to a revision there is nothing to patch, so older notes are
  // dropped as well.
  if (!overlay.valid || !overlay.revision) {
    overlay.noted.reset();
    return;
  }
  // Extends the notes already held, or starts an empty range at the overlay's revision. Several
  // change sets can thus add up before the next recording.
  NotedModelChanges noted =
      overlay.noted.value_or(NotedModelChanges{*overlay.revision, *overlay.revision, {}, false});
  const std::optional<std::vector<std::uint64_t>>& touched = changes.TouchedEntities();
  // Change sets must join without a gap: notes ending at revision 6 cannot take one that starts at
  // 7. Once set, `everything` stays set until the notes are reset.
  if (noted.revisionAfter != changes.RevisionBefore() || !changes.IsFor(model) || changes.RequiresFullRebuild() ||
      !touched) {
    noted.everything = true;
  }
  noted.revisionAfter = changes.RevisionAfter();
  // Past about a quarter of the entries a rebuild costs no more than the patch.
  const std::size_t limit = overlay.elements.size() / 4 + 64;
  // For 400 selected elements the limit is 400 / 4 + 64 = 164 touched entities.
  if (!noted.everything && touched->size() > limit) noted.everything = true;
  // Stops at the first entity with unbounded dependents, or once the ids exceed eight times the
  // limit, 1312 in the same example. Ids from earlier notes count too.
  for (std::size_t k = 0; !noted.everything && k < touched->size(); ++k) {
    noted.everything = !AddDependents(model, (*touched)[k], noted.ids) || noted.ids.size() > 8 * limit;
  }
  if (noted.everything) {
    noted.ids.clear();
  } else {
    // Sorting brings duplicates together for `unique` and gives the order that the binary search
    // in PatchModelChanges needs.
    std::ranges::sort(noted.ids);
    noted.ids.erase(std::ranges::unique(noted.ids).begin(), noted.ids.end());
  }
  overlay.noted = std::move(noted);
}

void AppendCameraFacingBox(SelectionOverlay& overlay, std::vector<cgmath::Point3<double>>& lines,
                           const CameraFacingBox& box, const View* view) {
  const cgmath::Affine3<double>& w = box.transformation;
  // A container scaled to nothing cannot be turned (the turn of its parts needs W's inverse).
  if (view == nullptr || !model::IsValidTransformation(w)) {
    scene::CollectEdgeSegments(lines, box.box, w);
    return;
  }
  const model::Camera& camera = view->Camera();
  if (!box.definition) {
    // The rotation is applied after `w`, so it turns the box as already placed.
    scene::CollectEdgeSegments(lines, box.box, model::FacingCameraRotation(w, camera) * w);
    return;
  }
  const model::detail::DefinitionBounds& bounds =
      model::detail::CachedDefinitionBounds(*box.definition, overlay.definitionBounds);
  if (bounds.facing_parts.empty()) {
    scene::CollectEdgeSegments(lines, bounds.box.value_or(box.box), w);
    return;
  }
  // Starts from the bounds of the definition, which the turned parts then enlarge.
  cgmath::BBox3<double> grown = bounds.box.value_or(cgmath::BBox3<double>{});
  const cgmath::Affine3<double> inverse = w.Inverse();
  for (const model::detail::FacingCameraBox& part : bounds.facing_parts) {
    const cgmath::Affine3<double> partWorld = w * part.transformation;
    // Turns the part in place, then brings it back into the container's axes, so that the grown
    // box stays aligned with the container. With no rotation the product reduces to
    // `part.transformation`.
    const cgmath::Affine3<double> shown = inverse * model::FacingCameraRotation(partWorld, camera) * partWorld;
    for (int i = 0; i < 8; ++i) grown.Extend(shown * part.box.Corner(i));
  }
  // Drawing through `w` undoes the inverse applied to the parts above.
  scene::CollectEdgeSegments(lines, grown, w);
}

void RecordFrameAnnotations(SelectionOverlay& overlay, drawing::OverlayRecorder& recorder,
                            const model::Selection& selection, const View* view, const model::UnitSettings& units) {
  const std::optional<model::InstancePath>& context = selection.Context();
  // Without a context there is no revision, so the cache key cannot match and each call rebuilds.
  const std::optional<std::uint64_t> revision =
      context ? context->ModelRevision() : std::optional<std::uint64_t>{};
  // While an operation is open the cache is neither reused nor left valid, so the first recording
  // after it closes rebuilds too.
  const bool open = context && context->HasOpenOperation();
  const DisplayFlags flags = FlagsOf(view);

  // The same context and display: an unchanged model and selection reuse the cache; noted
  // model changes and a changed selection patch it.
  const bool sameKey =
      overlay.valid && !open && revision && overlay.revision && overlay.path == context && CachedFlags(overlay) == flags;
  // `sameKey` is tested first because it ensures that both revisions hold a value. The model patch
  // runs before the selection patch, which expects lists of the current revision.
  const bool current =
      sameKey && (*revision == *overlay.revision || PatchModelChanges(overlay, selection, view, *revision));
  const bool reuse = current && overlay.selectionRevision == selection.Revision();
  // Both patches return false before writing anything, so a rebuild can follow either of them.
  if (!reuse && !(current && PatchSelection(overlay, selection, view))) {
    CollectContextAnnotations(overlay, selection, view);
    overlay.path = context;
    overlay.revision = revision;
    overlay.elements = selection.Elements();
    overlay.showsHiddenGeometry = flags.hiddenGeometry;
    overlay.showsHiddenObjects = flags.hiddenObjects;
    overlay.showsGuides = flags.guides;
    overlay.showsSectionPlanes = flags.sectionPlanes;
    overlay.valid = !open;
  }
  // The overlay now matches the current model, whichever way was taken, so later notes must start
  // from here.
  overlay.noted.reset();
  overlay.selectionRevision = selection.Revision();

  if (!overlay.faceTriangles.empty()) {
    recorder.SetColor(kFaceColor);
    recorder.SetStyleWord(kStippled);
    recorder.AddWorld(OverlayPrimitiveKind::Triangles, overlay.faceTriangles);
  }
  // Clears the stippled style, which would otherwise carry over from the faces to the lines.
  recorder.SetStyleWord(0);
  recorder.SetColor(kLineColor);
  recorder.SetLineWidth(kLineWidth);
  recorder.SetLineStyle(LineStyle::Solid);

  if (overlay.cameraBoxes.empty()) {
    if (!overlay.lines.empty()) recorder.AddLines(overlay.lines);
  } else {
    if (!CameraLinesCurrent(overlay, view)) {
      // Starts with the fixed lines, so the combined list is recorded in place of `overlay.lines`,
      // not in addition to it.
      std::vector<cgmath::Point3<double>> cameraLines(overlay.lines.begin(), overlay.lines.end());
      overlay.hasCamera = view != nullptr;
      if (view != nullptr) overlay.camera = view->Camera();
      for (const CameraFacingBox& box : overlay.cameraBoxes) AppendCameraFacingBox(overlay, cameraLines, box, view);
      overlay.cameraLines = std::move(cameraLines);
    }
    recorder.AddLines(overlay.cameraLines);
  }
  if (!overlay.guideLines.empty()) recorder.AddInfiniteLines(overlay.guideLines);
  if (!overlay.guidePoints.empty()) recorder.AddPoints(overlay.guidePoints, kGuidePointSize);

  // Labels are laid out through the view's projection, so without a view or a projection they are
  // left out.
  if (view == nullptr || overlay.labelElements.empty()) return;
  const auto projection = view->Projection();
  if (!projection) return;
  const cgmath::Affine3<double> t = context ? context->Transformation() : cgmath::Affine3<double>::Identity();
  for (const model::DrawingElement& element : overlay.labelElements) {
    if (const auto label = scene::LayoutAnnotationLabels(element, t, units, *projection)) {
      scene::DrawHighlightOutline(recorder, *label, kLineColor);
    }
  }
}

}  // namespace viewport
