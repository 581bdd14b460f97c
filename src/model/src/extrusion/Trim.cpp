// Trim: on every plane of the old shell, the moved cap and the side strips, keep the regions
// where the new solid lies behind the plane and not in front of it.
//
// Steps: CheckArguments, then the shell's planes and volume, BuildWorkList, GroupWork, and per
// group SelectGroupPieces; the result passes IntersectCuts again.
#include "model/src/extrusion/Trim.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "cgmath/BBox3.h"
#include "cgmath/Tolerance.h"
#include "model/src/extrusion/IndexedPolygon.h"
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

struct TrimWork {
  std::span<const PolygonSet> shell;
  std::vector<PolygonSet> polygons;
  std::vector<Plane> planes;
  std::vector<cgmath::BBox3<double>> boxes;
  BoxTree boxTree;
  /// Per polygon, its indexes when it has many edges.
  std::vector<std::unique_ptr<IndexedPolygon>> large;
  TrimSampleContext sample;
  double orientation = 1.0;
};

// Half the way to the nearest other polygon, as far as sampling may step off a plane: its
// plane where the foot of `x` lies in it, else its nearest edge. Only polygons and edges
// whose boxes come within reach are measured.
double SamplingClearance(const cgmath::Point3<double>& x, double distance, const TrimWork& work,
                         std::vector<std::uint64_t>& near, std::vector<std::uint64_t>& stack) {
  // The boxes are widened beyond rounding, so no edge or foot inside a polygon lies nearer
  // than its box, and one farther than 4h leaves h as it is.
  double h = std::min(0.125 * std::abs(distance), kMaxClearance);
  const cgmath::BBox3<double> reach = cgmath::BBox3<double>::FromPoint(x).Widened(4.0 * h);
  work.boxTree.Overlapping(reach, near, stack);
  for (const std::uint64_t position : near) {
    const auto m = static_cast<std::size_t>(position);
    const Plane& plane = work.planes[m];
    const IndexedPolygon* large = work.large[m].get();
    const double fromPlane = std::abs(cgmath::Dot(x - plane.origin, plane.normal));
    if (fromPlane > kTolerance && 0.25 * fromPlane < h &&
        (large != nullptr ? large->Contains(plane.Project(x)) : PointInPolygonSet(work.polygons[m], plane, plane.Project(x)))) {
      h = 0.25 * fromPlane;
    }
    const auto edge = [&](const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
      const double fromEdge = DistanceToSegment(x, a, b);
      if (fromEdge > kTolerance) h = std::min(h, 0.25 * fromEdge);
    };
    if (large != nullptr) {
      // Edges beyond the first h's reach leave h as it is.
      large->ForEachEdgeNear(reach, edge);
      continue;
    }
    for (const PointLoop& loop : work.polygons[m]) {
      const std::size_t n = loop.size();
      for (std::size_t i = 0; i < n; ++i) edge(loop[i], loop[(i + 1) % n]);
    }
  }
  return h;
}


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
      // A crossing lies in both polygons; a coplanar polygon is taken whole wherever it lies.
      if (!work.boxes[j].Overlaps(work.boxes[k]) && !plane.IsCoplanar(work.planes[k])) continue;
      // A polygon's own index holds for its own plane only.
      AppendCuts(boundaries, work.polygons[j], plane, work.polygons[k], work.planes[k],
                 j == group ? work.large[j].get() : nullptr);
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
  std::vector<std::uint64_t> near;
  std::vector<std::uint64_t> stack;
  const RegionRule keep = [&](const RegionSample& s) {
    const bool inMember =
        std::any_of(memberSets.begin(), memberSets.end(), [&](std::size_t m) { return s.Inside(m); });
    if (!inMember) return false;
    const cgmath::Point3<double> x = LiftToPlane(plane, s.Point());
    if (inShell.ContainsAny(s.Point())) return false;
    const double h = SamplingClearance(x, work.sample.distance, work, near, stack);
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
      context.classifier->Classify(point);
  if (!where) return std::unexpected(where.error());
  if (*where == ShellPointClass::OnSurface) {
    return std::unexpected(GeometryError("extrusion intersection has insufficient sampling clearance"));
  }
  const double height = cgmath::Dot(point - context.capPlane.origin, context.capPlane.normal);
  const bool inSlab =
      std::min(context.distance, 0.0) < height && height < std::max(context.distance, 0.0);
  const bool inPrism =
      inSlab && context.cap->Contains(0, context.capPlane.Project(point));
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
  work.boxes = ReachBoxes(work.polygons);
  work.boxTree.Build(work.boxes);
  work.large.resize(work.polygons.size());
  for (std::size_t m = 0; m < work.polygons.size(); ++m) {
    if (EdgeCount(work.polygons[m]) > kIndexedPolygonEdges) {
      work.large[m] = std::make_unique<IndexedPolygon>(work.polygons[m], work.planes[m]);
    }
  }
  const ShellClassifier classifier(shell, *shellPlanes);
  const PolygonSetLocator cap(shell[index], capPlane);
  work.sample = TrimSampleContext{shell, *shellPlanes, &classifier, &cap, capPlane, distance, index,
                                  work.orientation * distance > 0.0};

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
