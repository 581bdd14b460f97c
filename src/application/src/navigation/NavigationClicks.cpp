/*
 * Turns clicks in the drawing into navigation requests, and supplies the point, edit state and
 * selections that acting on them needs. ClassifyClick keeps no state of its own: the run of clicks
 * lives in the caller's ClickTracker, and the answer is a kind with either the path to enter or
 * the clicked element. The neighbour and connected selections both end in FilterVisible with the
 * view's two hidden flags. TakeEditState moves an edit context over to a new path before it
 * replaces the selection.
 */
#include "application/NavigationClicks.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "application/ContextNavigation.h"
#include "application/SelectCommands.h"
#include "model/EntityKind.h"
#include "model/SectionPlanes.h"
#include "model/SelectQueries.h"
#include "model/TransformationCheck.h"
#include "viewport/View.h"

namespace application {
namespace {

using Kind = NavigationClickKind;

// Compared with the dot product of a unit normal and the ray direction. At or below it the ray
// counts as parallel to the plane, so RayOnFacePlane never divides by a value this close to zero.
constexpr double kParallelDenominator = 1e-15;

HiddenShown ShownBy(const viewport::View& view) { return {view.ShowsHiddenGeometry(), view.ShowsHiddenObjects()}; }

// The linear search keeps the order in which elements were first met, at a cost that grows with
// the length of the list.
void AppendOnce(std::vector<model::DrawingElement>& out, const model::DrawingElement& element) {
  if (std::ranges::find(out, element) == out.end()) out.push_back(element);
}

}  // namespace

NavigationClick ContextNavigation::ClassifyClick(ClickTracker& tracker, const document::EditContext& edit,
                                                 const viewport::View& view, const ContextBoundary& boundary,
                                                 const ClickReport& report, std::int64_t timeNs) {
  // Without a left press the tracker is left exactly as it was; an ignored report, by contrast,
  // resets it.
  if (!tracker.leftDown) return {};
  if (report.ignored) {
    ClickTracker::Reset(tracker);
    return {};
  }
  const std::optional<model::DrawingElement>& clicked = report.picked;
  // Empty space inside a nested context is settled before any counting, and the reset ends the run
  // of clicks. The context is left only if a pick ray exists and misses the boundary; at the root
  // there is nothing to leave.
  if (!clicked && !edit.path.IsRoot()) {
    ClickTracker::Reset(tracker);
    auto ray = view.PickRay(report.point);
    if (ray && !RayHitsBoundary(boundary, *ray)) return {Kind::Leave, std::nullopt, std::nullopt};
    return {};
  }
  const std::uint32_t count = ClickTracker::Count(tracker, clicked, report.point, timeNs);
  if (!clicked) return {};
  switch (clicked->Kind()) {
    case model::EntityKind::Text:
    case model::EntityKind::LinearDimension:
      if (count == 2) return {Kind::AnnotationDouble, std::nullopt, clicked};
      return {};
    case model::EntityKind::SectionPlane:
      if (count == 2) return {Kind::SectionPlaneDouble, std::nullopt, clicked};
      return {};
    case model::EntityKind::Group:
    case model::EntityKind::ComponentInstance: {
      // Exactly two: a third click on the same container asks for nothing, whereas edges and faces
      // answer every count from three upwards as a triple.
      if (count != 2) return {};
      auto path = edit.path.Append(*clicked);
      if (!path) return {};
      return {Kind::Enter, std::move(*path), std::nullopt};
    }
    case model::EntityKind::Edge:
    case model::EntityKind::Face:
      if (count == 2) return {Kind::EdgeFaceDouble, std::nullopt, clicked};
      if (count >= 3) return {Kind::EdgeFaceTriple, std::nullopt, clicked};
      return {};
    default:
      return {};
  }
}

// Intersects with the infinite plane of the face: neither the loop's outline nor the sign of t is
// checked, so a point outside the face can be returned.
std::optional<cgmath::Point3<double>> RayOnFacePlane(const model::Face& face, const cgmath::Affine3<double>& transform,
                                                     const cgmath::Ray<double>& ray) {
  const std::optional<cgmath::Vector3<double>> normal = face.Normal();
  const std::vector<model::EdgeUse> uses = face.OuterLoop().EdgeUses();
  if (!normal || uses.empty() || !model::IsValidTransformation(transform)) return std::nullopt;
  // The plane's world normal from two of its directions carried by the transform.
  const cgmath::Vector3<double> helper =
      std::abs(normal->x) < 0.9 ? cgmath::Vector3<double>{1, 0, 0} : cgmath::Vector3<double>{0, 1, 0};
  // The helper axis must not be nearly parallel to the normal, or this product would shrink to
  // zero. For normal (1, 0, 0) the helper is (0, 1, 0), which gives u = (0, 0, 1) and v = (0, -1,
  // 0).
  const cgmath::Vector3<double> u = cgmath::Cross(*normal, helper);
  const cgmath::Vector3<double> v = cgmath::Cross(*normal, u);
  // Transforming the normal itself would go wrong under uneven scaling. With x doubled, (1, 1, 0)
  // would become (2, 1, 0), but the in-plane direction (1, -1, 0) becomes (2, -1, 0), whose
  // perpendicular is (1, 2, 0).
  cgmath::Vector3<double> worldNormal = cgmath::Cross(transform.ApplyVector(u), transform.ApplyVector(v));
  const double length = std::sqrt(cgmath::LengthSquared(worldNormal));
  // Written as a negated comparison so that NaN is refused too, along with a transform that
  // flattens the plane to zero area.
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  worldNormal = worldNormal / length;
  const cgmath::Point3<double> origin = transform.ApplyPoint(uses.front().Start().Position());
  const double denominator = cgmath::Dot(worldNormal, ray.direction);
  if (!(std::abs(denominator) > kParallelDenominator)) return std::nullopt;
  const double t = cgmath::Dot(worldNormal, origin - ray.origin) / denominator;
  return ray.At(t);
}

void TakeEditState(ContextNavigation& navigation, document::EditContext& edit, viewport::View& view,
                   document::EditContext next) {
  // SetEditPath is skipped when the path stays the same. The selection is assigned last, so it
  // stands whatever the path change did to the edit context.
  if (!(next.path == edit.path)) navigation.SetEditPath(edit, view, next.path);
  edit.selection = std::move(next.selection);
}

std::vector<model::DrawingElement> NeighbourSelection(const model::Model& model, const model::InstancePath& editPath,
                                                      const model::DrawingElement& element,
                                                      const viewport::View& view) {
  std::vector<model::DrawingElement> start{element};
  if (element.Kind() == model::EntityKind::Face && !view.ShowsHiddenGeometry()) {
    start = model::FaceWithBoundingEdges(element);
  }
  // The section filter applies to the starting elements only, before their neighbours are
  // gathered; the neighbours themselves are filtered by visibility alone.
  if (view.ShowsSectionCuts()) {
    start = model::detail::FilterSectionedElements(model.RootContext(), editPath, std::move(start));
  }
  std::vector<model::DrawingElement> neighbours;
  for (const model::DrawingElement& each : start) {
    for (const model::DrawingElement& adjacent : model::AdjacentElements(each)) AppendOnce(neighbours, adjacent);
  }
  return FilterVisible(std::move(neighbours), ShownBy(view));
}

std::vector<model::DrawingElement> ConnectedSelection(const model::DrawingElement& element,
                                                      const viewport::View& view) {
  return FilterVisible(model::ConnectedElements(element), ShownBy(view));
}

}  // namespace application
