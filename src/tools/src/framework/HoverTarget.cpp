/*
 * Turns hovered elements into points that a tool can draw and move: edges that stretch with their
 * vertices, container outlines, guides, labels and section planes. ResolveHoverTarget fills one
 * HoverTarget in that order and swaps the detailed container outlines for boxes when they outgrow
 * kHoverOutlineLimit. Containers that turn toward the camera are stored unturned, each with a
 * range of outline indices, and TransformPoints turns them for the current camera.
 * HoverTargetCache keeps the last target and its placed outline until the elements, path,
 * revisions, visibility settings or, where it matters, the camera change.
 */
#include "tools/HoverTarget.h"

#include <algorithm>
#include <unordered_set>

#include "cgmath/BBox3.h"
#include "model/DefinitionBounds.h"
#include "model/EdgePages.h"
#include "model/Entities.h"
#include "model/FacingCamera.h"
#include "model/Occurrences.h"
#include "model/UnitSettings.h"
#include "scene/AnnotationLabels.h"
#include "scene/BoxEdges.h"
#include "scene/SectionPlaneOutline.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;
using IdSet = std::unordered_set<model::EntityId>;

bool IsContainer(const model::DrawingElement& element) {
  return element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance;
}

model::Container AsContainer(const model::DrawingElement& element) {
  return model::Container(element.State(), element.Id(), element.Kind());
}

// An edge counts while its layer shows and, when hidden or soft, only with hidden geometry.
bool EdgeShown(const model::Edge& edge, bool showsHiddenGeometry) {
  if (!edge.IsLayerVisible()) return false;
  return showsHiddenGeometry || (!edge.IsHidden() && !edge.IsSoft());
}

// A container is outlined while its layer shows and, when hidden, only with hidden objects.
bool ContainerShown(const model::DrawingElement& container, const viewport::View& view) {
  if (!container.IsLayerVisible()) return false;
  return !container.IsHidden() || view.ShowsHiddenObjects();
}

// A group answers false before its definition is read; only component instances can face the
// camera.
bool FacesCamera(const model::DrawingElement& container) {
  return container.Kind() == model::EntityKind::ComponentInstance && AsContainer(container).Definition().FacingCamera();
}

// The set and the list grow together, so a vertex shared by two given edges is listed once.
void AddVertex(const model::Vertex& vertex, IdSet& ids, std::vector<model::Vertex>& handles) {
  if (ids.insert(vertex.Id()).second) handles.push_back(vertex);
}

// Step 2: the edges at a moving vertex, each start and end point with its flags.
void AppendConnectedEdges(const model::InstancePath& path, const Affine& t, const viewport::View& view,
                          const IdSet& movingVertices, const std::vector<model::Vertex>& vertices,
                          const IdSet& givenEdges, HoverTarget& target) {
  const bool hiddenGeometry = view.ShowsHiddenGeometry();
  for (const model::Edge& edge : EdgesAtVertices(path.Context(), vertices)) {
    if (!EdgeShown(edge, hiddenGeometry)) continue;
    // Given one side of a square, the two neighbouring sides arrive here as well. Each of them has
    // one moving and one fixed end, and only the given side reaches rigidPoints.
    const bool given = givenEdges.contains(edge.Id());
    for (const model::Vertex& end : {edge.Start(), edge.End()}) {
      const Point p = t * end.Position();
      target.stretchPoints.push_back(p);
      if (given) target.rigidPoints.push_back(p);
      // One flag is pushed per point, fixed ends included, so stretchMoves stays index for index
      // with stretchPoints.
      target.stretchMoves.push_back(movingVertices.contains(end.Id()));
    }
  }
}

void AppendBox(std::vector<Point>& outline, const cgmath::BBox3<double>& box, const Affine& placement) {
  scene::CollectEdgeSegments(outline, box, placement);
}

