// Arc recognition and curve tracking of the planar offset.
#include "model/src/sweep/OffsetCurves.h"

#include <algorithm>
#include <cmath>

#include "cgmath/Tolerance.h"

namespace model::detail {

namespace {

using Point2 = cgmath::Point2<double>;
using Vector2 = cgmath::Vector2<double>;

// Points within this relative distance of the radius lie on the arc.
constexpr double kArcRadiusTolerance = 1e-6;
// An output segment lies on a working segment when both its ends are this close to it.
constexpr double kTrackingTolerance = 1e-7;

// What one identifier has gathered over all contours. `ends` takes two points per segment, so a
// joint between neighbouring segments appears twice, which does not disturb ArcCentre.
struct CurvePoints {
  std::size_t segments = 0;
  std::vector<Point2> ends;
};

double Length(const Vector2& v) { return std::sqrt(cgmath::Dot(v, v)); }

// The circle through the collected ends: a the first, b the farthest from a, c the farthest
// from the line ab; none when the three are too close to one line.
std::optional<Point2> ArcCentre(const std::vector<Point2>& ends) {
  const Point2& a = ends.front();
  // The farthest end is used and not the last one, because a curve that closes on its start would
  // give a chord of no length.
  std::size_t farthest = 0;
  for (std::size_t i = 1; i < ends.size(); ++i) {
    if (Length(ends[i] - a) > Length(ends[farthest] - a)) farthest = i;
  }
  const Vector2 u = ends[farthest] - a;
  std::size_t widest = 0;
  for (std::size_t i = 1; i < ends.size(); ++i) {
    // With `u` fixed, the cross product grows with the distance from the line ab, so comparing it
    // needs no division.
    if (std::abs(cgmath::Cross(u, ends[i] - a)) > std::abs(cgmath::Cross(u, ends[widest] - a))) widest = i;
  }
  const Vector2 v = ends[widest] - a;
  const double lu = Length(u);
  const double lv = Length(v);
  const double d = 2.0 * cgmath::Cross(u, v);
  // Dividing |d| by lu * lv gives twice the sine of the angle between the chords, so the test does
  // not depend on the arc's size. Written as negations, the tests also refuse NaN.
  if (!(lu > 0.0) || !(lv > 0.0) || !(std::abs(d) > lu * lv * cgmath::kDistanceTolerance)) return std::nullopt;
  // The circumcentre, worked out relative to a. For a (0, 0), u (2, 0) and v (1, 1), d is 4, lu²
  // is 4 and lv² is 2, which gives the centre (1, 0).
  const Point2 centre{a.x + (v.y * lu * lu - u.y * lv * lv) / d, a.y + (u.x * lv * lv - v.x * lu * lu) / d};
  const double radius = Length(a - centre);
  const bool round = std::all_of(ends.begin(), ends.end(), [&](const Point2& p) {
    return std::abs(Length(p - centre) - radius) <= radius * kArcRadiusTolerance;
  });
  if (!round) return std::nullopt;
  return centre;
}

// Distance from p to the segment a–b, the parameter clamped to [0, 1].
double SegmentDistance(const Point2& p, const Point2& a, const Point2& b) {
  const Vector2 ab = b - a;
  const double lengthSquared = cgmath::Dot(ab, ab);
  // A segment without length has no direction, and the division below would be by zero.
  if (lengthSquared == 0.0) return Length(p - a);
  const double t = std::clamp(cgmath::Dot(p - a, ab) / lengthSquared, 0.0, 1.0);
  return Length(p - (a + ab * t));
}

}  // namespace

// Gathers the ends by identifier first and tests them afterwards, so an arc split over several
// contours is judged as a whole.
std::map<std::uint64_t, Point2> RecognizeArcs(std::span<const PlaneContour> contours) {
  std::map<std::uint64_t, CurvePoints> curves;
  for (const PlaneContour& contour : contours) {
    if (contour.curves.empty()) continue;
    const std::size_t n = contour.points.size();
    for (std::size_t k = 0; k < contour.SegmentCount(); ++k) {
      if (contour.curves[k] == kNoCurve) continue;
      CurvePoints& found = curves[contour.curves[k]];
      ++found.segments;
      found.ends.push_back(contour.points[k]);
      found.ends.push_back(contour.points[(k + 1) % n]);
    }
  }
  std::map<std::uint64_t, Point2> arcs;
  for (const auto& [id, found] : curves) {
    // Two joined segments have just three distinct ends, and any three points off one line share a
    // circle, so they would prove nothing.
    if (found.segments < 3) continue;
    if (const std::optional<Point2> centre = ArcCentre(found.ends)) arcs.emplace(id, *centre);
  }
  return arcs;
}

// Testing the two ends is enough: the points within a given distance of a segment form a convex
// set, so everything between them is as close.
bool CurveTracker::Contains(std::size_t loop, std::size_t segment, const Point2& a, const Point2& b) const {
  const PlaneLoop& points = loops_[loop].points;
  const Point2& s = points[segment];
  const Point2& e = points[(segment + 1) % points.size()];
  return SegmentDistance(a, s, e) <= kTrackingTolerance && SegmentDistance(b, s, e) <= kTrackingTolerance;
}

// A match moves the starting place for the next search; a miss leaves it where it was. Matching a
// loop without identifiers ends the search too, with kNoCurve.
std::uint64_t CurveTracker::Match(const Point2& a, const Point2& b) {
  const auto found = [&](std::size_t loop, std::size_t segment) {
    lastLoop_ = loop;
    lastSegment_ = segment;
    const std::vector<std::uint64_t>& curves = loops_[loop].curves;
    return curves.empty() ? kNoCurve : curves[segment];
  };
  if (lastLoop_ < loops_.size()) {
    const std::size_t count = loops_[lastLoop_].SegmentCount();
    // Going half way round in both directions reaches every segment. With 5 segments and the last
    // match at 0, the order is 0, 1, 4, 2, 3.
    for (std::size_t m = 0; count > 0 && m <= count / 2; ++m) {
      const std::size_t forward = (lastSegment_ + m) % count;
      const std::size_t backward = (lastSegment_ + count - m % count) % count;
      if (Contains(lastLoop_, forward, a, b)) return found(lastLoop_, forward);
      // The two indexes meet at m = 0 and, for an even count, at the opposite segment, which need
      // not be tested twice.
      if (backward != forward && Contains(lastLoop_, backward, a, b)) return found(lastLoop_, backward);
    }
  }
  for (std::size_t loop = 0; loop < loops_.size(); ++loop) {
    if (loop == lastLoop_) continue;
    for (std::size_t segment = 0; segment < loops_[loop].SegmentCount(); ++segment) {
      if (Contains(loop, segment, a, b)) return found(loop, segment);
    }
  }
  return kNoCurve;
}

std::vector<std::uint64_t> CurveTracker::Track(const PlaneLoop& path, bool closed) {
  // An open path must have at least one point, since the unsigned subtraction would wrap round on
  // an empty one.
  const std::size_t segments = closed ? path.size() : path.size() - 1;
  std::vector<std::uint64_t> curves;
  curves.reserve(segments);
  // Segments are matched in path order, so each search starts beside the previous match and
  // usually ends quickly.
  for (std::size_t k = 0; k < segments; ++k) curves.push_back(Match(path[k], path[(k + 1) % path.size()]));
  return curves;
}

}  // namespace model::detail
