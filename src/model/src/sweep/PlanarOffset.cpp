// The planar boundary offset: checks, plane frame, mitred working loops, clean-up and output.
#include "model/PlanarOffset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/sweep/OffsetClipper.h"
#include "model/src/sweep/OffsetCurves.h"
#include "model/src/sweep/OffsetNotchRuns.h"
#include "model/src/sweep/OffsetWorkingLoop.h"

namespace model {

namespace {

using Point2 = cgmath::Point2<double>;
using Vector2 = cgmath::Vector2<double>;
using Point3 = cgmath::Point3<double>;
using Vector3 = cgmath::Vector3<double>;
using detail::CornerRule;
using detail::PlaneContour;
using detail::PlaneLoop;

// A point this far from the plane of the first point and the normal leaves it.
constexpr double kPlaneTolerance = 1e-8;
// Plane coordinates plus the farthest a mitre may reach stay within this.
constexpr double kCoordinateRange = 1e9;
// The farthest a mitred corner may reach, in multiples of the distance.
constexpr double kMitreReach = 1e6;
// A normal whose squared length is at most this has no direction.
constexpr double kSmallestNormalSquared = 1e-18;
// Directions closer than this (cosine) continue an arc without a corner.
constexpr double kArcContinuationCosine = 0.999999;
// 1 + cos of a corner below this turns back along the same line.
constexpr double kTurnBackLimit = 1e-12;
// Segments whose cross product is smaller than this are parallel.
constexpr double kParallelCross = 1e-15;

std::unexpected<ModelError> Refuse(std::string message) {
  return std::unexpected(MakeModelError(std::move(message)));
}

double Length(const Vector2& v) { return std::sqrt(cgmath::Dot(v, v)); }

// The branchless orthonormal basis of the unit normal, at the first point of the boundary.
struct PlaneFrame {
  Point3 origin;
  Vector3 u;
  Vector3 v;

