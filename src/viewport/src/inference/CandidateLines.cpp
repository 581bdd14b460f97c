// The box query over the element indexes, perpendicular feet, line crossings and the
// candidates crossings become.
#include "viewport/CandidateLines.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// Finds the indexed elements whose boxes meet a query box, and the points where candidate lines
// cross or receive a perpendicular. QueryBox narrows from occurrences to each occurrence's own
// edge or face tree and returns element numbers. The line functions work on origin plus direction
// times a parameter, where 0 to 1 spans a bounded line, and return none for degenerate input.
// MakeIntersectionCandidate then wraps a crossing as a candidate. No state is kept between calls.
constexpr double kLargest = std::numeric_limits<double>::max();
// The range 0 to 1 is widened by a billionth at both ends, so a hit on an end point survives
// rounding.
constexpr double kParameterLow = -1e-9;
constexpr double kParameterHigh = 1.000000001;

// Compares exactly. A nearly identical transform merely takes the longer transformed route in
// QueryBox.
bool IsIdentity(const cgmath::Affine3<double>& m) {
  return m.x_axis == V3{1, 0, 0} && m.y_axis == V3{0, 1, 0} && m.z_axis == V3{0, 0, 1} && m.translation == V3{0, 0, 0};
}

// Written so that a NaN parameter is not refused here; the finiteness test after it is.
bool OutsideSegment(double t) { return t < kParameterLow || t > kParameterHigh; }

}  // namespace

bool BoxTouchesBox(const cgmath::BBox3<double>& stored, const cgmath::BBox3<double>& query) {
  for (int axis = 0; axis < 3; ++axis) {
    const double lo = stored.min[axis];
    const double hi = stored.max[axis];
    const double qlo = query.min[axis];
    const double qhi = query.max[axis];
    // The slack grows with both extents. For stored 0 to 1 and query 1.000000002 to 2 it is about
    // 3e-9, so the two still touch.
    const double tol = 1e-9 * ((hi - lo) + 1 + (qhi - qlo));
    // Negated as a whole so that a NaN bound counts as not touching.
    if (!(qlo <= hi + tol && lo <= qhi + tol)) return false;
  }
  return true;
}

bool TransformedBoxTouchesBox(const TransformedBox& query, const cgmath::BBox3<double>& localBox) {
  // An empty box has no meaningful centre or half size, so it must leave before those are
  // computed.
  if (localBox.IsEmpty()) return false;
  const cgmath::Affine3<double>& m = query.transform;
  const P3 centre{(localBox.min.x + localBox.max.x) / 2, (localBox.min.y + localBox.max.y) / 2,
                  (localBox.min.z + localBox.max.z) / 2};
  const V3 h = (localBox.max - localBox.min) / 2.0;
  const P3 c = m.ApplyPoint(centre);
  const auto abs3 = [](const V3& v) { return V3{std::abs(v.x), std::abs(v.y), std::abs(v.z)}; };
  // Absolute axis columns weighted by the half sizes give the half size of the enclosing world
  // box. A quarter turn about z takes half sizes (2,1,0) to (1,2,0).
  const V3 wh = abs3(m.x_axis) * h.x + abs3(m.y_axis) * h.y + abs3(m.z_axis) * h.z;
  // Scaled to the largest coordinate reached, so rounding far from the origin does not lose a box
  // that just touches.
  const double eps = 1e-12 * std::max({1.0, std::abs(c.x) + wh.x, std::abs(c.y) + wh.y, std::abs(c.z) + wh.z});
  const V3 grow = wh + V3{eps, eps, eps};
  return BoxTouchesBox(cgmath::BBox3<double>{c - grow, c + grow}, query.box);
}

std::vector<std::uint64_t> WalkHierarchyInBox(const model::detail::BoxTree& tree, const cgmath::BBox3<double>& box) {
  return tree.Matching([&](const cgmath::BBox3<double>& stored) { return BoxTouchesBox(stored, box); });
}

// The tree keeps its local boxes; each one tested is mapped into the query's space instead.
std::vector<std::uint64_t> WalkTransformedHierarchyInBox(const model::detail::BoxTree& tree,
                                                         const TransformedBox& query) {
  return tree.Matching([&](const cgmath::BBox3<double>& local) { return TransformedBoxTouchesBox(query, local); });
}

std::vector<std::uint64_t> WalkHierarchyInBox(const PagedTree& tree, const cgmath::BBox3<double>& box) {
  return tree.Matching([&](const cgmath::BBox3<double>& stored) { return BoxTouchesBox(stored, box); });
}

std::vector<std::uint64_t> WalkTransformedHierarchyInBox(const PagedTree& tree, const TransformedBox& query) {
  return tree.Matching([&](const cgmath::BBox3<double>& local) { return TransformedBoxTouchesBox(query, local); });
}

// Results are numbers across the whole index: an occurrence starting at 100 reports its local
// element 7 as 107.
std::vector<std::uint64_t> QueryBox(const ElementIndex& index, const cgmath::BBox3<double>& box) {
  std::vector<std::uint64_t> result;
  const bool faces = index.kind == 1;
  const auto select = [&](const model::detail::BoxTree& tree, std::vector<std::uint64_t>& found) {
    found = WalkHierarchyInBox(tree, box);
  };
  ForEachIndexedOccurrence(index, select, [&](const QueryOccurrence& occurrence, std::uint64_t first) {
    const QueryGeometry& geometry = *occurrence.geometry;
    const PagedTree& tree = faces ? geometry.faceTree : geometry.edgeTree;
    // Local and query coordinates coincide here, so the tree's answer needs no second test.
    if (IsIdentity(occurrence.transform)) {
      for (const std::uint64_t local : WalkHierarchyInBox(tree, box)) result.push_back(first + local);
      return;
    }
    // The box around a turned box is larger than the element needs, so this walk can return too
    // much. Each find is tested again with the element's own world bounds.
    for (const std::uint64_t local : WalkTransformedHierarchyInBox(tree, {occurrence.transform, box})) {
      const cgmath::BBox3<double> exact = faces ? WorldBounds(occurrence.transform, geometry.faces[local])
                                                : WorldBounds(occurrence.transform, geometry.edges[local]);
      if (BoxTouchesBox(exact, box)) result.push_back(first + local);
    }
  });
  return result;
}

