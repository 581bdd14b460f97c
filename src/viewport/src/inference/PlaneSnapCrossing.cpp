// The crossing of a solved point's line or surface with the plugins' plane snap targets.
#include "viewport/PlaneSnapCrossing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "viewport/InferenceFromCandidate.h"
#include "plugincontract/PluginContract.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"
#include "viewport/src/inference/Tolerances.h"

namespace viewport::detail {
namespace {

using tolerances::kPlaneTolerance;
using tolerances::Relative;

using Point3 = cgmath::Point3<double>;
using Vector3 = cgmath::Vector3<double>;

constexpr double kTiny = 1e-12;
// A line whose unit direction has a dot product with the unit normal no larger than this runs
// along the plane and gets no crossing, which also keeps the division by that product from blowing
// up.
constexpr double kAlongPlane = 1e-9;
// A cosine of 0.97 is an angle of about 14 degrees. A line that close to the line of sight, or a
// plane whose normal is that close to it, is skipped.
constexpr double kFacingEye = 0.97;
constexpr double kSegmentSlack = 1e-9;
constexpr double kCoplanar = 0.999999999999;
constexpr float kAperture = 8.0f;

bool IsFinite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// `direction` keeps its length: for a bounded line, `origin + direction` is the far end.
struct Line {
  Point3 origin;
  Vector3 direction;
  bool bounded = false;
};

struct Crossing {
  Point3 point;
  Vector3 normal;
  std::string label;
};

// The line a freedom-1 answer runs along, if the step knows one.
std::optional<Line> ConstraintLine(const Candidate& winner, const std::optional<Candidate>& axisBest,
                                   const std::vector<InferenceKind>& kinds) {
  if (winner.kind == InferenceKind::Custom && winner.snapShape == 1) {
    return Line{winner.lineOrigin, winner.lineDirection, winner.unbounded != 1};
  }
  if (winner.kind == InferenceKind::OnEdge && winner.edge) {
    if (!winner.edge->IsValid()) return std::nullopt;
    const Point3 s = winner.transform.ApplyPoint(winner.edge->Start().Position());
    const Point3 f = winner.transform.ApplyPoint(winner.edge->End().Position());
    return Line{s, f - s, true};
  }
  // The axis line counts only while its kind is still listed in `kinds`, so that the point is
  // never slid along a line the answer does not carry.
  if (axisBest && std::ranges::find(kinds, axisBest->kind) != kinds.end()) {
    return Line{axisBest->lineOrigin, axisBest->lineDirection, false};
  }
  return std::nullopt;
}

}  // namespace

// Moves a solved point onto the plane target that lands nearest to it on screen. With freedom 1
// the point slides along its known line to the plane; with freedom 2 it drops perpendicularly onto
// the plane. `result` and `kinds` stay untouched until a crossing has been chosen, so each early
// return leaves the answer as it was.
void CrossPlaneSnapTargets(InputPointData& result, std::vector<InferenceKind>& kinds, const Candidate& winner,
                           const std::optional<Candidate>& axisBest,
                           const std::optional<cgmath::Plane3<double>>& effectivePlane,
                           const std::optional<Candidate>& nearestFace, const View& view, const QueryScene& scene) {
  if (result.freedom != 1 && result.freedom != 2) return;
  const std::vector<plugincontract::PluginSnap>& targets = view.PluginSnaps();
  if (targets.empty()) return;

  std::optional<Line> line;
  if (result.freedom == 1) {
    line = ConstraintLine(winner, axisBest, kinds);
    if (!line) return;
  }

  const ProjectedPoint at = ProjectWithView(view, result.position);
  if (!at.visible) return;
  const model::Camera& camera = view.Camera();
  // In a parallel projection the line of sight is the same everywhere, so the camera's own axis
  // serves; in perspective it depends on the point.
  const Vector3 look =
      camera.IsPerspective() ? result.position - camera.GetEye() : camera.GetTarget() - camera.GetEye();
  const double lookLength = cgmath::Length(look);
  // Written as a negated comparison so that a NaN length is turned away too.
  if (!(lookLength > kTiny)) return;
  const Vector3 v = look / lookLength;
  double lineLength = 0.0;
  Vector3 u{};
  if (line) {
    lineLength = cgmath::Length(line->direction);
    if (lineLength > kTiny) u = line->direction / lineLength;
  }

  float bestDistance = kAperture;
  std::optional<Crossing> crossing;
  for (const plugincontract::PluginSnap& target : targets) {
    if (target.kind != plugincontract::PluginSnapKind::Plane) continue;
    const Vector3 stored = target.normal.AsVector();
    const double normalLength = cgmath::Length(stored);
    if (!(normalLength > kTiny)) continue;
    const Vector3 n = stored / normalLength;
    const Point3& a = target.first;

    Point3 x;
    if (line) {
      if (!(lineLength > kTiny)) continue;
      const double un = cgmath::Dot(u, n);
      if (!(std::abs(un) > kAlongPlane) || std::abs(cgmath::Dot(u, v)) > kFacingEye) continue;
      // With the origin at zero, u = (0.6, 0.8, 0), n = (1, 0, 0) and a = (3, 0, 0), the distance
      // along the line is 3 / 0.6 = 5 and x is (3, 4, 0).
      x = line->origin + u * (cgmath::Dot(a - line->origin, n) / un);
      if (line->bounded) {
        // The parameter along the segment: a crossing 12 units along an edge of length 10 gives
        // 1.2 and is rejected.
        const double s = cgmath::Dot(x - line->origin, u) / lineLength;
        if (!(s >= -kSegmentSlack && s <= 1.0 + kSegmentSlack)) continue;
      }
    } else {
      if (std::abs(cgmath::Dot(v, n)) > kFacingEye) continue;
      // The foot of the perpendicular: (1, 2, 5) over the plane z = 3 becomes (1, 2, 3).
      x = result.position - n * cgmath::Dot(result.position - a, n);
    }

    if (!IsFinite(x)) continue;
    // Either move can carry the point off the plane the step is held to, so a crossing that leaves
    // it is dropped.
    if (effectivePlane) {
      const Vector3 offset = x - effectivePlane->origin;
      if (!(std::abs(cgmath::Dot(offset, effectivePlane->normal)) <=
            kPlaneTolerance * Relative(cgmath::Length(offset)))) {
        continue;
      }
    }
    const ProjectedPoint projected = ProjectWithView(view, x);
    if (!projected.visible) continue;
    const float dx = projected.screen.x - at.screen.x;
    const float dy = projected.screen.y - at.screen.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Distances are taken from the solved point, not the cursor. On a tie the later target wins,
    // as long as it passes the visibility test below.
    if (!(distance <= bestDistance)) continue;
    if (!IsPointVisible(view, scene, x, nullptr)) continue;
    bestDistance = distance;
    crossing = Crossing{x, n, target.label};
  }
  if (!crossing) return;

  result.position = crossing->point;
  const bool onFace = winner.kind == InferenceKind::OnFace;
  const bool inside = onFace && FaceContainsPoint(scene, winner, crossing->point);
  // A perpendicular drop leaves behind whatever held the old point, so nothing of the old answer
  // is kept unless the new point is still inside the winning face. With freedom 1 the line still
  // runs through the crossing, so only the face is removed.
  if (!inside && result.freedom == 2) {
    ClearInferences(result.inferences);
    kinds.clear();
    result.pathDepth = 0;
  } else if (onFace && !inside) {
    EraseFaceInferences(result.inferences);
    EraseKind(kinds, InferenceKind::OnFace);
  }
  bool coplanar = false;
  if (inside && result.freedom == 2 && winner.normal) {
    const std::optional<Vector3> faceNormal = cgmath::Normalized(*winner.normal);
    coplanar = faceNormal && std::abs(cgmath::Dot(*faceNormal, crossing->normal)) >= kCoplanar;
  }
  AppendCustomInference(result.inferences, std::move(crossing->label));
  AppendKind(kinds, InferenceKind::Custom);
  // The count includes the inference just appended. Alone, it leaves the two freedoms of a plane;
  // beside a face, freedom 2 becomes 1, and beside an edge, 1 becomes 0. A target coplanar with
  // the face adds no constraint, so freedom stays at 2.
  if (!coplanar) result.freedom = result.inferences.size() == 1 ? 2 : result.freedom - 1;
  RecordFaceUnderPoint(result, view, nearestFace, result.position);
}

}  // namespace viewport::detail