  [[nodiscard]] Point2 Map(const Point3& p) const { return {cgmath::Dot(u, p - origin), cgmath::Dot(v, p - origin)}; }
  [[nodiscard]] Point3 Lift(const Point2& p) const { return origin + u * p.x + v * p.y; }
};

PlaneFrame MakeFrame(const Vector3& n, const Point3& origin) {
  const double sign = std::copysign(1.0, n.z);
  const double alpha = -1.0 / (sign + n.z);
  const double beta = n.x * n.y * alpha;
  return PlaneFrame{origin, Vector3{1.0 + sign * n.x * n.x * alpha, sign * beta, -sign * n.x},
                    Vector3{beta, sign + n.y * n.y * alpha, -n.y}};
}

// Step 1: the request as a whole; the normal is normalised on success.
std::expected<void, ModelError> CheckRequest(const std::vector<Contour>& boundary, Vector3& normal,
                                             double distance) {
  const double normalSquared = cgmath::LengthSquared(normal);
  if (boundary.empty() || !std::isfinite(distance) || std::abs(distance) <= cgmath::kDistanceTolerance ||
      !std::isfinite(normalSquared) || normalSquared <= kSmallestNormalSquared) {
    return Refuse("Enter a nonzero offset distance for a planar boundary.");
  }
  if (boundary.front().points.empty()) return Refuse("Offset boundary is empty.");
  normal = normal / std::sqrt(normalSquared);
  return {};
}

// Step 2: every contour in plane coordinates, checked.
std::expected<std::vector<PlaneContour>, ModelError> MapContours(const std::vector<Contour>& boundary,
                                                                 const Vector3& normal, const PlaneFrame& frame,
                                                                 double distance) {
  const bool closed = boundary.front().closed;
  const double reach = std::abs(distance) * kMitreReach;
  std::vector<PlaneContour> contours;
  contours.reserve(boundary.size());
  for (const Contour& contour : boundary) {
    if (contour.closed != closed || (!contour.closed && boundary.size() > 1) || contour.points.size() < 3) {
      return Refuse("Select at least two connected coplanar edges or a face.");
    }
    PlaneContour mapped;
    mapped.closed = contour.closed;
    mapped.points.reserve(contour.points.size());
    for (const Point3& p : contour.points) {
      const Vector3 offset = p - frame.origin;
      if (!std::isfinite(cgmath::LengthSquared(offset)) || std::abs(cgmath::Dot(normal, offset)) > kPlaneTolerance) {
        return Refuse("Offset edges must lie in one plane.");
      }
      const Point2 q = frame.Map(p);
      if (reach + std::max(std::abs(q.x), std::abs(q.y)) > kCoordinateRange) {
        return Refuse("Offset is outside the supported coordinate range.");
      }
      mapped.points.push_back(q);
    }
    mapped.curves = contour.curves;
    if (!mapped.curves.empty() && mapped.curves.size() != mapped.SegmentCount()) {
      return Refuse("Offset curves must name one curve per boundary segment.");
    }
    contours.push_back(std::move(mapped));
  }
  return contours;
}

bool TracksCurves(std::span<const Contour> boundary) {
  return std::any_of(boundary.begin(), boundary.end(), [](const Contour& c) {
    return std::any_of(c.curves.begin(), c.curves.end(), [](std::uint64_t id) { return id != kNoCurve; });
  });
}

// One segment of a contour: its right-hand unit normal, identifier and arc centre.
struct Segment {
  Vector2 normal;
  std::uint64_t curve = kNoCurve;
  std::optional<Point2> centre;
};

// The way a segment's point moves: along the arc's radius, or the segment's normal.
struct Direction {
  Vector2 vector;
  bool radial = false;
};

Direction DirectionAt(const Segment& segment, const Point2& p, double distance) {
  if (segment.centre) {
    const Vector2 r = p - *segment.centre;
    const double radius = Length(r);
    const double side = cgmath::Dot(r, segment.normal) < 0.0 ? -1.0 : 1.0;
    if (radius > 0.0 && side * distance + radius > cgmath::kDistanceTolerance) {
      return Direction{r * (side / radius), true};
    }
  }
  return Direction{segment.normal, false};
}

// Step 4.
std::expected<std::vector<Segment>, ModelError> ContourSegments(const PlaneContour& contour,
                                                                const std::map<std::uint64_t, Point2>& arcs) {
  const std::size_t n = contour.points.size();
  std::vector<Segment> segments;
  segments.reserve(contour.SegmentCount());
  for (std::size_t k = 0; k < contour.SegmentCount(); ++k) {
    const Vector2 d = contour.points[(k + 1) % n] - contour.points[k];
    const double length = Length(d);
    if (!(length > cgmath::kDistanceTolerance)) return Refuse("Offset boundary contains a zero-length edge.");
    Segment segment;
    segment.normal = Vector2{d.y / length, -d.x / length};
    if (!contour.curves.empty()) segment.curve = contour.curves[k];
    if (const auto arc = arcs.find(segment.curve); segment.curve != kNoCurve && arc != arcs.end()) {
      segment.centre = arc->second;
    }
    segments.push_back(segment);
  }
  return segments;
}

// The notch at a corner turning against the offset goes back through the corner, so that the
// working loop winds once more over the band of each segment (the segment swept by the
// offset) and the united result is the union of the bands and of the mitres at the other
// corners. Where both bands of two straight segments hold the corner's whole quadrilateral
// (corner, its two offset points and their mitre: a turn of at most a right angle, segments
// longer than the offset's reach along them), the mitre leaves the union as it is: the
// notch's loop lies where the bands wind twice, and the loops of such corners overlapping
// one another take one band more than their count while some corner of the contour is left
// out. The mitre spares the notch's two edges, which in a dense run of such corners would
// cross many others.
bool MitreStaysInBothBands(const PlaneContour& contour, std::size_t i, const Segment& incoming,
                           const Segment& outgoing, const Direction& a, const Direction& b, double d) {
  if (incoming.centre || outgoing.centre || a.radial || b.radial) return false;
  if (!(cgmath::Dot(a.vector, b.vector) >= 0.0)) return false;
  const std::size_t n = contour.points.size();
  const Point2& p = contour.points[i];
  const double before = Length(p - contour.points[(i + n - 1) % n]);
  const double after = Length(contour.points[(i + 1) % n] - p);
  const double reach = std::abs(d * cgmath::Cross(a.vector, b.vector));
  return reach < std::min(before, after);
}

}  // namespace

namespace detail {

// Steps 5 and 6: the working loop of one contour, one identifier per point.
std::expected<WorkingLoop, ModelError> OffsetContour(const PlaneContour& contour,
                                                     const std::map<std::uint64_t, Point2>& arcs,
                                                     const CornerRule& rule) {
  auto segments = ContourSegments(contour, arcs);
  if (!segments) return std::unexpected(std::move(segments.error()));
  const double d = rule.distance;
  const std::size_t n = contour.points.size();
  WorkingLoop result;
  result.notched.assign(n, false);
  PlaneContour& working = result.loop;
  working.closed = contour.closed;
  const auto add = [&](const Point2& p, std::uint64_t curve) {
    working.points.push_back(p);
    working.curves.push_back(curve);
  };
  // The notched corners that a mitre may close instead; none when that would be every corner.
  std::vector<bool> mitred(n, false);
  if (rule.notchReflexCorners) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Point2& p = contour.points[i];
      const Segment& incoming = (*segments)[i == 0 ? n - 1 : i - 1];
      const Segment& outgoing = (*segments)[i];
      const Direction a = DirectionAt(incoming, p, d);
      const Direction b = DirectionAt(outgoing, p, d);
      mitred[i] = cgmath::Cross(a.vector, b.vector) * d < 0.0 && MitreStaysInBothBands(contour, i, incoming, outgoing, a, b, d);
      if (mitred[i]) ++count;
    }
    if (count == n) std::fill(mitred.begin(), mitred.end(), false);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Point2& p = contour.points[i];
    if (!contour.closed && (i == 0 || i + 1 == n)) {
      const Segment& end = (*segments)[i == 0 ? 0 : i - 1];
      add(p + DirectionAt(end, p, d).vector * d, i == 0 ? end.curve : kNoCurve);
      continue;
    }
    const Segment& incoming = (*segments)[i == 0 ? n - 1 : i - 1];
    const Segment& outgoing = (*segments)[i];
    const Direction a = DirectionAt(incoming, p, d);
    const Direction b = DirectionAt(outgoing, p, d);
    const double cosine = cgmath::Dot(a.vector, b.vector);
    if ((a.radial || b.radial) && cosine >= kArcContinuationCosine) {
      add(p + b.vector * d, outgoing.curve);
    } else if (rule.notchReflexCorners && cgmath::Cross(a.vector, b.vector) * d < 0.0 && !mitred[i]) {
      result.notched[i] = true;
      add(p + a.vector * d, kNoCurve);
      add(p, kNoCurve);
      add(p + b.vector * d, outgoing.curve);
    } else {
      const double k = 1.0 + cosine;
      if (k < kTurnBackLimit) return Refuse("Offset cannot turn back along the same line.");
      add(p + (a.vector + b.vector) * (d / k), outgoing.curve);
    }
  }
  return result;
}

}  // namespace detail

