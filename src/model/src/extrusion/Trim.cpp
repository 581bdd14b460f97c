// Trim: on every plane of the old shell, the moved cap and the side strips, keep the regions
// where the new solid lies behind the plane and not in front of it.
//
// Steps: CheckArguments, then the shell's planes and volume, BuildWorkList, GroupWork, and per
// group SelectGroupPieces; the result passes IntersectCuts again.
#include "model/src/extrusion/Trim.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <optional>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/extrusion/ShellCuts.h"
#include "model/src/extrusion/ShellSubtraction.h"
#include "model/src/geometry/PolygonLocator.h"
#include "model/src/polygons/ExtrusionValidation.h"

namespace model::detail::extrusion {

namespace {

constexpr double kTolerance = cgmath::kDistanceTolerance;
// The cube of 1e-9 as double arithmetic gives it.
constexpr double kMinimumVolume = 1.0000000000000002e-27;
constexpr double kMaxClearance = 1e-7;

double Determinant(const cgmath::Vector3<double>& a, const cgmath::Vector3<double>& b,
                   const cgmath::Vector3<double>& c) {
  return cgmath::Dot(a, cgmath::Cross(b, c));
}

double DistanceToSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a,
                         const cgmath::Point3<double>& b) {
  const cgmath::Vector3<double> d = b - a;
  const double lengthSquared = cgmath::Dot(d, d);
  double t = 0.0;
  if (lengthSquared > 0.0) t = std::clamp(cgmath::Dot(p - a, d) / lengthSquared, 0.0, 1.0);
  return cgmath::Distance(p, a + d * t);
}

std::expected<void, ModelError> CheckArguments(std::span<const PolygonSet> shell,
                                               std::uint64_t index, double distance) {
  if (index >= shell.size()) {
    return std::unexpected(GeometryError("extrusion trim face is outside the shell"));
  }
  if (!std::isfinite(distance)) {
    return std::unexpected(GeometryError("extrusion distance must be finite"));
  }
  if (std::abs(distance) <= kTolerance) {
    return std::unexpected(GeometryError("extrusion trim distance must not be zero"));
  }
  return {};
}

// The shell, the moved cap (at the shell's size) and one side strip per cap edge.
std::vector<PolygonSet> BuildWorkList(std::span<const PolygonSet> shell, std::uint64_t index,
                                      const cgmath::Vector3<double>& offset) {
  std::vector<PolygonSet> work(shell.begin(), shell.end());
  const PolygonSet& cap = shell[index];
  work.push_back(TranslatePolygonSet(cap, offset));
  std::vector<PolygonSet> strips = SweptWalls(cap, offset);
  work.insert(work.end(), std::make_move_iterator(strips.begin()),
              std::make_move_iterator(strips.end()));
  return work;
}

// A side strip joins the group of the first shell face other than the cap whose plane it
// continues; every other work polygon is a group of its own.
std::vector<std::vector<std::size_t>> GroupWork(std::size_t shellSize, std::uint64_t index,
                                                std::span<const Plane> workPlanes) {
  std::vector<std::vector<std::size_t>> groups(workPlanes.size());
  for (std::size_t j = 0; j < workPlanes.size(); ++j) {
    std::size_t group = j;
    if (j > shellSize) {
      for (std::size_t k = 0; k < shellSize; ++k) {
        if (k != index && workPlanes[k].IsCoplanar(workPlanes[j])) {
          group = k;
          break;
        }
      }
    }
    groups[group].push_back(j);
  }
  return groups;
}

// Half the way to the nearest other plane or edge, as far as sampling may step off a plane.
double SamplingClearance(const cgmath::Point3<double>& x, double distance,
                         std::span<const PolygonSet> work, std::span<const Plane> workPlanes) {
  double h = std::min(0.125 * std::abs(distance), kMaxClearance);
  for (std::size_t m = 0; m < work.size(); ++m) {
    const double fromPlane = std::abs(cgmath::Dot(x - workPlanes[m].origin, workPlanes[m].normal));
    if (fromPlane > kTolerance) h = std::min(h, 0.25 * fromPlane);
    for (const PointLoop& loop : work[m]) {
      const std::size_t n = loop.size();
      for (std::size_t i = 0; i < n; ++i) {
        const double fromEdge = DistanceToSegment(x, loop[i], loop[(i + 1) % n]);
        if (fromEdge > kTolerance) h = std::min(h, 0.25 * fromEdge);
      }
    }
  }
  return h;
}

struct TrimWork {
  std::span<const PolygonSet> shell;
  std::vector<PolygonSet> polygons;
  std::vector<Plane> planes;
  TrimSampleContext sample;
  double orientation = 1.0;
};

// The kept regions of one group on its plane.
std::expected<std::vector<PolygonSet>, ModelError> SelectGroupPieces(
    const TrimWork& work, std::size_t group, std::span<const std::size_t> members) {
  const Plane& plane = work.planes[group];
  std::vector<PolygonSet> boundaries;
  // The position of each member among the boundaries.
  std::vector<std::size_t> memberSets;
  for (std::size_t j : members) {
    memberSets.push_back(boundaries.size());
    boundaries.push_back(work.polygons[j]);
    for (std::size_t k = 0; k < work.polygons.size(); ++k) {
      AppendCuts(boundaries, work.polygons[j], plane, work.polygons[k], work.planes[k]);
    }
  }

  // A cap or side strip gives way to the shell faces in its plane.
  const std::size_t shellSize = work.shell.size();
  std::vector<PolygonSet> coplanarShell;
  if (group >= shellSize) {
    for (std::size_t k = 0; k < shellSize; ++k) {
      if (work.planes[k].IsCoplanar(plane)) coplanarShell.push_back(work.shell[k]);
    }
  }
  const PolygonSetLocator inShell(coplanarShell, plane);

  std::optional<ModelError> recorded;
  const RegionRule keep = [&](const RegionSample& s) {
    const bool inMember =
        std::any_of(memberSets.begin(), memberSets.end(), [&](std::size_t m) { return s.Inside(m); });
    if (!inMember) return false;
    const cgmath::Point3<double> x = LiftToPlane(plane, s.Point());
    if (inShell.ContainsAny(s.Point())) return false;
    const double h = SamplingClearance(x, work.sample.distance, work.polygons, work.planes);
    const cgmath::Vector3<double> step = plane.normal * (work.orientation * h);
    const std::expected<bool, ModelError> behind = ClassifyTrimmedPoint(work.sample, x - step);
    if (!behind) {
      recorded = behind.error();
      return false;
    }
    const std::expected<bool, ModelError> ahead = ClassifyTrimmedPoint(work.sample, x + step);
    if (!ahead) {
      recorded = ahead.error();
      return false;
    }
    return *behind && !*ahead;
  };
  std::expected<std::vector<PolygonSet>, ModelError> regions =
      MakeValidPolygons(boundaries, plane, keep);
  if (recorded) return std::unexpected(std::move(*recorded));
  return regions;
}

}  // namespace

