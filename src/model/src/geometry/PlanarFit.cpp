// The flattest plane through a polygon set's points, as far as a few normals and their tilts
// find it.
#include "model/src/geometry/PlanarFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace model::detail {

namespace {

using Vector = cgmath::Vector3<double>;

// Beyond this many tolerances the tilt search is not tried: rounding tilts a normal by far less.
constexpr double kTiltSearchReach = 1e3;
constexpr int kTernarySteps = 48;
// Tilts beyond this turn the normal too far for the spread to stay convex in them.
constexpr double kLargestTilt = 0.5;

struct Spread {
  double half = std::numeric_limits<double>::quiet_NaN();  // half the extent along the normal
  double middle = 0.0;                                     // offset of the midway plane
};

class PointOffsets {
 public:
  explicit PointOffsets(const PolygonSet& polygons) : polygons_(polygons), origin_(polygons.front().front()) {}

  // Offsets from the first point along `normal`, scaled to a unit normal; each taken from a
  // difference, which keeps its rounding small far from the origin.
  [[nodiscard]] Spread Along(const Vector& normal) const {
    const double length = cgmath::Length(normal);
    Spread spread;
    if (!(length > 0.0) || !std::isfinite(length)) return spread;
    const Vector unit = normal / length;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const PointLoop& loop : polygons_) {
      for (const cgmath::Point3<double>& p : loop) {
        const double offset = cgmath::Dot(p - origin_, unit);
        low = std::min(low, offset);
        high = std::max(high, offset);
      }
    }
    spread.half = (high - low) / 2.0;
    spread.middle = (high + low) / 2.0;
    return spread;
  }

  [[nodiscard]] PolygonSetPoint Farthest(const Vector& normal, double middle) const {
    const Vector unit = normal / cgmath::Length(normal);
    PolygonSetPoint farthest;
    double distance = -1.0;
    for (std::size_t l = 0; l < polygons_.size(); ++l) {
      for (std::size_t i = 0; i < polygons_[l].size(); ++i) {
        const double d = std::abs(cgmath::Dot(polygons_[l][i] - origin_, unit) - middle);
        if (d > distance) {
          distance = d;
          farthest = {l, i};
        }
      }
    }
    return farthest;
  }

  // The largest offset from the first point along a unit direction.
  [[nodiscard]] double ExtentAlong(const Vector& direction) const {
    double extent = 0.0;
    for (const PointLoop& loop : polygons_) {
      for (const cgmath::Point3<double>& p : loop) extent = std::max(extent, std::abs(cgmath::Dot(p - origin_, direction)));
    }
    return extent;
  }

 private:
  const PolygonSet& polygons_;
  cgmath::Point3<double> origin_;
};

// Newell's sum over the outer loop from differences to its first point.
Vector NewellFromDifferences(const PointLoop& outline) {
  Vector sum{0.0, 0.0, 0.0};
  const cgmath::Point3<double>& origin = outline.front();
  for (std::size_t i = 0; i < outline.size(); ++i) {
    sum += cgmath::Cross(outline[i] - origin, outline[(i + 1) % outline.size()] - origin);
  }
  return sum;
}

// Across the outer loop's longest reach from its first point, toward the point seen widest
// from that axis: exact for a needle of nearly collinear points.
Vector LongestReach(const PointLoop& outline) {
  const cgmath::Point3<double>& origin = outline.front();
  std::size_t far = 0;
  for (std::size_t i = 1; i < outline.size(); ++i) {
    if (cgmath::DistanceSquared(outline[i], origin) > cgmath::DistanceSquared(outline[far], origin)) far = i;
  }
  return outline[far] - origin;
}

Vector NormalAcrossLongestReach(const PointLoop& outline) {
  const cgmath::Point3<double>& origin = outline.front();
  const Vector axis = LongestReach(outline);
  if (!(cgmath::LengthSquared(axis) > 0.0)) return {0.0, 0.0, 0.0};
  const Vector along = axis / cgmath::Length(axis);
  Vector widest{0.0, 0.0, 0.0};
  for (const cgmath::Point3<double>& p : outline) {
    const Vector d = p - origin;
    const Vector across = d - cgmath::Dot(d, along) * along;
    if (cgmath::LengthSquared(across) > cgmath::LengthSquared(widest)) widest = across;
  }
  if (!(cgmath::LengthSquared(widest) > 0.0)) return {0.0, 0.0, 0.0};
  return cgmath::Cross(along, widest / cgmath::Length(widest));
}

template <typename F>
double TernaryMinimum(double low, double high, F&& f) {
  for (int i = 0; i < kTernarySteps; ++i) {
    const double m1 = low + (high - low) / 3.0;
    const double m2 = high - (high - low) / 3.0;
    if (f(m1) < f(m2)) {
      high = m2;
    } else {
      low = m1;
    }
  }
  return (low + high) / 2.0;
}

}  // namespace

