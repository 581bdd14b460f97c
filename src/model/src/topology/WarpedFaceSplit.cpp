// The general warped-face planner: triangles of the pre-move face grouped into planar regions.
#include "model/src/topology/WarpedFaceSplit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <set>

#include <mapbox/earcut.hpp>

#include "model/src/state/ModelState.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {
namespace {

// Plans the split of a bent face by working with two shapes of it. PlanTriangleRegions projects
// the outline from before the move to two dimensions and triangulates it there, then groups the
// triangles by the planes they have at the moved positions, which are the stored ones.
// Neighbouring triangles find one another through the sides they share, and `regionOf` holds each
// triangle's region, or kUnassigned. TraceRegion turns each region back into vertex loops. The
// triangles must wind one way for this, since the tracing cancels opposite sides and tells the
// outer loop from holes by direction.
constexpr std::uint64_t kUnassigned = std::numeric_limits<std::uint64_t>::max();

using Triangle = std::array<EntityId, 3>;
using SideKey = std::pair<EntityId, EntityId>;

SideKey KeyOf(EntityId a, EntityId b) { return a < b ? SideKey{a, b} : SideKey{b, a}; }

cgmath::Point3<double> Stored(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<VertexData>().position;
}

/// The region's outline as loops, the outer loop first; nothing when it cannot be traced.
std::optional<std::vector<std::vector<EntityId>>> TraceRegion(
    const ModelState& state, const std::vector<Triangle>& triangles,
    const std::vector<std::uint64_t>& regionOf, std::uint64_t region, const Plane& plane) {
  // Sides are kept with their direction. One between two triangles of the region occurs both ways
  // and drops out below; the remaining ones run round the outline. Triangles A, B, C and A, C, D
  // lose C to A and A to C, which leaves A, B, C, D.
  std::set<std::pair<EntityId, EntityId>> sides;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    if (regionOf[t] != region) continue;
    const Triangle& tri = triangles[t];
    sides.insert({tri[0], tri[1]});
    sides.insert({tri[1], tri[2]});
    sides.insert({tri[2], tri[0]});
  }
  std::map<EntityId, EntityId> boundary;
  for (const auto& [a, b] : sides) {
    if (sides.contains({b, a})) continue;
    // Two outgoing sides at one vertex mean the outline touches itself there, and the walk could
    // not tell which to follow.
    if (!boundary.emplace(a, b).second) return std::nullopt;
  }
  std::vector<std::vector<EntityId>> loops;
  while (!boundary.empty()) {
    const EntityId start = boundary.begin()->first;
    std::vector<EntityId> loop;
    EntityId current = start;
    do {
      loop.push_back(current);
      const auto it = boundary.find(current);
      if (it == boundary.end()) return std::nullopt;
      current = it->second;
      boundary.erase(it);
    } while (current != start);
    loops.push_back(std::move(loop));
  }
  std::optional<std::size_t> outer;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    std::vector<cgmath::Point3<double>> points;
    for (EntityId v : loops[i]) points.push_back(Stored(state, v));
    const std::optional<cgmath::Vector3<double>> normal = NewellNormal(points);
    if (!normal) return std::nullopt;
    // The triangles wind with the plane's normal, so the outer loop does too, and a hole runs the
    // other way.
    if (cgmath::Dot(*normal, plane.normal) > 0.0) {
      if (outer) return std::nullopt;
      outer = i;
    }
  }
  if (!outer) return std::nullopt;
  if (*outer != 0) std::swap(loops[0], loops[*outer]);
  return loops;
}

}  // namespace

