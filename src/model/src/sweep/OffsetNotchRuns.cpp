// Notch runs of the planar offset: finding them, the hull of their bands, the proof that the
// hull lies within the offset distance of the contour, and the shortened loops.
#include "model/src/sweep/OffsetNotchRuns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace model::detail {

namespace {

using Point2 = cgmath::Point2<double>;
using Vector2 = cgmath::Vector2<double>;

// Fewer consecutive notched corners than this are left as they are.
constexpr std::size_t kShortestRun = 4;
// Shorter segments could give bands that fold once rounded to the union's integers.
constexpr double kShortestSegment = 1e-6;
// A hull point must lie this much nearer than the distance to the contour: a share of the
// distance, and no less than the absolute margin.
constexpr double kRelativeMargin = 1e-3;
constexpr double kAbsoluteMargin = 1e-6;
// What the proof for one run may spend before the run is left as it is, per corner of the
// run and once: segments tried, distances measured, and triangles per hull point.
constexpr std::size_t kSegmentsPerCorner = 16;
constexpr std::size_t kSegmentsPerRun = 64;
constexpr std::size_t kTestsPerCorner = 64;
constexpr std::size_t kTestsPerRun = 256;
constexpr std::size_t kCellsPerHullPoint = 8;

// A run of notched corners: `count` corners from `first`, cyclically.
struct Run {
  std::size_t first = 0;
  std::size_t count = 0;
};

// A point with the integers the union rounds it to.
struct HullPoint {
  Point2 point;
  std::int64_t x = 0;
  std::int64_t y = 0;
};

HullPoint Rounded(const Point2& p) {
  return {p, static_cast<std::int64_t>(std::llround(p.x * kOffsetScale)),
          static_cast<std::int64_t>(std::llround(p.y * kOffsetScale))};
}

// Twice the signed area of abc on the rounded integers, exact.
__int128 Turn(const HullPoint& a, const HullPoint& b, const HullPoint& c) {
  return static_cast<__int128>(b.x - a.x) * (c.y - a.y) - static_cast<__int128>(b.y - a.y) * (c.x - a.x);
}

// The counter-clockwise convex hull of `points` on their rounded integers, so that the loop
// the union receives holds every rounded point; no three hull points on one line.
std::vector<HullPoint> ConvexHull(std::vector<HullPoint> points) {
  std::sort(points.begin(), points.end(),
            [](const HullPoint& a, const HullPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const HullPoint& a, const HullPoint& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() < 3) return {};
  std::vector<HullPoint> hull(2 * points.size());
  std::size_t k = 0;
  for (const HullPoint& p : points) {
    while (k >= 2 && Turn(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  if (hull.size() < 3) return {};
  return hull;
}

double SquaredDistance(const Point2& p, const Point2& a, const Point2& b) {
  const Vector2 ab = b - a;
  const Vector2 ap = p - a;
  const double length = cgmath::Dot(ab, ab);
  const double t = length > 0.0 ? std::clamp(cgmath::Dot(ap, ab) / length, 0.0, 1.0) : 0.0;
  const Vector2 off = ap - ab * t;
  return cgmath::Dot(off, off);
}

// Which segments of one contour may prove a run's hull near the contour.
class NearSegments {
 public:
  NearSegments(const PlaneLoop& contour, double reach) : contour_(contour), reach_(reach) {}

  // The run's segments and those before and after it that keep an end within the reach of
  // the hull's box.
  void Collect(const Run& run, const std::vector<HullPoint>& hull) {
    const std::size_t n = contour_.size();
    double x0 = hull.front().point.x, x1 = x0, y0 = hull.front().point.y, y1 = y0;
    for (const HullPoint& h : hull) {
      x0 = std::min(x0, h.point.x);
      x1 = std::max(x1, h.point.x);
      y0 = std::min(y0, h.point.y);
      y1 = std::max(y1, h.point.y);
    }
    const auto near = [&](const Point2& p) {
      return p.x >= x0 - reach_ && p.x <= x1 + reach_ && p.y >= y0 - reach_ && p.y <= y1 + reach_;
    };
    segments_.clear();
    for (std::size_t k = 0; k + 1 < run.count; ++k) segments_.push_back((run.first + k) % n);
    const std::size_t last = (run.first + run.count - 1) % n;
    std::size_t ahead = last;
    std::size_t behind = (run.first + n - 1) % n;
    const std::size_t most = std::min(n, kSegmentsPerCorner * run.count + kSegmentsPerRun);
    for (std::size_t added = run.count - 1; added < most;) {
      bool grew = false;
      if (near(contour_[ahead]) || near(contour_[(ahead + 1) % n])) {
        segments_.push_back(ahead);
        ahead = (ahead + 1) % n;
        grew = true;
        ++added;
      }
      if (added < most && (near(contour_[behind]) || near(contour_[(behind + 1) % n]))) {
        segments_.push_back(behind);
        behind = (behind + n - 1) % n;
        grew = true;
        ++added;
      }
      if (!grew) break;
    }
    last_ = segments_.front();
    tests_ = kTestsPerCorner * run.count + kTestsPerRun;
  }

  // Whether the triangle abc lies nearer than the reach to one segment: the distance to a
  // segment is convex, so its corners decide. False too once the run's tests are spent.
  bool Covers(const Point2& a, const Point2& b, const Point2& c) {
    const double limit = reach_ * reach_;
    const auto covers = [&](std::size_t s) {
      --tests_;
      const Point2& p = contour_[s];
      const Point2& q = contour_[(s + 1) % contour_.size()];
      return SquaredDistance(a, p, q) < limit && SquaredDistance(b, p, q) < limit && SquaredDistance(c, p, q) < limit;
    };
    if (Spent()) return false;
    if (covers(last_)) return true;
    for (std::size_t s : segments_) {
      if (Spent()) return false;
      if (s != last_ && covers(s)) {
        last_ = s;
        return true;
      }
    }
    return false;
  }

  [[nodiscard]] bool Spent() const { return tests_ == 0; }

 private:
  const PlaneLoop& contour_;
  double reach_;
  std::vector<std::size_t> segments_;
  std::size_t last_ = 0;
  std::size_t tests_ = 0;
};

// Whether every point of the convex `hull` lies nearer than the reach to the contour: its
// fan of triangles about the centroid, halved across their longest side where no one
// segment covers them.
bool HullIsNear(const std::vector<HullPoint>& hull, NearSegments& segments) {
  Point2 centre{0.0, 0.0};
  for (const HullPoint& h : hull) {
    centre.x += h.point.x / static_cast<double>(hull.size());
    centre.y += h.point.y / static_cast<double>(hull.size());
  }
  struct Triangle {
    Point2 a, b, c;
  };
  std::vector<Triangle> pending;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    pending.push_back({centre, hull[i].point, hull[(i + 1) % hull.size()].point});
  }
  std::size_t budget = kCellsPerHullPoint * hull.size();
  while (!pending.empty()) {
    const Triangle t = pending.back();
    pending.pop_back();
    if (segments.Covers(t.a, t.b, t.c)) continue;
    if (budget < 2 || segments.Spent()) return false;
    budget -= 2;
    const double ab = cgmath::LengthSquared(t.b - t.a);
    const double bc = cgmath::LengthSquared(t.c - t.b);
    const double ca = cgmath::LengthSquared(t.a - t.c);
    if (ab >= bc && ab >= ca) {
      const Point2 m = t.a + (t.b - t.a) * 0.5;
      pending.push_back({t.a, m, t.c});
      pending.push_back({m, t.b, t.c});
    } else if (bc >= ca) {
      const Point2 m = t.b + (t.c - t.b) * 0.5;
      pending.push_back({t.a, t.b, m});
      pending.push_back({t.a, m, t.c});
    } else {
      const Point2 m = t.c + (t.a - t.c) * 0.5;
      pending.push_back({t.a, t.b, m});
      pending.push_back({m, t.b, t.c});
    }
  }
  return true;
}

// The maximal runs of notched corners with at least kShortestRun corners; none when every
// corner is notched.
std::vector<Run> NotchRuns(const std::vector<bool>& notched) {
  const std::size_t n = notched.size();
  const auto plain = std::find(notched.begin(), notched.end(), false);
  std::vector<Run> runs;
  if (plain == notched.end()) return runs;
  const std::size_t start = static_cast<std::size_t>(plain - notched.begin());
  Run run;
  for (std::size_t k = 1; k <= n; ++k) {
    const std::size_t i = (start + k) % n;
    if (notched[i]) {
      if (run.count == 0) run.first = i;
      ++run.count;
      continue;
    }
    if (run.count >= kShortestRun) runs.push_back(run);
    run.count = 0;
  }
  return runs;
}

// The corners of the run's segment bands: each contour point, and the offset ends of the
// segments between them.
std::vector<HullPoint> BandCorners(const Run& run, const PlaneLoop& contour, const PlaneLoop& working,
                                   const std::vector<std::size_t>& firstPoint) {
  const std::size_t n = contour.size();
  std::vector<HullPoint> corners;
  corners.reserve(3 * run.count);
  for (std::size_t k = 0; k < run.count; ++k) {
    const std::size_t i = (run.first + k) % n;
    const std::size_t w = firstPoint[i];
    if (k > 0) corners.push_back(Rounded(working[w]));
    corners.push_back(Rounded(contour[i]));
    if (k + 1 < run.count) corners.push_back(Rounded(working[w + 2]));
  }
  return corners;
}

bool ShortcutsApply(std::span<const PlaneContour> contours, std::span<const WorkingLoop> working) {
  if (contours.empty() || contours.size() != working.size()) return false;
  const double outline = ScaledArea(contours.front().points);
  if (outline == 0.0) return false;
  for (std::size_t c = 0; c < contours.size(); ++c) {
    const PlaneLoop& points = contours[c].points;
    if (!contours[c].closed || working[c].notched.size() != points.size()) return false;
    if (c > 0 && !(ScaledArea(points) * outline < 0.0)) return false;
    std::size_t expected = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!(cgmath::LengthSquared(points[(i + 1) % points.size()] - points[i]) >= kShortestSegment * kShortestSegment)) {
        return false;
      }
      expected += working[c].notched[i] ? 3 : 1;
    }
    if (expected != working[c].loop.points.size()) return false;
  }
  return true;
}

}  // namespace

std::vector<PlaneLoop> ShortcutNotchRuns(std::span<const PlaneContour> contours,
                                         std::span<const WorkingLoop> working, double distance) {
  std::vector<PlaneLoop> loops;
  std::vector<std::vector<Run>> contourRuns;
  bool anyRun = false;
  for (const WorkingLoop& w : working) {
    contourRuns.push_back(NotchRuns(w.notched));
    anyRun = anyRun || !contourRuns.back().empty();
  }
  const double reach = std::abs(distance) - std::max(kRelativeMargin * std::abs(distance), kAbsoluteMargin);
  if (!anyRun || !(reach > 0.0) || !ShortcutsApply(contours, working)) {
    for (const WorkingLoop& w : working) loops.push_back(w.loop.points);
    return loops;
  }
  std::vector<PlaneLoop> hulls;
  for (std::size_t c = 0; c < contours.size(); ++c) {
    const PlaneLoop& contour = contours[c].points;
    const PlaneLoop& points = working[c].loop.points;
    const std::vector<bool>& notched = working[c].notched;
    const std::size_t n = contour.size();
    const std::vector<Run>& runs = contourRuns[c];
    if (runs.empty()) {
      loops.push_back(points);
      continue;
    }
    std::vector<std::size_t> firstPoint(n);
    for (std::size_t i = 0, w = 0; i < n; w += notched[i] ? 3 : 1, ++i) firstPoint[i] = w;
    // 1 on the first corner of a shortened run, 2 on its inner corners, 3 on its last.
    std::vector<std::uint8_t> place(n, 0);
    NearSegments near(contour, reach);
    for (const Run& run : runs) {
      const std::vector<HullPoint> hull = ConvexHull(BandCorners(run, contour, points, firstPoint));
      if (hull.empty()) continue;
      near.Collect(run, hull);
      if (!HullIsNear(hull, near)) continue;
      for (std::size_t k = 0; k < run.count; ++k) place[(run.first + k) % n] = k == 0 ? 1 : (k + 1 == run.count ? 3 : 2);
      PlaneLoop loop;
      loop.reserve(hull.size());
      for (const HullPoint& h : hull) loop.push_back(h.point);
      if (distance < 0.0) std::reverse(loop.begin(), loop.end());
      hulls.push_back(std::move(loop));
    }
    PlaneLoop shortened;
    shortened.reserve(points.size());
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t w = firstPoint[i];
      if (!notched[i] || place[i] == 0) {
        shortened.insert(shortened.end(), points.begin() + static_cast<std::ptrdiff_t>(w),
                         points.begin() + static_cast<std::ptrdiff_t>(w + (notched[i] ? 3 : 1)));
        continue;
      }
      if (place[i] == 1) shortened.push_back(points[w]);
      shortened.push_back(points[w + 1]);
      if (place[i] == 3) shortened.push_back(points[w + 2]);
    }
    loops.push_back(std::move(shortened));
  }
  for (PlaneLoop& hull : hulls) loops.push_back(std::move(hull));
  return loops;
}

}  // namespace model::detail