// Step 4: every container of the call as boxes.
void AppendContainerBoxes(const std::vector<model::DrawingElement>& elements, const model::InstancePath& path,
                          const Affine& t, const viewport::View& view, HoverTarget& target) {
  // The detailed outline stopped partway, so its points and the ranges that index them have to go
  // together before boxes are added.
  target.outline.clear();
  target.facingRanges.clear();
  model::detail::DefinitionBoundsCache cache;
  const bool insideFacing = model::FindFacingCameraInstance(path).has_value();
  for (const model::DrawingElement& element : elements) {
    if (!element.IsValid() || !IsContainer(element)) continue;
    const model::Container container = AsContainer(element);
    const auto elementPath = path.Append(element);
    const Affine placement = t * container.Transformation();
    if (!insideFacing && FacesCamera(element)) {
      if (!elementPath) continue;
      const Affine facing = model::FacingCameraRotation(placement, view.Camera());
      // The box is measured in the frame of the turned container but laid out below with the
      // unturned placement. TransformPoints applies the turn through the range; storing turned
      // corners would turn them twice.
      const auto box = view.VisibleBounds(*elementPath, (facing * placement).Inverse());
      if (!box) continue;
      // The start is read before the append and the end after it, end excluded: with 48 points
      // present and a box that adds 24, the range is 48 to 72.
      HoverFacingRange range{target.outline.size(), 0, placement, true};
      AppendBox(target.outline, *box, placement);
      range.end = target.outline.size();
      target.facingRanges.push_back(range);
      continue;
    }
    model::detail::DefinitionBounds empty;
    // Inside a facing path the empty record has no facing parts, which forces the branch that asks
    // the view for bounds. Elsewhere the shared cache lets instances of one definition reuse its
    // record.
    const model::detail::DefinitionBounds& record =
        insideFacing ? empty : model::detail::CachedDefinitionBounds(container.Definition(), cache);
    if (record.facing_parts.empty()) {
      if (!elementPath) continue;
      // These bounds are taken with the identity, so the box already lies where it is drawn and
      // must not be placed again.
      if (const auto box = view.VisibleBounds(*elementPath, Affine::Identity())) {
        AppendBox(target.outline, *box, Affine::Identity());
      }
      continue;
    }
    // The record belongs to the definition and knows nothing of this instance's layer or hidden
    // state, so both are tested here.
    if (!ContainerShown(element, view)) continue;
    if (record.box) AppendBox(target.outline, *record.box, placement);
    // Each facing part turns with its own placement q and so needs its own range. The box above
    // gets none and simply follows the move.
    for (const model::detail::FacingCameraBox& part : record.facing_parts) {
      const Affine q = placement * part.transformation;
      HoverFacingRange range{target.outline.size(), 0, q, false};
      AppendBox(target.outline, part.box, q);
      range.end = target.outline.size();
      target.facingRanges.push_back(range);
    }
  }
}

void AppendGuide(const model::DrawingElement& element, const Affine& t, HoverTarget& target) {
  const model::Guide guide(element.State(), element.Id());
  const Point p = t * guide.Position();
  if (guide.IsPoint()) {
    target.singlePoints.push_back(p);
  } else {
    target.guideLines.push_back({p, t.ApplyVector(guide.Direction())});
  }
  // A guide enters as a segment of zero length with both ends moving, which keeps stretchPoints in
  // pairs.
  target.stretchPoints.insert(target.stretchPoints.end(), {p, p});
  target.stretchMoves.insert(target.stretchMoves.end(), {true, true});
}

void AppendLabel(const model::DrawingElement& element, const Affine& t, const viewport::View& view,
                 HoverTarget& target) {
  const auto projection = view.Projection();
  if (!projection) return;
  const auto label = scene::LayoutAnnotationLabels(element, t, model::UnitSettings{}, *projection);
  if (!label) return;
  // A label without segments is shown by its anchor point, and adds nothing when it is not
  // anchored.
  if (label->segments.empty()) {
    if (!label->anchor.anchored) return;
    const Point p = label->anchor.point;
    target.singlePoints.push_back(p);
    target.stretchPoints.insert(target.stretchPoints.end(), {p, p});
    target.stretchMoves.insert(target.stretchMoves.end(), {true, true});
    return;
  }
  target.stretchPoints.insert(target.stretchPoints.end(), label->segments.begin(), label->segments.end());
  target.stretchMoves.insert(target.stretchMoves.end(), label->segments.size(), true);
  // A label moves as a whole: its points are all flagged as moving and are also rigid.
  target.rigidPoints.insert(target.rigidPoints.end(), label->segments.begin(), label->segments.end());
}

void AppendSectionPlane(const model::DrawingElement& element, const model::InstancePath& path, const Affine& t,
                        HoverTarget& target) {
  const model::SectionPlane plane(element.State(), element.Id());
  const scene::SectionPlaneOutline outline = scene::BuildAnnotationGeometry(plane.Plane(), path.Context().Bounds(), t);
  target.stretchPoints.insert(target.stretchPoints.end(), outline.segments.begin(), outline.segments.end());
  target.stretchMoves.insert(target.stretchMoves.end(), outline.segments.size(), true);
  target.rigidPoints.insert(target.rigidPoints.end(), outline.segments.begin(), outline.segments.end());
}

}  // namespace

// Gathers the edges at the given vertices. An edge with both ends in the list is met twice but
// kept once, edges outside the context are dropped, and sorting by id makes the result independent
// of the vertex order.
std::vector<model::Edge> EdgesAtVertices(const model::Entities& context, const std::vector<model::Vertex>& vertices) {
  std::vector<model::Edge> edges;
  IdSet seen;
  for (const model::Vertex& vertex : vertices) {
    if (!vertex.IsValid()) continue;
    for (model::Edge& edge : vertex.Edges()) {
      if (!seen.insert(edge.Id()).second) continue;
      if (context.Contains(edge)) edges.push_back(std::move(edge));
    }
  }
  std::ranges::sort(edges, {}, &model::Edge::Id);
  return edges;
}

