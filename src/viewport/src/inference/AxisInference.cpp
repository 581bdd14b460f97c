// Axis and direction inference through the solver's reference origin.
#include "viewport/AxisInference.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "viewport/CandidateSources.h"
#include "viewport/ReferenceDirections.h"
#include "viewport/SceneLookups.h"
#include "viewport/src/inference/Tolerances.h"

namespace viewport::detail {
namespace {

using tolerances::kPlaneTolerance;

using Point3 = cgmath::Point3<double>;
using Vector3 = cgmath::Vector3<double>;

// Offers snap points on lines that run through a reference origin, close to where the cursor
// appears. CollectAxisCandidates first drops a stale remembered edge, then builds the direction
// list, then offers one candidate per usable direction. That order matters because the list reads
// the edge which the first step may clear. A lock line replaces the whole list with its own
// direction and lifts the 8 pixel limit.
constexpr float kAperture = 8.0f;
// A From point farther than this from the remembered edge's anchor has moved.
constexpr double kAnchorMoved = 1e-7;
// Squared screen length (pixels²) at or below which a line is seen end-on.
constexpr float kEndOnSquaredLength = 1e-12f;
// Relative distance from the constraint plane that still counts as on it.

}  // namespace

// The remembered direction holds only while From still sits at the anchor. Validity is tested
// first, so the position of an invalid point is never read.
void ForgetMovedRememberedEdge(InferenceState& state, const InputPoint& from) {
  if (!state.rememberedEdge) return;
  if (!from.IsValid() || cgmath::Distance(state.rememberedEdge->anchor, from.Position()) > kAnchorMoved) {
    state.rememberedEdge.reset();
  }
}

std::vector<DirectionEntry> BuildDirectionList(const std::optional<Candidate>& lockLine,
                                               const cgmath::Affine3<double>& axes,
                                               const std::optional<cgmath::Plane3<double>>& plane,
                                               const InputPoint& from, const InferenceState& state) {
  // Tested before From, so a locked line still yields its direction when From is invalid. Without
  // a lock, an invalid From gives an empty list and nothing is offered.
  if (lockLine) return {{lockLine->kind, lockLine->lineDirection}};
  if (!from.IsValid()) return {};
  std::vector<DirectionEntry> entries{{InferenceKind::RedAxis, axes.x_axis},
                                      {InferenceKind::GreenAxis, axes.y_axis},
                                      {InferenceKind::BlueAxis, axes.z_axis}};
  const Vector3 normal = WorkingPlaneNormal(plane, from.Candidates(), axes);
  std::vector<Vector3> perpendiculars;
  // Directions derived from From's own inferences are added ahead of those from the remembered
  // edge, and both follow the three axes.
  if (const std::optional<Vector3> reference = FirstInferenceDirection(from.Candidates())) {
    AddPerpendicularDirections(*reference, normal, axes, perpendiculars);
  }
  if (state.rememberedEdge) AddPerpendicularDirections(state.rememberedEdge->direction, normal, axes, perpendiculars);
  for (const Vector3& direction : perpendiculars) entries.push_back({InferenceKind::PerpendicularToEdge, direction});
  return entries;
}

// Finds the nearest point on the projected line in pixels, then carries it back to space with a
// pick ray. With s0 (100,100), s1 (200,100) and cursor (150,105), the factor is 5000 / 10000 =
// 0.5, so the foot is (150,100), 5 pixels away and inside the aperture.
void OfferAxisCandidates(std::optional<Candidate>& axisBest, const View& view, const QueryScene& scene,
                         cgmath::Point2<float> cursor, const Point3& origin, std::span<const DirectionEntry> entries,
                         bool locked, const std::optional<cgmath::Plane3<double>>& plane) {
  const float aperture = locked ? FLT_MAX : kAperture;
  for (const DirectionEntry& entry : entries) {
    const ProjectedPoint s0 = ProjectWithView(view, origin);
    const ProjectedPoint s1 = ProjectWithView(view, origin + entry.direction);
    if (!s0.visible || !s1.visible) continue;
    const cgmath::Vector2<float> e = s1.screen - s0.screen;
    const float e2 = cgmath::LengthSquared(e);
    // Also keeps the division by e2 below away from zero.
    if (e2 <= kEndOnSquaredLength) continue;
    const cgmath::Point2<float> foot = s0.screen + e * (cgmath::Dot(cursor - s0.screen, e) / e2);
    if (!locked && cgmath::Length(cursor - foot) > kAperture) continue;
    const std::optional<cgmath::Ray<double>> ray = PickRayAt(view, foot);
    if (!ray) continue;
    const std::optional<Point3> x = ClosestPointOnLineToRay(origin, entry.direction, *ray);
    if (!x) continue;
    if (plane) {
      const Vector3 offset = *x - plane->origin;
      // The tolerance grows with the distance from the plane's origin but never drops below its
      // value at distance 1, so points near the origin are not held to a vanishing limit.
      if (std::abs(cgmath::Dot(offset, plane->normal)) > std::max(cgmath::Length(offset), 1.0) * kPlaneTolerance) {
        continue;
      }
    }
    Candidate candidate(*x, entry.kind, 0, FLT_MAX, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        cgmath::Affine3<double>::Identity(), std::nullopt, origin, entry.direction);
    OfferCandidate(view, scene, cursor, std::move(candidate), axisBest, aperture, false, CandidateFilter{});
  }
}

void CollectAxisCandidates(std::optional<Candidate>& axisBest, const View& view, const QueryScene& scene,
                           InferenceState& state, cgmath::Point2<float> cursor, const Point3& origin,
                           const std::optional<Candidate>& lockLine, const cgmath::Affine3<double>& axes,
                           const std::optional<cgmath::Plane3<double>>& plane, const InputPoint& from) {
  ForgetMovedRememberedEdge(state, from);
  const std::vector<DirectionEntry> entries = BuildDirectionList(lockLine, axes, plane, from, state);
  OfferAxisCandidates(axisBest, view, scene, cursor, origin, entries, lockLine.has_value(), plane);
}

}  // namespace viewport::detail
