// Point picking: the edges, guides, labels, section-plane outlines and faces of the active
// context under a screen point.
#include <algorithm>
#include <cmath>
#include <span>

#include "model/Entities.h"
#include "scene/AnnotationLabels.h"
#include "scene/SectionPlaneOutline.h"
#include "viewport/PickHelper.h"
#include "viewport/QueryValidation.h"
#include "viewport/SceneLookups.h"
#include "viewport/SpatialQueries.h"
#include "viewport/View.h"
#include "viewport/src/picking/PickHelperState.h"

namespace viewport {
namespace {

struct PickInput {
  const View& view;
  const detail::QueryScene& scene;
  const detail::ViewProjection& projection;
  const model::InstancePath& activePath;
  cgmath::Point2<float> point;
  float aperture;
};

bool IsVisibleInside(const PickInput& in, const model::InstancePath& path) {
  return in.view.IsPathVisible(path) && detail::PathHasPrefix(path, in.activePath);
}

void PickEdges(const PickInput& in, std::vector<PickHit>& hits) {
  const detail::PickSquare square{in.projection, in.point, in.aperture};
  for (const std::uint64_t number : detail::QueryPickSquare(in.scene.edgeIndex, square)) {
    const detail::EdgeOccurrence edge = detail::ResolveEdge(in.scene, number);
    if (!IsVisibleInside(in, edge.path) || detail::IsHiddenSoftEdge(in.view, edge.edge)) continue;
    const detail::ProjectedPoint a = detail::ProjectPoint(in.projection, edge.worldStart);
    const detail::ProjectedPoint b = detail::ProjectPoint(in.projection, edge.worldEnd);
    if (!a.visible || !b.visible) continue;
    float s = 0.0f;
    const float d = detail::DistanceToScreenSegment(in.point, a.screen, b.screen, &s);
    if (!(d <= in.aperture)) continue;
    const cgmath::Point3<double> at = detail::PointAtScreenFraction(in.projection, edge.worldStart, edge.worldEnd, s);
    if (detail::IsCutAway(edge.clipPlanes, at)) continue;
    const bool unobstructed = detail::IsPointVisible(in.view, in.scene, at, nullptr);
    hits.push_back({edge.path, detail::ProjectPoint(in.projection, at).depth, d, true, unobstructed, edge.transform,
                    false, std::nullopt});
  }
}

void PickGuides(const PickInput& in, const std::optional<cgmath::Ray<double>>& ray, std::vector<PickHit>& hits) {
  if (!in.view.ShowsGuides()) return;
  for (const detail::QueryGuide& guide : in.scene.guides) {
    if (!IsVisibleInside(in, guide.path)) continue;
    std::optional<cgmath::Point3<double>> at;
    if (guide.guide.IsPoint()) {
      at = guide.position;
    } else if (ray) {
      at = detail::ClosestPointOnLineToRay(guide.position, guide.direction, *ray);
    }
    if (!at) continue;
    const detail::ProjectedPoint p = detail::ProjectPoint(in.projection, *at);
    if (!p.visible) continue;
    const float dx = p.screen.x - in.point.x;
    const float dy = p.screen.y - in.point.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (!(d <= in.aperture)) continue;
    const bool unobstructed = detail::IsPointVisible(in.view, in.scene, *at, nullptr);
    hits.push_back({guide.path, p.depth, d, true, unobstructed, guide.transform, true, std::nullopt});
  }
}

// The first of the segments (points in pairs) within the aperture, as an edge hit without clip
// planes.
std::optional<PickHit> PickFirstSegment(const PickInput& in, std::span<const cgmath::Point3<double>> points,
                                        const model::InstancePath& path, const cgmath::Affine3<double>& transform) {
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    const detail::ProjectedPoint a = detail::ProjectPoint(in.projection, points[i]);
    const detail::ProjectedPoint b = detail::ProjectPoint(in.projection, points[i + 1]);
    if (!a.visible || !b.visible) continue;
    float s = 0.0f;
    const float d = detail::DistanceToScreenSegment(in.point, a.screen, b.screen, &s);
    if (!(d <= in.aperture)) continue;
    const cgmath::Point3<double> at = detail::PointAtScreenFraction(in.projection, points[i], points[i + 1], s);
    const bool unobstructed = detail::IsPointVisible(in.view, in.scene, at, nullptr);
    return PickHit{path, detail::ProjectPoint(in.projection, at).depth, d, true, unobstructed, transform, false,
                   std::nullopt};
  }
  return std::nullopt;
}

bool IsInside(const scene::LabelScreenRect& rect, cgmath::Point2<float> p) {
  return rect.topLeft.x <= p.x && p.x <= rect.topLeft.x + rect.size.x && rect.topLeft.y <= p.y &&
         p.y <= rect.topLeft.y + rect.size.y;
}

// Texts and dimensions, whatever the display flags: inside the label's box, or near its lines.
void PickAnnotations(const PickInput& in, std::vector<PickHit>& hits) {
  for (std::uint64_t i = 0; i < in.scene.annotations.size(); ++i) {
    const detail::QueryAnnotation& annotation = in.scene.annotations[i];
    if (!IsVisibleInside(in, annotation.path)) continue;
    const std::optional<scene::AnnotationLabel> label =
        scene::LayoutAnnotationLabels(annotation.element, annotation.transform, in.scene.units, in.projection);
    if (!label) continue;
    const std::optional<scene::LabelScreenRect> rect = scene::AnnotationHitScreenPoint(*label, in.projection);
    if (rect && IsInside(*rect, in.point)) {
      const double depth =
          label->anchor.anchored ? detail::ProjectPoint(in.projection, label->anchor.point).depth : 0.0;
      hits.push_back({annotation.path, depth, 0.0f, true, true, annotation.transform, false, i});
      continue;
    }
    if (auto hit = PickFirstSegment(in, label->segments, annotation.path, annotation.transform)) {
      hits.push_back(std::move(*hit));
    }
  }
}

void PickSectionPlanes(const PickInput& in, std::vector<PickHit>& hits) {
  if (!in.view.ShowsSectionPlanes()) return;
  for (const detail::QuerySectionPlane& plane : in.scene.sectionPlanes) {
    if (!IsVisibleInside(in, plane.path)) continue;
    const scene::SectionPlaneOutline outline =
        scene::BuildAnnotationGeometry(plane.sectionPlane.Plane(), plane.contextBounds, plane.transform);
    if (auto hit = PickFirstSegment(in, outline.segments, plane.path, plane.transform)) hits.push_back(std::move(*hit));
  }
}

void PickFaces(const PickInput& in, const cgmath::Ray<double>& ray, std::vector<PickHit>& hits) {
  const detail::BoundedRay bounded{ray.origin, ray.direction};
  for (const std::uint64_t number : detail::QueryRay(in.scene.faceIndex, bounded)) {
    const detail::FaceOccurrence face = detail::ResolveFace(in.scene, number);
    if (!IsVisibleInside(in, face.path)) continue;
    const std::optional<cgmath::Point3<double>> at = detail::IntersectRayWithFace(ray, face);
    if (!at) continue;
    hits.push_back({face.path, detail::ProjectPoint(in.projection, *at).depth, 0.0f, false, false, face.transform,
                    false, std::nullopt});
  }
}

}  // namespace

std::expected<std::uint64_t, ViewportError> PickHelper::PickPoint(cgmath::Point2<float> point, float aperture) {
  State& state = *state_;
  state.hits.clear();
  if (!state.view) return std::unexpected(ViewportError{3, "pick helper has no view"});
  const View& view = *state.view;
  auto scene = detail::ValidateQuery(view, state.activePath);
  if (!scene) return std::unexpected(std::move(scene.error()));
  const auto projection = view.Projection();
  if (!projection) return std::unexpected(projection.error());
  const PickInput in{view, **scene, *projection, state.activePath, point, std::max(0.0f, aperture)};
  std::vector<PickHit> hits;
  PickEdges(in, hits);
  const std::optional<cgmath::Ray<double>> ray = detail::PickRayAt(view, point);
  PickGuides(in, ray, hits);
  PickAnnotations(in, hits);
  PickSectionPlanes(in, hits);
  if (ray) PickFaces(in, *ray, hits);
  detail::SortPickHits(hits, state.activePath.Steps().size());
  state.hits = std::move(hits);
  return state.hits.size();
}

}  // namespace viewport