namespace {

// Step 8 for an open chain: every loop the chain makes by crossing itself is cut out.
PlaneLoop RemoveSelfCrossings(PlaneLoop points) {
  for (std::size_t i = 0; i + 2 < points.size(); ++i) {
    std::size_t j = i + 2;
    while (j + 1 < points.size()) {
      const Vector2 r = points[i + 1] - points[i];
      const Vector2 s = points[j + 1] - points[j];
      const double cross = cgmath::Cross(r, s);
      bool crossing = false;
      double t = 0.0;
      if (std::abs(cross) >= kParallelCross) {
        const Vector2 w = points[j] - points[i];
        t = cgmath::Cross(w, s) / cross;
        const double u = cgmath::Cross(w, r) / cross;
        crossing = t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0;
      }
      if (!crossing) {
        ++j;
        continue;
      }
      points[i + 1] = points[i] + r * t;
      points.erase(points.begin() + static_cast<std::ptrdiff_t>(i + 2),
                   points.begin() + static_cast<std::ptrdiff_t>(j + 1));
      j = i + 2;
    }
  }
  return points;
}

// Step 9.1: points within 1e-9 of the point kept before them go, and a closing repeat.
PlaneLoop WithoutRepeats(const PlaneLoop& path, bool closed) {
  PlaneLoop kept;
  kept.reserve(path.size());
  for (const Point2& p : path) {
    if (kept.empty() || Length(p - kept.back()) > cgmath::kDistanceTolerance) kept.push_back(p);
  }
  if (closed && kept.size() > 1 && Length(kept.back() - kept.front()) <= cgmath::kDistanceTolerance) {
    kept.pop_back();
  }
  return kept;
}

// What the offset leaves before output: result paths and, when tracked, the working loops.
struct OffsetPaths {
  std::vector<PlaneLoop> paths;
  std::vector<PlaneContour> working;
  bool tracked = false;
};

// Steps 3 and 5 to 8.
std::expected<OffsetPaths, ModelError> OffsetPlane(const std::vector<PlaneContour>& contours, double distance,
                                                   bool allowOverlaps, bool tracked) {
  const bool closed = contours.front().closed;
  const std::map<std::uint64_t, Point2> arcs = detail::RecognizeArcs(contours);
  const CornerRule rule{distance, closed && !allowOverlaps};
  OffsetPaths result;
  result.tracked = tracked;
  std::vector<detail::WorkingLoop> workingLoops;
  for (const PlaneContour& contour : contours) {
    auto working = detail::OffsetContour(contour, arcs, rule);
    if (working) {
      workingLoops.push_back(std::move(*working));
      continue;
    }
    if (!rule.notchReflexCorners) return std::unexpected(std::move(working.error()));
    std::vector<PlaneLoop> loops;
    for (const PlaneContour& c : contours) loops.push_back(c.points);
    auto inflated = detail::InflateLoops(loops, distance);
    if (!inflated) return std::unexpected(std::move(inflated.error()));
    return OffsetPaths{std::move(*inflated), {}, false};
  }
  if (allowOverlaps) {
    for (const detail::WorkingLoop& w : workingLoops) result.paths.push_back(w.loop.points);
  } else if (closed) {
    std::vector<PlaneLoop> loops;
    // Runs of notches are shortened only where every segment moves along its normal.
    if (arcs.empty()) {
      loops = detail::ShortcutNotchRuns(contours, workingLoops, distance);
    } else {
      for (const detail::WorkingLoop& w : workingLoops) loops.push_back(w.loop.points);
    }
    const detail::OffsetFill fill = detail::ScaledArea(contours.front().points) < 0.0
                                        ? detail::OffsetFill::Negative
                                        : detail::OffsetFill::Positive;
    auto united = detail::UniteLoops(loops, fill);
    if (!united) return std::unexpected(std::move(united.error()));
    result.paths = std::move(*united);
  } else {
    result.paths.push_back(RemoveSelfCrossings(workingLoops.front().loop.points));
  }
  for (detail::WorkingLoop& w : workingLoops) result.working.push_back(std::move(w.loop));
  return result;
}

}  // namespace

