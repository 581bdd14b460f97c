// Point picking: the edges, guides and faces of the active context under a screen point.
#include <algorithm>
#include <cmath>

#include "model/Entities.h"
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
  const auto projection = detail::MakeViewProjection(view.Camera(), {view.Size().width, view.Size().height});
  if (!projection) return std::unexpected(projection.error());
  // Texts, dimensions and section planes are not picked: nothing lays out their labels and
  // outlines for picking yet.
  const PickInput in{view, **scene, *projection, state.activePath, point, std::max(0.0f, aperture)};
  std::vector<PickHit> hits;
  PickEdges(in, hits);
  const std::optional<cgmath::Ray<double>> ray = detail::PickRayAt(view, point);
  PickGuides(in, ray, hits);
  if (ray) PickFaces(in, *ray, hits);
  detail::SortPickHits(hits, state.activePath.Steps().size());
  state.hits = std::move(hits);
  return state.hits.size();
}

}  // namespace viewport
