// The lock-line filter and the crossing of a candidate's line with a locked or axis line.
#include "viewport/LockLineFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <variant>

#include "viewport/InferenceFromCandidate.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"
#include "viewport/src/inference/Tolerances.h"

namespace viewport::detail {
namespace {

using tolerances::kDegenerateSquaredLength;
using tolerances::kLineTolerance;
using tolerances::kParallelTolerance;
using tolerances::kPlaneTolerance;
using tolerances::Relative;

// Fits candidates to a locked line and an optional plane, moving them or dropping them. Candidates
// already on the line stay put, the four point kinds are projected onto it, and edge or line
// candidates move to their crossing with it. Other kinds off the line are dropped. The plane test
// comes last and sees the moved position. CrossLockLine solves the crossing in space and also
// requires it to appear near the given cursor on the screen.
constexpr double kSegmentSlack = 1e-9;
// Measured in the units of projected screen positions; a distance of exactly 8 still passes.
constexpr float kCrossingAperture = 8.0f;

bool IsFinite(const cgmath::Point3<double>& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// These are the same four kinds that SourceOf can record, so a point moved onto the lock line can
// keep a note of where it came from.
bool IsPointLike(InferenceKind kind) {
  return kind == InferenceKind::Origin || kind == InferenceKind::Endpoint || kind == InferenceKind::Intersection ||
         kind == InferenceKind::Midpoint;
}

// A custom snap is treated as a line only with shape 1; other custom snaps off the lock line are
// dropped by the filter.
bool IsLineSnap(const Candidate& candidate) {
  return candidate.kind == InferenceKind::Custom && candidate.snapShape == 1;
}

bool IsLineLike(const Candidate& candidate) {
  return candidate.kind == InferenceKind::OnEdge || candidate.kind == InferenceKind::OnLine || IsLineSnap(candidate);
}

// Where the point was before it moved: what MakeInference makes of it when that is one of the
// four point kinds, else an origin with an empty path and the identity.
FromSource SourceOf(const Candidate& candidate) {
  FromSource source{OriginInference{model::InstancePath{}, cgmath::Affine3<double>::Identity()}};
  const Inference inference = MakeInference(candidate);
  if (const auto* origin = std::get_if<OriginInference>(&inference)) {
    AssignFromSource(source, *origin);
  } else if (const auto* endpoint = std::get_if<EndpointInference>(&inference)) {
    AssignFromSource(source, *endpoint);
  } else if (const auto* intersection = std::get_if<IntersectionInference>(&inference)) {
    AssignFromSource(source, *intersection);
  } else if (const auto* midpoint = std::get_if<MidpointInference>(&inference)) {
    AssignFromSource(source, *midpoint);
  }
  return source;
}

// The first of red, green and blue along which `from` reaches `to`, if any.
std::optional<InferenceKind> AxisBetween(const cgmath::Affine3<double>& axes, const cgmath::Point3<double>& from,
                                         const cgmath::Point3<double>& to) {
  const std::array<std::pair<cgmath::Vector3<double>, InferenceKind>, 3> directions{{
      {axes.x_axis, InferenceKind::RedAxis},
      {axes.y_axis, InferenceKind::GreenAxis},
      {axes.z_axis, InferenceKind::BlueAxis},
  }};
  // The array order settles ties: when two axes both fit within the tolerance, the earlier one is
  // returned.
  for (const auto& [a, kind] : directions) {
    const double a2 = cgmath::Dot(a, a);
    if (a2 <= kDegenerateSquaredLength) continue;
    // Dividing by the squared length lets the axes have any scale. From (0, 0, 0) to (0, 5, 0),
    // the foot on a red axis (1, 0, 0) is the start, 5 away, so red fails; on a green axis (0, 1,
    // 0) the foot is the target itself and green is returned.
    const cgmath::Point3<double> foot = from + a * (cgmath::Dot(to - from, a) / a2);
    if (cgmath::Length(to - foot) <= kLineTolerance * Relative(cgmath::Length(to - from))) return kind;
  }
  return std::nullopt;
}

}  // namespace

// Keeps only the addresses of its arguments, so copies of the filter share them too. A temporary
// passed here would leave a dangling pointer.
LockLineFilter::LockLineFilter(const std::optional<Candidate>& lockLine, const View& view,
                               const cgmath::Point2<float>& lockCursor, const cgmath::Affine3<double>& activeTransform,
                               const std::optional<cgmath::Plane3<double>>& effectivePlane)
    : lockLine_(&lockLine),
      view_(&view),
      lockCursor_(&lockCursor),
      activeTransform_(&activeTransform),
      effectivePlane_(&effectivePlane) {}

std::optional<Candidate> LockLineFilter::operator()(Candidate candidate) const {
  Candidate k = std::move(candidate);
  if (*lockLine_) {
    const cgmath::Point3<double> o = (*lockLine_)->lineOrigin;
    const cgmath::Vector3<double> d = (*lockLine_)->lineDirection;
    const double l = cgmath::Dot(d, d);
    // Without a usable direction no projection exists, so the candidate is dropped, even one that
    // lies at the line's origin.
    if (!std::isfinite(l) || l <= kDegenerateSquaredLength) return std::nullopt;
    const cgmath::Point3<double> p = k.position;
    // The foot of the perpendicular from p. With o at (0, 0, 0), d = (2, 0, 0) and p = (3, 4, 0),
    // the factor is 6 / 4 = 1.5 and q is (3, 0, 0).
    const cgmath::Point3<double> q = o + d * (cgmath::Dot(p - o, d) / l);
    const bool onLine = cgmath::Length(p - q) <= kLineTolerance * Relative(cgmath::Length(p - o));
    if (!onLine) {
      if (IsPointLike(k.kind)) {
        if (!IsFinite(q)) return std::nullopt;
        // Built before the position is overwritten, so that the reference records the original
        // point and its source. The axis is the one leading from there to the projected point, if
        // any.
        FromPointInference reference{p, SourceOf(k), AxisBetween(*activeTransform_, p, q)};
        k.position = q;
        k.reference = std::move(reference);
      } else if (IsLineLike(k)) {
        const std::optional<cgmath::Point3<double>> crossing = CrossLockLine(*view_, k, o, d, *lockCursor_);
        if (!crossing) return std::nullopt;
        k.position = *crossing;
      } else {
        return std::nullopt;
      }
    }
  }
  if (*effectivePlane_) {
    // The signed value is a true distance only when the plane normal has unit length.
    const cgmath::Vector3<double> offset = k.position - (*effectivePlane_)->origin;
    // Written so that a value that is not finite fails.
    if (!(std::abs(cgmath::Dot(offset, (*effectivePlane_)->normal)) <=
          kPlaneTolerance * Relative(cgmath::Length(offset)))) {
      return std::nullopt;
    }
  }
  return k;
}

// Finds where the candidate's own line p0 + s * e meets the locked line origin + u * direction,
// and returns nothing when they are parallel, miss each other or meet too far from the cursor on
// screen.
std::optional<cgmath::Point3<double>> CrossLockLine(const View& view, const Candidate& candidate,
                                                    const cgmath::Point3<double>& origin,
                                                    const cgmath::Vector3<double>& direction,
                                                    cgmath::Point2<float> cursor) {
  cgmath::Point3<double> p0;
  cgmath::Vector3<double> e;
  bool bounded = true;
  if (IsLineSnap(candidate)) {
    p0 = candidate.lineOrigin;
    e = candidate.lineDirection;
    // A line snap is a segment from its origin over its direction unless it is flagged as
    // unbounded.
    bounded = candidate.unbounded != 1;
  } else if (candidate.kind == InferenceKind::OnLine) {
    p0 = candidate.lineOrigin;
    e = candidate.lineDirection;
    bounded = false;
  } else if (candidate.edge) {
    if (!candidate.edge->IsValid()) return std::nullopt;
    const cgmath::Point3<double> s = candidate.transform.ApplyPoint(candidate.edge->Start().Position());
    const cgmath::Point3<double> f = candidate.transform.ApplyPoint(candidate.edge->End().Position());
    p0 = s;
    // The vector spans the whole edge, so s = 0 is its start and s = 1 its end.
    e = f - s;
  } else {
    return std::nullopt;
  }

  const cgmath::Vector3<double>& d = direction;
  const double a = cgmath::Dot(e, e);
  const double b = cgmath::Dot(e, d);
  const double c = cgmath::Dot(d, d);
  const double den = a * c - b * b;
  // By its formula, den equals a * c times the squared sine of the angle between the lines, so the
  // test does not depend on their lengths. A zero-length e gives 0 <= 0 and is refused before the
  // divisions.
  if (den <= kParallelTolerance * a * c) return std::nullopt;

  const cgmath::Vector3<double> w = p0 - origin;
  const double g = cgmath::Dot(w, e);
  const double h = cgmath::Dot(w, d);
  // These are the parameters of the closest points. With the lock line through (0, 0, 0) along (1,
  // 0, 0), p0 = (2, -1, 0) and e = (0, 4, 0), den is 16, g is -4 and h is 2. That gives s = 0.25
  // and u = 2, and both lines reach (2, 0, 0).
  const double s = (b * h - c * g) / den;
  const double u = (a * h - b * g) / den;
  // The slack is in units of s, a fraction of the segment's length, and keeps crossings at an end
  // from being lost to rounding.
  if (bounded && (s < -kSegmentSlack || s > 1.0 + kSegmentSlack)) return std::nullopt;

  const cgmath::Point3<double> q = origin + d * u;
  if (!IsFinite(q)) return std::nullopt;
  const cgmath::Point3<double> onOwnLine = p0 + e * s;
  const double reach = std::max(cgmath::Length(origin - q), std::sqrt(a));
  // Lines in space can pass without touching, so the two closest points must coincide within a
  // tolerance. It is scaled by the larger of the distance from the lock origin and the length of
  // e.
  if (!(cgmath::Length(onOwnLine - q) <= kLineTolerance * Relative(reach))) return std::nullopt;

  const ProjectedPoint projected = ProjectWithView(view, q);
  if (!projected.visible) return std::nullopt;
  const float dx = projected.screen.x - cursor.x;
  const float dy = projected.screen.y - cursor.y;
  // The negated form also refuses a NaN distance.
  if (!(std::sqrt(dx * dx + dy * dy) <= kCrossingAperture)) return std::nullopt;
  return q;
}

// The index picks the slot in FromSource, so reordering its alternatives means changing these four
// overloads with it.
void AssignFromSource(FromSource& source, const OriginInference& payload) { source.emplace<0>(payload); }
void AssignFromSource(FromSource& source, const EndpointInference& payload) { source.emplace<1>(payload); }
void AssignFromSource(FromSource& source, const MidpointInference& payload) { source.emplace<2>(payload); }
void AssignFromSource(FromSource& source, const IntersectionInference& payload) { source.emplace<3>(payload); }

}  // namespace viewport::detail