// From (3,4,0) to a line through the origin along (10,5,0), t is 50 / 125 = 0.4 and the foot is
// (4,2,0). Along (10,0,0) the foot (3,0,0) lies straight down the green axis of standard axes, so
// none is returned.
std::optional<P3> PerpendicularFoot(const std::optional<P3>& from, const cgmath::Affine3<double>& axes,
                                    const CandidateLine& line) {
  if (!from) return std::nullopt;
  const P3& p = *from;
  const double l2 = cgmath::LengthSquared(line.direction);
  // Refuses zero-length, infinite and NaN directions before the division.
  if (!(l2 > 1e-14 && l2 <= kLargest)) return std::nullopt;
  const double t = cgmath::Dot(p - line.origin, line.direction) / l2;
  if (line.IsBounded() && OutsideSegment(t)) return std::nullopt;
  const P3 foot = line.origin + line.direction * t;
  if (!cgmath::IsFinite(foot)) return std::nullopt;
  const double d = cgmath::Length(foot - p);
  // From already lies on the line, so there is no perpendicular to draw.
  if (d <= 1e-7 * std::max(1.0, std::sqrt(l2))) return std::nullopt;
  for (const V3& axis : {axes.x_axis, axes.y_axis, axes.z_axis}) {
    const double a2 = cgmath::LengthSquared(axis);
    if (!(a2 > 1e-14)) continue;
    const double s = cgmath::Dot(foot - p, axis) / a2;
    if (cgmath::Length(foot - (p + axis * s)) <= 1e-7 * std::max(1.0, d)) return std::nullopt;
  }
  return foot;
}

std::optional<P3> IntersectCandidateLines(const CandidateLine& a, const CandidateLine& b) {
  const P3& oa = a.origin;
  const V3& da = a.direction;
  const P3& ob = b.origin;
  const V3& db = b.direction;
  // A cheap rejection by extents, possible only when both lines have ends.
  if (a.IsBounded() && b.IsBounded()) {
    for (int axis = 0; axis < 3; ++axis) {
      const double tol = 1e-9 * (1 + std::abs(da[axis]) + std::abs(db[axis]));
      const double aLo = std::min(oa[axis], oa[axis] + da[axis]);
      const double aHi = std::max(oa[axis], oa[axis] + da[axis]);
      const double bLo = std::min(ob[axis], ob[axis] + db[axis]);
      const double bHi = std::max(ob[axis], ob[axis] + db[axis]);
      if (!(aLo <= bHi + tol && bLo <= aHi + tol)) return std::nullopt;
    }
  }
  const V3 c = cgmath::Cross(da, db);
  const double c2 = cgmath::LengthSquared(c);
  // Comparing with both squared lengths makes this a test of the angle alone, with a sine of about
  // 1e-7 as the limit. A zero direction also stops here, before c2 divides anything.
  if (c2 <= 1e-14 * cgmath::LengthSquared(da) * cgmath::LengthSquared(db)) return std::nullopt;
  const V3 w = ob - oa;
  // The gap between the two lines, measured along their common perpendicular.
  const double apart = std::abs(cgmath::Dot(w, c)) / std::sqrt(c2);
  const double allowed = 0x1p-46 * std::max({cgmath::Length(da), cgmath::Length(db), cgmath::Length(w)}) + 1e-9;
  if (apart > allowed) return std::nullopt;
  // For a from (0,0,0) along (4,0,0) and b from (1,-1,0) along (0,2,0), c2 is 64, ta is 16 / 64 =
  // 0.25 and tb is 32 / 64 = 0.5; both give (1,0,0).
  const double ta = cgmath::Dot(cgmath::Cross(w, db), c) / c2;
  const double tb = cgmath::Dot(cgmath::Cross(w, da), c) / c2;
  if (a.IsBounded() && OutsideSegment(ta)) return std::nullopt;
  if (b.IsBounded() && OutsideSegment(tb)) return std::nullopt;
  const P3 pa = oa + da * ta;
  const P3 pb = ob + db * tb;
  if (!cgmath::IsFinite(pa) || !cgmath::IsFinite(pb)) return std::nullopt;
  // The lines may miss each other within the allowed gap, so the midpoint favours neither.
  return pa + (pb - pa) * 0.5;
}

Candidate MakeIntersectionCandidate(const P3& point, const CandidateLine& line, const EdgeOccurrence* other) {
  // The line's own edge wins over the other one. With neither, the crossing becomes a guide point,
  // whose path is set only if the line has a guide.
  const EdgeOccurrence* edge = line.edgeOccurrence != nullptr ? line.edgeOccurrence : other;
  if (edge != nullptr) {
    return Candidate(point, InferenceKind::Intersection, 0, 0.0f, 0.0, std::nullopt, edge->edge, std::nullopt,
                     edge->path, edge->transform, std::nullopt, P3{}, V3{});
  }
  std::optional<model::InstancePath> path;
  if (line.guide != nullptr) path = line.guide->path;
  return Candidate(point, InferenceKind::GuidePoint, 0, 0.0f, 0.0, std::nullopt, std::nullopt, std::nullopt,
                   std::move(path), cgmath::Affine3<double>::Identity(), std::nullopt, P3{}, V3{});
}

}  // namespace viewport::detail
