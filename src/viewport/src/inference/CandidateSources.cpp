// Plugin snap, section, face and free-point candidates of the inference solver.
#include "viewport/CandidateSources.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "cgmath/Vector3.h"
#include "model/LoopNormal.h"
#include "viewport/SpatialQueries.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using Point3 = cgmath::Point3<double>;
using Vector3 = cgmath::Vector3<double>;
using Affine3 = cgmath::Affine3<double>;

constexpr float kAperture = 8.0f;
// Squared length at or below which a snap line or an outline segment is no line.
constexpr double kDegenerateSquaredLength = 1e-18;
// A hit lies behind another when farther by more than this times max(1, its distance).
constexpr double kDepthSlack = 1e-7;
// |n · d| at or below this: the ray runs along the working plane.
constexpr double kParallelDenominator = 1e-12;

void Offer(std::optional<Candidate>& best, const View& view, const QueryScene& scene, cgmath::Point2<float> cursor,
           Candidate&& candidate, const CandidateFilter& filter) {
  OfferCandidate(view, scene, cursor, std::move(candidate), best, kAperture, true, filter);
}

// A candidate with no handles, no path, the identity transform and no normal.
Candidate MakeBare(const Point3& position, InferenceKind kind, std::uint32_t rank, float screenDistance,
                   const Point3& lineOrigin = {}, const Vector3& lineDirection = {}) {
  return Candidate(position, kind, rank, screenDistance, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   Affine3::Identity(), std::nullopt, lineOrigin, lineDirection);
}

// The parameter along (origin, direction) of its point nearest the ray; none when parallel.
std::optional<double> NearestParameter(const Point3& origin, const Vector3& direction, double squaredLength,
                                       const cgmath::Ray<double>& ray) {
  const std::optional<Point3> nearest = ClosestPointOnLineToRay(origin, direction, ray);
  if (!nearest) return std::nullopt;
  return cgmath::Dot(*nearest - origin, direction) / squaredLength;
}

bool IsLine(double squaredLength) { return std::isfinite(squaredLength) && squaredLength > kDegenerateSquaredLength; }

// How far a point lies from where the view is seen from, and on which side of it: the eye for
// a perspective camera; the eye plane for a parallel one, whose pick rays start behind it.
struct EyeDistance {
  const model::Camera& camera;
  Vector3 forward{};

  // Signed for a parallel camera (negative behind the eye plane), else not negative.
  double operator()(const Point3& p) const {
    if (camera.IsPerspective()) return cgmath::Distance(p, camera.GetEye());
    return cgmath::Dot(p - camera.GetEye(), forward);
  }
};

}  // namespace

void OfferPluginSnapCandidates(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                               cgmath::Point2<float> cursor, const CandidateFilter& filter) {
  for (const plugincontract::PluginSnap& snap : view.PluginSnaps()) {
    Candidate candidate = MakeBare(snap.first, InferenceKind::Custom, 1, FLT_MAX);
    candidate.label = snap.label;
    if (snap.kind == plugincontract::PluginSnapKind::Point) {
      Offer(best, view, scene, cursor, std::move(candidate), filter);
    } else if (snap.kind == plugincontract::PluginSnapKind::Line) {
      const Vector3 d = snap.second - snap.first;
      const double d2 = cgmath::LengthSquared(d);
      if (!IsLine(d2)) continue;
      const std::optional<cgmath::Ray<double>> ray = PickRayAt(view, cursor);
      if (!ray) continue;
      std::optional<double> t = NearestParameter(snap.first, d, d2, *ray);
      if (!t) continue;
      if (!snap.infinite) t = std::clamp(*t, 0.0, 1.0);
      candidate.position = snap.first + d * *t;
      candidate.rank = 2;
      candidate.snapShape = 1;
      candidate.unbounded = snap.infinite ? 1 : 0;
      candidate.lineOrigin = snap.first;
      candidate.lineDirection = d;
      Offer(best, view, scene, cursor, std::move(candidate), filter);
    }
    // Plane targets serve the plane-snap crossing instead.
  }
}

void OfferSectionCandidates(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                            cgmath::Point2<float> cursor, const CandidateFilter& filter) {
  const std::vector<Point3>& points = scene.sectionCutSegments;
  if (scene.clipToSections == 0 || points.size() < 2) return;
  const std::optional<cgmath::Ray<double>> ray = PickRayAt(view, cursor);
  if (!ray) return;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    const Point3& p0 = points[i];
    const Vector3 d = points[i + 1] - p0;
    const double d2 = cgmath::LengthSquared(d);
    if (!IsLine(d2)) continue;
    const std::optional<double> t = NearestParameter(p0, d, d2, *ray);
    if (!t) continue;
    Offer(best, view, scene, cursor,
          MakeBare(p0 + d * std::clamp(*t, 0.0, 1.0), InferenceKind::OnSection, 2, FLT_MAX, p0, d), filter);
  }
}

