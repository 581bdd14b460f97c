// Crossing lines of planar faces and the closed-shell check of a face list.
#include "model/src/extrusion/ShellCuts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/polygons/PlanarOverlap.h"

namespace model::detail {

namespace {

constexpr double kTolerance = cgmath::kDistanceTolerance;

bool HasPlane(const PolygonSet& polygons) {
  return !polygons.empty() && NewellNormal(polygons.front()).has_value();
}

// Inside the set or on its boundary, for a point of the set's plane.
bool InOrOnPolygon(const PolygonSet& polygons, const Plane& plane,
                   const cgmath::Point3<double>& point) {
  return plane.Contains(point) && (PointOnPolygonBoundary(polygons, point) ||
                                   PointInPolygonSet(polygons, plane, plane.Project(point)));
}

}  // namespace

std::expected<Plane, ModelError> RequirePolygonPlane(const PolygonSet& polygons) {
  if (HasPlane(polygons)) return PlaneOfPolygon(polygons);
  // The refusal the validation gives a set without an outer Newell normal.
  return std::unexpected(GeometryError("extrusion produces a degenerate polygon"));
}

bool PointOnPolygonBoundary(std::span<const PointLoop> loops, const cgmath::Point3<double>& point) {
  for (const PointLoop& loop : loops) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (PointOnSegment(point, loop[i], loop[(i + 1) % n])) return true;
    }
  }
  return false;
}

void PlaneCrossings(std::vector<cgmath::Point3<double>>& points, std::span<const PointLoop> loops,
                    const Plane& plane) {
  for (const PointLoop& loop : loops) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      const cgmath::Point3<double>& p = loop[i];
      const cgmath::Point3<double>& q = loop[(i + 1) % n];
      const double dp = cgmath::Dot(p - plane.origin, plane.normal);
      const double dq = cgmath::Dot(q - plane.origin, plane.normal);
      if (std::abs(dp) <= kTolerance) points.push_back(p);
      if ((dp < -kTolerance && dq > kTolerance) || (dq < -kTolerance && dp > kTolerance)) {
        points.push_back(p + (q - p) * (dp / (dp - dq)));
      }
    }
  }
}

std::vector<PointLoop> CrossingSegments(const PolygonSet& a, const Plane& planeA,
                                        const PolygonSet& b, const Plane& planeB) {
  cgmath::Vector3<double> direction = cgmath::Cross(planeA.normal, planeB.normal);
  const double length = cgmath::Length(direction);
  // Written so that a NaN normal counts as parallel too.
  if (!(length > kTolerance)) return {};
  direction = direction / length;

  std::vector<cgmath::Point3<double>> candidates;
  PlaneCrossings(candidates, a, planeB);
  PlaneCrossings(candidates, b, planeA);
  if (candidates.empty()) return {};

  const cgmath::Point3<double> first = candidates.front();
  std::vector<std::pair<double, cgmath::Point3<double>>> ordered;
  ordered.reserve(candidates.size());
  for (const cgmath::Point3<double>& p : candidates) {
    ordered.emplace_back(cgmath::Dot(p - first, direction), p);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });

  std::vector<PointLoop> pieces;
  for (std::size_t i = 1; i < ordered.size(); ++i) {
    const cgmath::Point3<double>& p = ordered[i - 1].second;
    const cgmath::Point3<double>& q = ordered[i].second;
    if (!(cgmath::Distance(p, q) > kTolerance)) continue;
    const cgmath::Point3<double> middle = p + (q - p) * 0.5;
    if (InOrOnPolygon(a, planeA, middle) && InOrOnPolygon(b, planeB, middle)) {
      pieces.push_back({p, q});
    }
  }
  return pieces;
}

bool PolygonsIntersect(const PolygonSet& a, const PolygonSet& b) {
  if (!HasPlane(a) || !HasPlane(b)) return false;
  const Plane planeA = PlaneOfPolygon(a);
  const Plane planeB = PlaneOfPolygon(b);
  if (planeA.IsCoplanar(planeB)) return extrusion::Overlap(a, b, planeA);
  for (const PointLoop& piece : CrossingSegments(a, planeA, b, planeB)) {
    const cgmath::Point3<double> middle = piece[0] + (piece[1] - piece[0]) * 0.5;
    if (!PointOnPolygonBoundary(a, middle) || !PointOnPolygonBoundary(b, middle)) return true;
  }
  return false;
}

namespace extrusion {

namespace {

struct PieceCount {
  std::uint32_t uses = 0;
  std::int64_t balance = 0;
};

// Each point once, the first within 1e-9 standing for the others.
std::vector<cgmath::Point3<double>> DistinctPoints(std::span<const PolygonSet> faces) {
  std::vector<cgmath::Point3<double>> distinct;
  for (const PolygonSet& face : faces) {
    for (const PointLoop& loop : face) {
      for (const cgmath::Point3<double>& p : loop) {
        const bool known = std::any_of(distinct.begin(), distinct.end(),
                                       [&](const auto& q) { return SamePoint(p, q); });
        if (!known) distinct.push_back(p);
      }
    }
  }
  return distinct;
}

}  // namespace

std::expected<void, ModelError> IntersectCuts(std::span<const PolygonSet> faces) {
  for (const PolygonSet& face : faces) {
    if (std::expected<void, ModelError> valid = ValidateExtrusionPolygons(face); !valid) {
      return valid;
    }
  }
  const std::vector<cgmath::Point3<double>> distinct = DistinctPoints(faces);

  std::map<std::pair<std::size_t, std::size_t>, PieceCount> pieces;
  std::vector<std::pair<double, std::size_t>> onEdge;
  for (const PolygonSet& face : faces) {
    for (const PointLoop& loop : face) {
      const std::size_t n = loop.size();
      for (std::size_t i = 0; i < n; ++i) {
        const cgmath::Point3<double>& a = loop[i];
        const cgmath::Point3<double>& b = loop[(i + 1) % n];
        if (!(cgmath::Distance(a, b) > kTolerance)) continue;
        onEdge.clear();
        for (std::size_t k = 0; k < distinct.size(); ++k) {
          double t = 0.0;
          if (PointOnSegment(distinct[k], a, b, &t)) onEdge.emplace_back(t, k);
        }
        std::sort(onEdge.begin(), onEdge.end());
        for (std::size_t k = 1; k < onEdge.size(); ++k) {
          const std::size_t from = onEdge[k - 1].second;
          const std::size_t to = onEdge[k].second;
          PieceCount& count = pieces[{std::min(from, to), std::max(from, to)}];
          ++count.uses;
          count.balance += from < to ? 1 : -1;
        }
      }
    }
  }
  for (const auto& [key, count] : pieces) {
    if (count.uses != 2 || count.balance != 0) {
      return std::unexpected(
          GeometryError("extrusion intersecting cuts require a closed, consistently oriented shell"));
    }
  }
  return {};
}

}  // namespace extrusion
}  // namespace model::detail