double SignedShellVolume(std::span<const PolygonSet> shell, const cgmath::Point3<double>& reference) {
  double volume = 0.0;
  for (const PolygonSet& face : shell) {
    for (const PointLoop& loop : face) {
      if (loop.size() < 3) continue;
      const cgmath::Vector3<double> p0 = loop[0] - reference;
      for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
        volume += Determinant(p0, loop[i] - reference, loop[i + 1] - reference) / 6.0;
      }
    }
  }
  return volume;
}

std::expected<bool, ModelError> ClassifyTrimmedPoint(const TrimSampleContext& context,
                                                     const cgmath::Point3<double>& point) {
  const std::expected<ShellPointClass, ModelError> where =
      ClassifyPointInShell(context.shell, context.shellPlanes, point);
  if (!where) return std::unexpected(where.error());
  if (*where == ShellPointClass::OnSurface) {
    return std::unexpected(GeometryError("extrusion intersection has insufficient sampling clearance"));
  }
  const double height = cgmath::Dot(point - context.capPlane.origin, context.capPlane.normal);
  const bool inSlab =
      std::min(context.distance, 0.0) < height && height < std::max(context.distance, 0.0);
  const bool inPrism =
      inSlab && PointInPolygonSet(context.shell[context.index], context.capPlane,
                                  context.capPlane.Project(point));
  const bool inOld = *where == ShellPointClass::Inside;
  return context.outward ? (inPrism || inOld) : (!inPrism && inOld);
}

std::expected<TrimmedShell, ModelError> Trim(std::span<const PolygonSet> shell, std::uint64_t index,
                                             double distance) {
  if (std::expected<void, ModelError> valid = CheckArguments(shell, index, distance); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  if (std::expected<void, ModelError> closed = IntersectCuts(shell); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  std::expected<std::vector<Plane>, ModelError> shellPlanes = PlanesOf(shell);
  if (!shellPlanes) return std::unexpected(std::move(shellPlanes.error()));
  const double volume = SignedShellVolume(shell, shell[index].front().front());
  if (std::abs(volume) <= kMinimumVolume) {
    return std::unexpected(GeometryError("extrusion requires a shell with nonzero volume"));
  }

  TrimWork work;
  work.shell = shell;
  work.orientation = volume > 0.0 ? 1.0 : -1.0;
  const Plane capPlane = (*shellPlanes)[index];
  work.polygons = BuildWorkList(shell, index, capPlane.normal * distance);
  std::expected<std::vector<Plane>, ModelError> workPlanes = PlanesOf(work.polygons);
  if (!workPlanes) return std::unexpected(std::move(workPlanes.error()));
  work.planes = std::move(*workPlanes);
  work.sample = TrimSampleContext{shell,    *shellPlanes, capPlane,
                                  distance, index,        work.orientation * distance > 0.0};

  const std::size_t shellSize = shell.size();
  TrimmedShell result;
  result.faces.resize(shellSize);
  std::vector<PolygonSet> allPieces;
  const std::vector<std::vector<std::size_t>> groups = GroupWork(shellSize, index, work.planes);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    std::expected<std::vector<PolygonSet>, ModelError> pieces =
        SelectGroupPieces(work, g, groups[g]);
    if (!pieces) return std::unexpected(std::move(pieces.error()));
    allPieces.insert(allPieces.end(), pieces->begin(), pieces->end());
    if (g < shellSize) {
      result.faces[g] = std::move(*pieces);
    } else if (g == shellSize) {
      result.cap = std::move(*pieces);
    } else {
      result.sides.insert(result.sides.end(), std::make_move_iterator(pieces->begin()),
                          std::make_move_iterator(pieces->end()));
    }
  }
  if (std::expected<void, ModelError> closed = IntersectCuts(allPieces); !closed) {
    return std::unexpected(std::move(closed.error()));
  }
  return result;
}

}  // namespace model::detail::extrusion