std::vector<FaceHit> FindVisibleFaceHits(const View& view, const QueryScene& scene, const cgmath::Ray<double>& ray) {
  const auto projection = view.Projection();
  if (!projection) return {};
  const model::Camera& camera = view.Camera();
  const std::optional<Vector3> forward = cgmath::Normalized(camera.GetTarget() - camera.GetEye());
  if (!camera.IsPerspective() && !forward) return {};
  const EyeDistance distanceOf{camera, forward.value_or(Vector3{})};

  // One intersection per face; a hit can only be hidden by a hit on its own side of the eye
  // plane, so the nearest distance on each side decides.
  struct Hit {
    FaceHit hit;
    double distance = 0.0;
  };
  std::vector<Hit> hits;
  double nearestAhead = std::numeric_limits<double>::infinity();
  double nearestBehind = std::numeric_limits<double>::infinity();
  // The walk takes the nearer boxes first and leaves out a box whose every hit would lie
  // behind the nearest hit ahead so far by more than the slack. A face's hit lies on its
  // plane inside its loop, so within its box widened along the dropped axis by the other two
  // extents; widening every axis by all three holds it.
  const auto mayHoldVisible = [&](const cgmath::BBox3<double>& box) {
    if (!std::isfinite(nearestAhead)) return true;
    const Vector3 extent = box.max - box.min;
    const cgmath::BBox3<double> wide = box.Widened(extent.x + extent.y + extent.z);
    double nearest = 0.0;
    if (camera.IsPerspective()) {
      const Point3 eye = camera.GetEye();
      const Point3 closest{std::clamp(eye.x, wide.min.x, wide.max.x), std::clamp(eye.y, wide.min.y, wide.max.y),
                           std::clamp(eye.z, wide.min.z, wide.max.z)};
      nearest = cgmath::Distance(closest, eye);
    } else {
      nearest = std::numeric_limits<double>::infinity();
      for (int i = 0; i < 8; ++i) nearest = std::min(nearest, distanceOf(wide.Corner(i)));
    }
    if (!std::isfinite(nearest)) return true;
    const double scale = std::max(nearest, 1.0);
    return !(nearest - kDepthSlack * scale > nearestAhead + 1e-9 * scale);
  };
  WalkRayElements(scene.faceIndex, BoundedRay{ray.origin, ray.direction}, mayHoldVisible, [&](std::uint64_t element) {
    FaceOccurrence occurrence = ResolveFace(scene, element);
    if (!view.IsPathVisible(occurrence.path)) return;
    const std::optional<Point3> point = IntersectRayWithFace(ray, occurrence);
    if (!point) return;
    const double distance = distanceOf(*point);
    if (distance >= 0.0) nearestAhead = std::min(nearestAhead, distance);
    if (distance <= 0.0) nearestBehind = std::min(nearestBehind, -distance);
    hits.push_back({FaceHit{element, std::move(occurrence), *point}, distance});
  });
  // In the face index's order.
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.hit.element < b.hit.element; });

  std::vector<FaceHit> visible;
  for (Hit& h : hits) {
    if (!ProjectPoint(*projection, h.hit.point).visible) continue;
    const double distance = std::abs(h.distance);
    const double nearest = h.distance >= 0.0 ? nearestAhead : nearestBehind;
    if (distance > nearest + kDepthSlack * std::max(distance, 1.0)) continue;
    visible.push_back(std::move(h.hit));
  }
  return visible;
}

void OfferFaceCandidates(std::optional<Candidate>& best, std::optional<Candidate>& nearestFace, const View& view,
                         const QueryScene& scene, cgmath::Point2<float> cursor, const CandidateFilter& filter) {
  const std::optional<cgmath::Ray<double>> ray = PickRayAt(view, cursor);
  if (!ray) return;
  OfferFaceHits(best, nearestFace, view, scene, cursor, FindVisibleFaceHits(view, scene, *ray), filter);
}

void OfferFaceHits(std::optional<Candidate>& best, std::optional<Candidate>& nearestFace, const View& view,
                   const QueryScene& scene, cgmath::Point2<float> cursor, std::vector<FaceHit> hits,
                   const CandidateFilter& filter) {
  for (FaceHit& hit : hits) {
    FaceOccurrence& occurrence = hit.occurrence;
    std::optional<Vector3> normal = model::NewellNormal(occurrence.worldLoops.front());
    Candidate candidate(hit.point, InferenceKind::OnFace, 3, 0.0f, 0.0, std::nullopt, std::nullopt, occurrence.face,
                        std::move(occurrence.path), occurrence.transform, normal, Point3{}, Vector3{});
    candidate.depth = ProjectWithView(view, hit.point).depth;
    if (!nearestFace || nearestFace->depth > candidate.depth) nearestFace = candidate;
    Offer(best, view, scene, cursor, std::move(candidate), filter);
  }
}

Vector3 WorkingPlaneNormal(const std::optional<cgmath::Plane3<double>>& plane, std::span<const Inference> inferences,
                           const Affine3& axes) {
  if (plane) return plane->normal;
  for (const Inference& inference : inferences) {
    if (const auto* onFace = std::get_if<OnFaceInference>(&inference)) return onFace->normal;
  }
  return axes.z_axis;
}

std::optional<Candidate> FindFreePoint(const View& view, cgmath::Point2<float> cursor,
                                       const std::optional<cgmath::Plane3<double>>& plane, const InputPoint& from,
                                       const model::InstancePath& activePath, const Affine3& activeTransform) {
  const std::optional<cgmath::Ray<double>> ray = PickRayAt(view, cursor);
  if (!ray) return std::nullopt;
  const Point3 origin = plane ? plane->origin : from.IsValid() ? from.Position() : activeTransform.Origin();
  const Vector3 normal = WorkingPlaneNormal(plane, from.Candidates(), activeTransform);
  const double denominator = cgmath::Dot(normal, ray->direction);
  if (!(std::abs(denominator) > kParallelDenominator)) return std::nullopt;
  const double t = cgmath::Dot(origin - ray->origin, normal) / denominator;
  if (t < 0.0) return std::nullopt;
  const Point3 x = ray->origin + ray->direction * t;
  return Candidate(x, InferenceKind::Free, 6, 0.0f, ProjectWithView(view, x).depth, std::nullopt, std::nullopt,
                   std::nullopt, activePath, activeTransform, std::nullopt, Point3{}, Vector3{});
}

}  // namespace viewport::detail