// Adds the shown edges of a container and, by recursion, of the containers nested in it. False
// means the limit was reached: the outline and ranges are then incomplete and the caller must
// discard them. An element that is invalid, not shown or not a container adds nothing and still
// returns true.
bool AppendContainerOutline(const model::DrawingElement& container, const Affine& parent, std::vector<Point>& outline,
                            std::vector<HoverFacingRange>& ranges, const viewport::View& view, bool checkFacing,
                            bool isElement) {
  if (!container.IsValid() || !IsContainer(container)) return true;
  if (!ContainerShown(container, view)) return true;
  const model::Container handle = AsContainer(container);
  const Affine placement = parent * handle.Transformation();
  std::optional<HoverFacingRange> range;
  bool childrenCheckFacing = checkFacing;
  if (checkFacing && FacesCamera(container)) {
    range = HoverFacingRange{outline.size(), 0, placement, isElement};
    // The whole subtree turns with this one range. A nested facing container gets no range of its
    // own, since TransformPoints would then write the same points twice with different turns.
    childrenCheckFacing = false;
  }
  const model::Entities entities = handle.Definition().Entities();
  const bool hiddenGeometry = view.ShowsHiddenGeometry();
  // A page at a time: the outline usually stops long before a large context's last edge.
  constexpr std::size_t kEdgePage = kHoverOutlineLimit / 2;
  for (model::EntityId from(0);;) {
    const std::vector<model::Edge> page = model::EdgesFrom(entities, from, kEdgePage);
    for (const model::Edge& edge : page) {
      if (!EdgeShown(edge, hiddenGeometry)) continue;
      // The test comes before the points are added, so an outline that ends exactly at the limit
      // passes and only a further shown edge fails it.
      if (outline.size() >= kHoverOutlineLimit) return false;
      outline.push_back(placement * edge.Start().Position());
      outline.push_back(placement * edge.End().Position());
    }
    // A short page is the last one. Leaving here also keeps back() below from being called on an
    // empty page.
    if (page.size() < kEdgePage) break;
    // Resume just past the last id seen: after a page that ends at id 40, the next one starts from
    // 41.
    from = model::EntityId(page.back().Id().GetValue() + 1);
  }
  for (model::ElementIterator it = entities.Containers(); !it.AtEnd(); ++it) {
    if (!AppendContainerOutline(it.Current(), placement, outline, ranges, view, childrenCheckFacing, false)) {
      return false;
    }
  }
  if (range) {
    // Closed only after the children are added, so that the range covers their points too.
    range->end = outline.size();
    ranges.push_back(*range);
  }
  return true;
}

HoverTarget ResolveHoverTarget(const std::vector<model::DrawingElement>& elements,
                               const model::InstancePath& activePath, viewport::View& view,
                               const std::optional<model::Entity>& extraVertex) {
  HoverTarget target;
  const Affine t = activePath.Transformation();

  IdSet movingVertices;
  std::vector<model::Vertex> vertexHandles;
  IdSet givenEdges;
  // The extra vertex moves like the end of a given edge, but marks no edge as given, so it adds
  // nothing to rigidPoints by itself.
  if (extraVertex && extraVertex->Kind() == model::EntityKind::Vertex) {
    AddVertex(model::Vertex(extraVertex->State(), extraVertex->Id()), movingVertices, vertexHandles);
  }
  for (const model::DrawingElement& element : elements) {
    if (!element.IsValid()) continue;
    if (element.Kind() == model::EntityKind::Edge) {
      const model::Edge edge(element.State(), element.Id());
      givenEdges.insert(edge.Id());
      AddVertex(edge.Start(), movingVertices, vertexHandles);
      AddVertex(edge.End(), movingVertices, vertexHandles);
    } else if (element.Kind() == model::EntityKind::Face) {
      for (const model::Loop& loop : model::Face(element.State(), element.Id()).Loops()) {
        for (const model::EdgeUse& use : loop.EdgeUses()) {
          givenEdges.insert(use.Edge().Id());
          // Loops are closed, so each corner is the start of some edge use and the ends need no
          // visit.
          AddVertex(use.Start(), movingVertices, vertexHandles);
        }
      }
    }
  }
  if (!movingVertices.empty()) {
    AppendConnectedEdges(activePath, t, view, movingVertices, vertexHandles, givenEdges, target);
  }

  const bool checkFacing = !model::FindFacingCameraInstance(activePath).has_value();
  bool withinLimit = true;
  for (const model::DrawingElement& element : elements) {
    if (!IsContainer(element)) continue;
    if (!AppendContainerOutline(element, t, target.outline, target.facingRanges, view, checkFacing, true)) {
      withinLimit = false;
      break;
    }
  }
  // One container over the limit turns all of them into boxes, including those already outlined in
  // full, because the limit applies to their common outline.
  if (!withinLimit) AppendContainerBoxes(elements, activePath, t, view, target);

  for (const model::DrawingElement& element : elements) {
    if (element.IsValid() && element.Kind() == model::EntityKind::Guide) AppendGuide(element, t, target);
  }
  for (const model::DrawingElement& element : elements) {
    if (element.Kind() == model::EntityKind::Text || element.Kind() == model::EntityKind::LinearDimension) {
      AppendLabel(element, t, view, target);
    }
  }
  for (const model::DrawingElement& element : elements) {
    if (element.IsValid() && element.Kind() == model::EntityKind::SectionPlane) {
      AppendSectionPlane(element, activePath, t, target);
    }
  }
  return target;
}