std::optional<FaceSplitPlan> PlanTriangleRegions(const ModelState& state, EntityId /*face*/,
                                                 const FaceLoopUseList& uses,
                                                 const OldPositions& oldPositions) {
  if (uses.empty()) return std::nullopt;
  const auto preMove = [&](EntityId vertex) {
    const auto it = oldPositions.find(vertex);
    return it != oldPositions.end() ? it->second : Stored(state, vertex);
  };

  std::vector<cgmath::Point3<double>> outerBefore;
  for (const auto& [edge, vertex] : uses.front()) outerBefore.push_back(preMove(vertex));
  const std::optional<cgmath::Vector3<double>> normal = NewellNormal(outerBefore);
  if (!normal) return std::nullopt;
  // The helper axis must not be parallel to the normal, or the cross product would vanish and
  // leave nothing to normalize. Normal (1, 0, 0) takes the y axis and gives u = (0, 0, 1).
  const cgmath::Vector3<double> helper =
      std::abs(normal->x) < 0.9 ? cgmath::Vector3<double>{1, 0, 0} : cgmath::Vector3<double>{0, 1, 0};
  const cgmath::Vector3<double> u = *cgmath::Normalized(cgmath::Cross(*normal, helper));
  const cgmath::Vector3<double> w = cgmath::Cross(*normal, u);
  const cgmath::Point3<double> origin = outerBefore.front();

  std::vector<std::vector<std::array<double, 2>>> rings;
  // Filled in the order earcut numbers the points, ring after ring, so its indices lead back to
  // vertex ids: with four outer corners and a hole of three, index 5 is the hole's second corner.
  std::vector<EntityId> flatIds;
  std::vector<std::array<double, 2>> flatPoints;
  for (const auto& loop : uses) {
    std::vector<std::array<double, 2>> ring;
    for (const auto& [edge, vertex] : loop) {
      const cgmath::Vector3<double> d = preMove(vertex) - origin;
      const std::array<double, 2> q{cgmath::Dot(d, u), cgmath::Dot(d, w)};
      ring.push_back(q);
      flatPoints.push_back(q);
      flatIds.push_back(vertex);
    }
    rings.push_back(std::move(ring));
  }
  const std::vector<std::uint32_t> indices = mapbox::earcut<std::uint32_t>(rings);
  if (indices.empty() || indices.size() % 3 != 0) return std::nullopt;
  if (std::ranges::any_of(indices, [&](std::uint32_t i) { return i >= flatIds.size(); })) {
    return std::nullopt;
  }

  // Sums twice the signed area over all triangles, so the rounding of one sliver does not decide
  // the direction. A triangle (0, 0), (0, 1), (1, 0) adds -1; a negative total swaps two corners
  // of each triangle, which makes them wind about the old normal.
  double orientation = 0.0;
  for (std::size_t k = 0; k < indices.size(); k += 3) {
    const auto& q0 = flatPoints[indices[k]];
    const auto& q1 = flatPoints[indices[k + 1]];
    const auto& q2 = flatPoints[indices[k + 2]];
    orientation += (q1[0] - q0[0]) * (q2[1] - q0[1]) - (q2[0] - q0[0]) * (q1[1] - q0[1]);
  }
  const bool flip = orientation < 0.0;

  std::vector<Triangle> triangles;
  std::map<SideKey, std::vector<std::size_t>> sideLists;
  for (std::size_t k = 0; k < indices.size(); k += 3) {
    const std::uint32_t c0 = indices[k];
    const std::uint32_t c1 = flip ? indices[k + 2] : indices[k + 1];
    const std::uint32_t c2 = flip ? indices[k + 1] : indices[k + 2];
    const Triangle t{flatIds[c0], flatIds[c1], flatIds[c2]};
    const std::size_t index = triangles.size();
    triangles.push_back(t);
    sideLists[KeyOf(t[0], t[1])].push_back(index);
    sideLists[KeyOf(t[1], t[2])].push_back(index);
    sideLists[KeyOf(t[2], t[0])].push_back(index);
  }

  const auto movedCorners = [&](const Triangle& t) {
    return std::ranges::count_if(t, [&](EntityId v) { return oldPositions.contains(v); });
  };
  std::vector<std::size_t> seedOrder(triangles.size());
  for (std::size_t i = 0; i < seedOrder.size(); ++i) seedOrder[i] = i;
  // Triangles without moved corners come first, so the part still in the old plane founds a region
  // before bent triangles do; the stable sort keeps ties in triangulation order.
  std::ranges::stable_sort(seedOrder, [&](std::size_t a, std::size_t b) {
    return movedCorners(triangles[a]) < movedCorners(triangles[b]);
  });

  std::vector<std::optional<Plane>> planes;
  planes.reserve(triangles.size());
  for (const Triangle& t : triangles) {
    const cgmath::Point3<double> a = Stored(state, t[0]);
    planes.push_back(MakePlane(a, Stored(state, t[1]) - a, Stored(state, t[2]) - a));
  }

  std::vector<std::uint64_t> regionOf(triangles.size(), kUnassigned);
  std::vector<Plane> regions;
  const auto accepts = [&](std::size_t j, std::uint64_t r) {
    for (EntityId v : triangles[j]) {
      if (!regions[r].Contains(Stored(state, v))) return false;
    }
    // Corners in the plane are not enough: a triangle that the move folded over onto the plane has
    // the opposite normal and is turned away. One without a plane of its own is judged by its
    // corners alone.
    return !planes[j] || cgmath::Dot(planes[j]->normal, regions[r].normal) > 0.0;
  };
  const auto sidesOf = [](const Triangle& t) {
    return std::array<SideKey, 3>{KeyOf(t[0], t[1]), KeyOf(t[1], t[2]), KeyOf(t[2], t[0])};
  };

  for (std::size_t seed : seedOrder) {
    if (regionOf[seed] != kUnassigned || !planes[seed]) continue;
    const std::uint64_t r = regions.size();
    regions.push_back(*planes[seed]);
    regionOf[seed] = r;
    std::deque<std::size_t> queue{seed};
    // Each candidate is measured against the seed's plane, not its neighbour's, so small tilts
    // cannot add up across a region.
    while (!queue.empty()) {
      const std::size_t s = queue.front();
      queue.pop_front();
      for (const SideKey& side : sidesOf(triangles[s])) {
        for (std::size_t j : sideLists[side]) {
          if (regionOf[j] != kUnassigned || !accepts(j, r)) continue;
          regionOf[j] = r;
          queue.push_back(j);
        }
      }
    }
  }

  for (bool assigned = true; assigned;) {
    assigned = false;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      if (regionOf[i] != kUnassigned) continue;
      bool placed = false;
      for (const SideKey& side : sidesOf(triangles[i])) {
        for (std::size_t j : sideLists[side]) {
          if (regionOf[j] == kUnassigned || !accepts(i, regionOf[j])) continue;
          regionOf[i] = regionOf[j];
          placed = true;
          break;
        }
        if (placed) break;
      }
      assigned = assigned || placed;
    }
  }
  // Leaving a triangle out would open a gap in the replaced face, so the whole plan is given up.
  if (std::ranges::any_of(regionOf, [](std::uint64_t r) { return r == kUnassigned; })) {
    return std::nullopt;
  }

  FaceSplitPlan plan;
  for (std::uint64_t r = 0; r < regions.size(); ++r) {
    std::optional<std::vector<std::vector<EntityId>>> loops =
        TraceRegion(state, triangles, regionOf, r, regions[r]);
    if (!loops) return std::nullopt;
    plan.faces.push_back(std::move(*loops));
  }
  return plan;
}

}  // namespace model::detail
