// Line intervals inside face polygons and the clipping built on them.
#include "model/src/intersection/ClipAgainstFaces.h"

#include "cgmath/Tolerance.h"

#include <algorithm>
#include <cmath>

namespace model::detail {
namespace {

// Cuts lines and polygon edges against a face polygon by working in the polygon's own two axes.
// LineIntervals projects the loops relative to the line's origin, collects the parameters where
// the line meets a side, and keeps the stretches between them whose midpoint passes
// InsideOrOnBoundary. ClipLoopsToPolygon asks it about each edge that is long enough and trims the
// answer to that edge. SegmentLiesOnSegment is independent of these and measures in 3D.
struct Flat {
  double x = 0.0;
  double y = 0.0;
};

double DistanceToSide(const Flat& m, const Flat& p, const Flat& q) {
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  const double lengthSquared = dx * dx + dy * dy;
  double t = 0.0;
  if (lengthSquared > 0.0) {
    t = std::clamp(((m.x - p.x) * dx + (m.y - p.y) * dy) / lengthSquared, 0.0, 1.0);
  }
  return std::hypot(m.x - (p.x + t * dx), m.y - (p.y + t * dy));
}

// The sides of all rings are checked first, since a crossing count is unreliable on the boundary
// itself. The count then runs over all rings together, so a point in a hole flips twice and ends
// outside.
bool InsideOrOnBoundary(const std::vector<std::vector<Flat>>& rings, const Flat& m) {
  for (const auto& ring : rings) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      if (DistanceToSide(m, ring[i], ring[(i + 1) % ring.size()]) <= cgmath::kDistanceTolerance) return true;
    }
  }
  bool inside = false;
  for (const auto& ring : rings) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Flat& p = ring[i];
      const Flat& q = ring[(i + 1) % ring.size()];
      // The half-open comparison counts a vertex once where the ring passes through height m.y,
      // and rejects level sides, so the division never meets q.y == p.y.
      if ((m.y < p.y) != (m.y < q.y) &&
          p.x + (m.y - p.y) * (q.x - p.x) / (q.y - p.y) > m.x) {
        inside = !inside;
      }
    }
  }
  return inside;
}

}  // namespace

std::vector<LineInterval> LineIntervals(const FacePolygon& polygon, const cgmath::Point3<double>& o,
                                        const cgmath::Vector3<double>& u) {
  const double a = cgmath::Dot(u, polygon.x_axis);
  const double b = cgmath::Dot(u, polygon.y_axis);
  std::vector<std::vector<Flat>> rings;
  for (const auto& loop : polygon.loops) {
    std::vector<Flat> ring;
    ring.reserve(loop.size());
    for (const cgmath::Point3<double>& q : loop) {
      ring.push_back({cgmath::Dot(q - o, polygon.x_axis), cgmath::Dot(q - o, polygon.y_axis)});
    }
    rings.push_back(std::move(ring));
  }
  const auto parameter = [a, b](const Flat& p) { return p.x * a + p.y * b; };

  std::vector<double> ts;
  for (const auto& ring : rings) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Flat& q0 = ring[i];
      const Flat& q1 = ring[(i + 1) % ring.size()];
      const double s0 = q0.y * a - q0.x * b;
      const double s1 = q1.y * a - q1.x * b;
      if (std::abs(s0) <= cgmath::kDistanceTolerance) {
        ts.push_back(parameter(q0));
        if (std::abs(s1) <= cgmath::kDistanceTolerance) ts.push_back(parameter(q1));
      } else if (std::abs(s1) <= cgmath::kDistanceTolerance) {
        ts.push_back(parameter(q1));
      } else if ((s0 < 0.0) != (s1 < 0.0)) {
        // Both ends are off the line on opposite sides, so the divisor is not zero: s0 = 1 and s1
        // = -3 give f = 0.25.
        const double f = s0 / (s0 - s1);
        ts.push_back(parameter({q0.x + f * (q1.x - q0.x), q0.y + f * (q1.y - q0.y)}));
      }
    }
  }
  std::sort(ts.begin(), ts.end());

  std::vector<LineInterval> intervals;
  for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
    if (ts[k + 1] - ts[k] <= cgmath::kDistanceTolerance) continue;
    const double m = (ts[k] + ts[k + 1]) / 2.0;
    if (!InsideOrOnBoundary(rings, {a * m, b * m})) continue;
    // A stretch skipped above as too short must not split an interval: cuts at 0, 1, 1 + 5e-10 and
    // 2, all inside, give one interval from 0 to 2.
    if (!intervals.empty() && intervals.back().second >= ts[k] - cgmath::kDistanceTolerance) {
      intervals.back().second = ts[k + 1];
    } else {
      intervals.emplace_back(ts[k], ts[k + 1]);
    }
  }
  return intervals;
}

void ClipLoopsToPolygon(const std::vector<std::vector<cgmath::Point3<double>>>& loops,
                        const FacePolygon& other, std::vector<Segment3>& out) {
  for (const auto& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const cgmath::Point3<double>& p = loop[i];
      const cgmath::Point3<double>& q = loop[(i + 1) % loop.size()];
      const double length = cgmath::Distance(p, q);
      if (!(length > cgmath::kDistanceTolerance)) continue;
      const cgmath::Vector3<double> u = (q - p) / length;
      for (const auto& [t0, t1] : LineIntervals(other, p, u)) {
        // As u has unit length, t is the distance from p. With length 5, [-2, 3] becomes [0, 3],
        // while [6, 8] becomes [6, 5] and is dropped below.
        const double lo = t0 < 0.0 ? 0.0 : t0;
        const double hi = t1 > length ? length : t1;
        if (hi - lo > cgmath::kDistanceTolerance) out.push_back({p + lo * u, p + hi * u});
      }
    }
  }
}

// Testing the two ends is enough: the points within a given distance of a segment form a convex
// set, so the rest of `e` is as near.
bool SegmentLiesOnSegment(const Segment3& e, const Segment3& s) {
  const cgmath::Vector3<double> d = s.end - s.start;
  const double dd = cgmath::Dot(d, d);
  if (!(dd > 0.0)) return false;
  for (const cgmath::Point3<double>& x : {e.start, e.end}) {
    const double t = std::clamp(cgmath::Dot(x - s.start, d) / dd, 0.0, 1.0);
    if (!(cgmath::Distance(x, s.start + t * d) <= cgmath::kDistanceTolerance)) return false;
  }
  return true;
}

}  // namespace model::detail