namespace {

// The least spread found along the candidate normals and, near the tolerance (or always,
// with `search`), their tilts: the unit normal and its spread. Nothing when no normal exists.
std::optional<std::pair<Vector, Spread>> LeastSpread(const PolygonSet& polygons, const PointOffsets& offsets,
                                                     const Plane& own, double tolerance, bool search) {
  std::vector<Vector> normals;
  if (IsFinitePoint(own.normal)) normals.push_back(own.normal);
  normals.push_back(NewellFromDifferences(polygons.front()));
  normals.push_back(NormalAcrossLongestReach(polygons.front()));
  Vector best{0.0, 0.0, 0.0};
  Spread bestSpread;
  for (const Vector& n : normals) {
    const Spread spread = offsets.Along(n);
    if (!std::isfinite(spread.half)) continue;
    if (!std::isfinite(bestSpread.half) || spread.half < bestSpread.half) {
      bestSpread = spread;
      best = n / cgmath::Length(n);
    }
  }
  // No normal at all: the points lie on one line, which any plane through it holds.
  if (!std::isfinite(bestSpread.half)) return std::nullopt;
  if (bestSpread.half <= tolerance && !search) return std::pair{best, bestSpread};

  if (bestSpread.half <= kTiltSearchReach * tolerance && bestSpread.half > 0.0) {
    // The spread is convex in the two tilts of the normal, so nested ternary searches find its
    // least; every tilt tried is a plane the points really lie in, so this never claims too
    // little. One tilt turns about the longest reach and one across it, each over a range
    // that moves the points at most a few spreads: a sliver needs a steep turn about its
    // length.
    const Vector reach = LongestReach(polygons.front());
    Vector e1 = reach - cgmath::Dot(reach, best) * best;
    if (!(cgmath::LengthSquared(e1) > 0.0)) {
      const Vector helper = std::abs(best.x) < 0.9 ? Vector{1.0, 0.0, 0.0} : Vector{0.0, 1.0, 0.0};
      e1 = cgmath::Cross(best, helper);
    }
    e1 = e1 / cgmath::Length(e1);
    const Vector e2 = cgmath::Cross(best, e1);
    const double range1 = std::min(kLargestTilt, 4.0 * bestSpread.half / offsets.ExtentAlong(e1));
    const double range2 = std::min(kLargestTilt, 4.0 * bestSpread.half / offsets.ExtentAlong(e2));
    const auto tilted = [&](double a, double b) { return best + a * e1 + b * e2; };
    const auto innerBest = [&](double a) {
      return TernaryMinimum(-range2, range2, [&](double b) { return offsets.Along(tilted(a, b)).half; });
    };
    const double a = TernaryMinimum(-range1, range1, [&](double t) { return offsets.Along(tilted(t, innerBest(t))).half; });
    const Vector n = tilted(a, innerBest(a));
    const Spread spread = offsets.Along(n);
    if (std::isfinite(spread.half) && spread.half < bestSpread.half && (search || spread.half <= tolerance)) {
      best = n / cgmath::Length(n);
      bestSpread = spread;
    }
  }
  return std::pair{best, bestSpread};
}

}  // namespace

bool LiesInOuterLoopPlane(std::span<const cgmath::Point3<double>> points, std::size_t outerCount) {
  if (outerCount < 3 || outerCount > points.size()) return false;
  return LiesInOuterLoopPlane(points, outerCount, NewellSum(points.first(outerCount)));
}

bool LiesInOuterLoopPlane(std::span<const cgmath::Point3<double>> points, std::size_t outerCount,
                          const cgmath::Vector3<double>& outerSum) {
  if (outerCount < 3 || outerCount > points.size()) return false;
  const Plane own = PlaneOfOuterLoop(points.first(outerCount), outerSum);
  if (!IsFinitePoint(own.normal)) return false;
  for (const cgmath::Point3<double>& p : points) {
    if (!own.Contains(p)) return false;
  }
  return true;
}

std::optional<PolygonSetPoint> FindPointOffFlattestPlane(const PolygonSet& polygons, double tolerance) {
  if (polygons.empty() || polygons.front().size() < 3) return std::nullopt;
  const Plane own = PlaneOfPolygon(polygons);
  if (IsFinitePoint(own.normal)) {
    bool holds = true;
    for (const PointLoop& loop : polygons) {
      for (const cgmath::Point3<double>& p : loop) holds = holds && own.Contains(p);
    }
    if (holds) return std::nullopt;
  }

  const PointOffsets offsets(polygons);
  const auto least = LeastSpread(polygons, offsets, own, tolerance, false);
  if (!least || least->second.half <= tolerance) return std::nullopt;
  // The midway plane leaves its extreme points equally far: name the one farthest from the
  // outer loop's own plane instead where there is one.
  if (IsFinitePoint(own.normal)) return offsets.Farthest(own.normal, 0.0);
  return offsets.Farthest(least->first, least->second.middle);
}

std::optional<PlaneFit> FitFlattestPlane(const PolygonSet& polygons) {
  if (polygons.empty() || polygons.front().size() < 3) return std::nullopt;
  const Plane own = PlaneOfPolygon(polygons);
  const PointOffsets offsets(polygons);
  const auto least = LeastSpread(polygons, offsets, own, cgmath::kDistanceTolerance, true);
  if (!least) return std::nullopt;
  const auto& [normal, spread] = *least;
  return PlaneFit{polygons.front().front() + spread.middle * normal, normal, spread.half};
}

}  // namespace model::detail