std::expected<std::vector<Contour>, ModelError> OffsetPlanarBoundary(const std::vector<Contour>& boundary,
                                                                     Vector3& normal, double distance,
                                                                     bool allowOverlaps) {
  if (auto request = CheckRequest(boundary, normal, distance); !request) {
    return std::unexpected(std::move(request.error()));
  }
  const PlaneFrame frame = MakeFrame(normal, boundary.front().points.front());
  auto contours = MapContours(boundary, normal, frame, distance);
  if (!contours) return std::unexpected(std::move(contours.error()));
  auto offset = OffsetPlane(*contours, distance, allowOverlaps, TracksCurves(boundary));
  if (!offset) return std::unexpected(std::move(offset.error()));

  // Step 9: output contours, with the identifiers of the working segments they lie on.
  const bool closed = boundary.front().closed;
  detail::CurveTracker tracker(offset->working);
  std::vector<Contour> result;
  for (const PlaneLoop& path : offset->paths) {
    const PlaneLoop kept = WithoutRepeats(path, closed);
    if (kept.size() < (closed ? 3u : 2u)) continue;
    Contour contour;
    contour.closed = closed;
    contour.points.reserve(kept.size());
    for (const Point2& p : kept) contour.points.push_back(frame.Lift(p));
    if (offset->tracked) contour.curves = tracker.Track(kept, closed);
    result.push_back(std::move(contour));
  }
  if (result.empty()) return Refuse("The offset collapses this boundary. Use a smaller distance.");
  return result;
}

}  // namespace model