// Moves the outline points by the transformation, then overwrites those in facing ranges with
// points that are also turned to the camera. The result has the same size and order as the input,
// so indices stay valid.
std::vector<Point> TransformPoints(const std::vector<Point>& points, const std::vector<HoverFacingRange>& ranges,
                                   const Affine& transformation, const viewport::View& view) {
  std::vector<Point> result;
  result.reserve(points.size());
  for (const Point& p : points) result.push_back(transformation * p);
  const model::Camera& camera = view.Camera();
  for (const HoverFacingRange& range : ranges) {
    Affine n = transformation;
    // A hovered element that itself faces the camera gets its move adjusted for its present
    // rotation. Facing parts nested in a container take the container's move unchanged.
    if (range.isElement) {
      n = model::FacingCameraMove(transformation, model::FacingCameraRotation(range.transformation, camera),
                                  range.transformation);
    }
    const Affine facing = model::FacingCameraRotation(n * range.transformation, camera);
    // Clamped so that a range longer than the given points cannot index past them.
    const std::uint64_t end = std::min<std::uint64_t>(range.end, points.size());
    // Starts again from the original point; result[i] already holds the plain move, which would
    // otherwise be applied twice.
    for (std::uint64_t i = range.begin; i < end; ++i) result[i] = facing * (n * points[i]);
  }
  return result;
}

namespace {

// Compares exactly, without tolerance, so even a tiny camera change counts as different.
bool SameCamera(const model::Camera& a, const model::Camera& b) {
  return a.GetEye() == b.GetEye() && a.GetTarget() == b.GetTarget() && a.GetUp() == b.GetUp() &&
         a.IsPerspective() == b.IsPerspective() && a.GetFieldOfView() == b.GetFieldOfView();
}

}  // namespace

bool HoverTargetCache::Matches(const std::vector<model::DrawingElement>& elements,
                               const model::InstancePath& activePath, const viewport::View& view) const {
  if (!key_) return false;
  if (key_->modelRevision != activePath.ModelRevision() || key_->sceneRevision != view.QuerySceneRevision()) {
    return false;
  }
  if (key_->hiddenGeometry != view.ShowsHiddenGeometry() || key_->hiddenObjects != view.ShowsHiddenObjects()) {
    return false;
  }
  // The key holds a camera only when the target depends on it, so orbiting around ordinary
  // geometry keeps the cached target.
  if (key_->camera && !SameCamera(*key_->camera, view.Camera())) return false;
  return key_->elements == elements && key_->path == activePath;
}

// The returned reference points into the cache, and its contents change with the next Resolve that
// misses or with Clear.
const HoverTarget& HoverTargetCache::Resolve(const std::vector<model::DrawingElement>& elements,
                                             const model::InstancePath& activePath, viewport::View& view) {
  if (Matches(elements, activePath, view)) return target_;
  target_ = ResolveHoverTarget(elements, activePath, view, std::nullopt);
  // Even with the identity this pass is needed, because it turns the facing ranges toward the
  // camera.
  placed_ = TransformPoints(target_.outline, target_.facingRanges, Affine::Identity(), view);
  ++resolutions_;
  Key key{elements,
          activePath,
          activePath.ModelRevision(),
          view.QuerySceneRevision(),
          view.ShowsHiddenGeometry(),
          view.ShowsHiddenObjects(),
          std::nullopt};
  // Facing instances are turned by the camera, also those the query scene measures inside
  // a facing path.
  if (!target_.facingRanges.empty() || model::FindFacingCameraInstance(activePath).has_value()) {
    key.camera = view.Camera();
  }
  key_ = std::move(key);
  return target_;
}

// Without a key the next Resolve has to compute again. The count in resolutions_ is kept.
void HoverTargetCache::Clear() {
  key_.reset();
  target_ = HoverTarget{};
  placed_.clear();
}

}  // namespace tools
