// The solver's point tests: on a line, inside a face, an edge's world direction and the face
// under the solved point.
#include <algorithm>
#include <cmath>
#include <variant>

#include "base/Check.h"
#include "cgmath/Ray.h"
#include "viewport/InferenceFromCandidate.h"
#include "viewport/SceneLookups.h"
#include "viewport/SpatialQueries.h"
#include "viewport/View.h"
#include "viewport/src/inference/Tolerances.h"

namespace viewport::detail {
namespace {

using tolerances::kDegenerateSquaredLength;
using tolerances::kLineTolerance;
using tolerances::kPlaneTolerance;
using tolerances::Relative;

constexpr double kDepthSlack = 1e-7;
// From one unit above the face's plane to one unit below it.
constexpr double kFaceProbeLength = 2.0;

}  // namespace

// `direction` need not be a unit vector, since its squared length is divided out. For direction
// (2, 0, 0) from the origin and p = (6, 0, 0), t is 12 / 4 = 3 and the foot is p itself.
bool IsPointOnLine(const cgmath::Point3<double>& p, const cgmath::Point3<double>& origin,
                   const cgmath::Vector3<double>& direction) {
  const double l2 = cgmath::Dot(direction, direction);
  // A zero, NaN or infinite direction defines no line, and no point is on it.
  if (!(l2 > kDegenerateSquaredLength) || !std::isfinite(l2)) return false;
  const double t = cgmath::Dot(p - origin, direction) / l2;
  const cgmath::Point3<double> foot = origin + direction * t;
  return cgmath::Length(p - foot) <= kLineTolerance * Relative(cgmath::Length(p - origin));
}

// Tests the plane first, which needs no search, then sends a short ray through the point to see
// whether it meets the face within its outline.
bool FaceContainsPoint(const QueryScene& scene, const Candidate& candidate, const cgmath::Point3<double>& p) {
  if (!candidate.face || !candidate.path || !candidate.normal) return false;
  const std::optional<cgmath::Vector3<double>> unit = cgmath::Normalized(*candidate.normal);
  if (!unit) return false;
  const cgmath::Vector3<double> n = *unit;
  const cgmath::Vector3<double> offset = p - candidate.position;
  if (std::abs(cgmath::Dot(offset, n)) > kPlaneTolerance * Relative(cgmath::Length(offset))) return false;
  // Starting one unit along the normal puts the point in the middle of the probe: for p at z = 5
  // and an upward normal, it runs from z = 6 to z = 4.
  const cgmath::Ray<double> probe{p + n, -n, 0.0};
  for (const std::uint64_t number :
       QueryRay(scene.faceIndex, BoundedRay{probe.origin, probe.direction, kFaceProbeLength})) {
    const FaceOccurrence face = ResolveFace(scene, number);
    // The same face can appear under several instance paths, so both must match. The first match
    // settles the answer.
    if (!(face.face == *candidate.face) || !(face.path == *candidate.path)) continue;
    return IntersectRayWithFace(probe, face).has_value();
  }
  return false;
}

std::optional<cgmath::Vector3<double>> EdgeDirectionInWorld(const model::Edge& edge,
                                                            const cgmath::Affine3<double>& transform) {
  if (!edge.IsValid()) return std::nullopt;
  const cgmath::Vector3<double> d = edge.End().Position() - edge.Start().Position();
  // Transformed as a vector, so translation has no effect. The result is not normalized and is
  // zero for an edge whose ends coincide.
  return transform.ApplyVector(d);
}

void RecordFaceUnderPoint(InputPointData& result, const View& view, const std::optional<Candidate>& nearestFace,
                          const cgmath::Point3<double>& p) {
  // Cleared before any return, so a face recorded for an earlier position cannot remain.
  result.face.reset();
  if (!nearestFace) return;
  const Candidate& f = *nearestFace;
  // The `std::get` at the end relies on this kind.
  CHECK(f.kind == InferenceKind::OnFace, "the face under the point must come from an On Face candidate, not {}",
        InferenceKindId(f.kind));
  const cgmath::Vector3<double> offset = p - f.position;
  const bool onPlane =
      f.normal && std::abs(cgmath::Dot(offset, *f.normal)) <= kPlaneTolerance * Relative(cgmath::Length(offset));
  if (!onPlane) {
    // A failed projection gives depth 0; its visibility flag plays no part.
    const double depth = ProjectWithView(view, p).depth;
    const double fromEye = cgmath::Length(p - view.Camera().GetEye());
    // A point off the plane keeps the face only if it is not behind it: with the face at depth 10,
    // a point at 8 records it and one at 12 does not.
    if (depth > f.depth + kDepthSlack * Relative(fromEye)) return;
  }
  result.face = std::get<OnFaceInference>(MakeInference(f));
}

}  // namespace viewport::detail
