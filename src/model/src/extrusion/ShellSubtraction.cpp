// Ray-parity classification against closed shells and the subtraction of a shell from a
// planar surface by region selection.
#include "model/src/extrusion/ShellSubtraction.h"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/extrusion/ShellCuts.h"
#include "model/src/polygons/ExtrusionValidation.h"

namespace model::detail::extrusion {

namespace {

constexpr double kTolerance = cgmath::kDistanceTolerance;

// Off every axis and every diagonal, so that rays rarely graze the edges of axis-aligned
// shells; normalised before use.
constexpr std::array<cgmath::Vector3<double>, 6> kRayDirections{{
    {1.0, 0.371, 0.529},
    {0.217, 1.0, 0.613},
    {0.419, 0.283, 1.0},
    {-1.0, 0.723, 0.193},
    {0.631, -1.0, 0.457},
    {0.829, 0.137, -1.0},
}};

bool InsideFace(const PolygonSet& face, const Plane& plane, const cgmath::Point3<double>& point) {
  return PointInPolygonSet(face, plane, plane.Project(point));
}

// The number of faces the ray crosses, or nothing when it runs in a face's plane or meets an
// edge.
std::optional<std::uint32_t> RayCrossings(std::span<const PolygonSet> shell,
                                          std::span<const Plane> planes,
                                          const cgmath::Point3<double>& origin,
                                          const cgmath::Vector3<double>& direction) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < shell.size(); ++i) {
    const Plane& plane = planes[i];
    const double denominator = cgmath::Dot(plane.normal, direction);
    const double numerator = cgmath::Dot(plane.origin - origin, plane.normal);
    if (std::abs(denominator) <= kTolerance) {
      if (std::abs(numerator) <= kTolerance) return std::nullopt;
      continue;
    }
    const double t = numerator / denominator;
    if (t <= kTolerance) continue;
    const cgmath::Point3<double> hit = origin + direction * t;
    if (PointOnPolygonBoundary(shell[i], hit)) return std::nullopt;
    if (InsideFace(shell[i], plane, hit)) ++count;
  }
  return count;
}

}  // namespace

cgmath::Point3<double> LiftToPlane(const Plane& plane, const cgmath::Point2<double>& p) {
  return plane.origin + plane.xAxis * p.x + plane.yAxis * p.y;
}

std::expected<std::vector<Plane>, ModelError> PlanesOf(std::span<const PolygonSet> polygonSets) {
  std::vector<Plane> planes;
  planes.reserve(polygonSets.size());
  for (const PolygonSet& set : polygonSets) {
    std::expected<Plane, ModelError> plane = RequirePolygonPlane(set);
    if (!plane) return std::unexpected(std::move(plane.error()));
    planes.push_back(*plane);
  }
  return planes;
}

std::vector<PolygonSet> SweptWalls(const PolygonSet& base, const cgmath::Vector3<double>& offset) {
  std::vector<PolygonSet> walls;
  for (const PointLoop& loop : base) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      const cgmath::Point3<double>& p = loop[i];
      const cgmath::Point3<double>& q = loop[(i + 1) % n];
      walls.push_back(PolygonSet{{p, q, q + offset, p + offset}});
    }
  }
  return walls;
}

void AppendCuts(std::vector<PolygonSet>& boundaries, const PolygonSet& polygons, const Plane& plane,
                const PolygonSet& other, const Plane& otherPlane) {
  if (plane.IsCoplanar(otherPlane)) {
    boundaries.push_back(other);
    return;
  }
  for (PointLoop& piece : CrossingSegments(polygons, plane, other, otherPlane)) {
    boundaries.push_back(PolygonSet{std::move(piece)});
  }
}

std::expected<ShellPointClass, ModelError> ClassifyPointInShell(std::span<const PolygonSet> shell,
                                                                std::span<const Plane> planes,
                                                                const cgmath::Point3<double>& point) {
  for (std::size_t i = 0; i < shell.size(); ++i) {
    if (planes[i].Contains(point) &&
        (PointOnPolygonBoundary(shell[i], point) || InsideFace(shell[i], planes[i], point))) {
      return ShellPointClass::OnSurface;
    }
  }
  for (const cgmath::Vector3<double>& direction : kRayDirections) {
    const std::optional<std::uint32_t> crossings =
        RayCrossings(shell, planes, point, direction / cgmath::Length(direction));
    if (crossings) return *crossings % 2 == 1 ? ShellPointClass::Inside : ShellPointClass::Outside;
  }
  return std::unexpected(GeometryError("extrusion cannot classify a degenerate solid intersection"));
}

std::expected<TrimmedSurface, ModelError> SubtractClosedShell(const PolygonSet& surface,
                                                              std::span<const PolygonSet> shell) {
  const std::expected<Plane, ModelError> plane = RequirePolygonPlane(surface);
  if (!plane) return std::unexpected(plane.error());
  const std::expected<std::vector<Plane>, ModelError> shellPlanes = PlanesOf(shell);
  if (!shellPlanes) return std::unexpected(shellPlanes.error());

  std::vector<PolygonSet> boundaries{surface};
  for (std::size_t i = 0; i < shell.size(); ++i) {
    AppendCuts(boundaries, surface, *plane, shell[i], (*shellPlanes)[i]);
  }

  bool changed = false;
  std::optional<ModelError> recorded;
  // The surface is the first boundary set.
  const RegionRule outside = [&](const RegionSample& s) {
    if (!s.Inside(0)) return false;
    const std::expected<ShellPointClass, ModelError> where =
        ClassifyPointInShell(shell, *shellPlanes, LiftToPlane(*plane, s.Point()));
    if (!where) {
      recorded = where.error();
      return false;
    }
    if (*where != ShellPointClass::Outside) {
      changed = true;
      return false;
    }
    return true;
  };
  std::expected<std::vector<PolygonSet>, ModelError> regions =
      MakeValidPolygons(boundaries, *plane, outside);
  if (recorded) return std::unexpected(std::move(*recorded));
  if (!regions) return std::unexpected(std::move(regions.error()));
  if (changed) return TrimmedSurface{std::move(*regions), true};
  return TrimmedSurface{{surface}, false};
}

}  // namespace model::detail::extrusion
