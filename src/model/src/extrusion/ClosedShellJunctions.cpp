// Closed shells around a pushed face and the shell collector.
#include "model/src/extrusion/ClosedShellJunctions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cgmath/Tolerance.h"
#include "model/src/extrusion/ExtrusionPreparation.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

// Decides whether the junction edges of a pushed face, those with three or more face uses, belong
// to a closed shell, and supplies the face walks this takes. CheckClosedShellJunctions tries three
// explanations in turn: the junction faces close by themselves, the source closes without its
// coplanar junction faces, or a cell behind the source is bounded by partition walls. The first
// that holds wins, and the planner state's junction fields change only on success. Topology is
// read through EdgesOfFace and FacesAtEdge, and geometry through WorldPolygon, so the cache
// handle, the face cache and the source plane must be set beforehand.
constexpr const char* kOutsideShell = "extrusion does not support nonmanifold face boundaries outside a closed shell";

// Tests position only: a face lying in the plane passes whichever way its normal points and
// whether or not it touches the source. Hole points are tested too, and a face without points
// passes.
bool LiesInPlane(ExtrudePlannerState& state, EntityId face) {
  for (const PointLoop& loop : WorldPolygon(state, face).loops) {
    for (const cgmath::Point3<double>& p : loop) {
      if (!state.plane.Contains(p)) return false;
    }
  }
  return true;
}

// Step 1: the faces outside the source's coplanar region that meet it at junction edges.
struct JunctionFaces {
  std::set<EntityId> region;
  std::set<EntityId> all;
  std::set<EntityId> coplanar;
};

JunctionFaces FindJunctionFaces(ExtrudePlannerState& state) {
  JunctionFaces found;
  found.region = CoplanarRegion(state, {state.face.Id()});
  for (EntityId f : found.region) {
    for (EntityId e : EdgesOfFace(state.cacheHandle, f)) {
      const std::vector<EntityId> faces = FacesAtEdge(state.cacheHandle, e);
      // The size counts uses, not distinct faces, so a face that uses the edge twice counts twice.
      // With source 4 and uses by 4, 7 and 9, faces 7 and 9 become junction faces; an edge used by
      // 4 and 7 alone is an ordinary border.
      if (faces.size() < 3) continue;
      for (EntityId g : faces) {
        if (found.region.contains(g)) continue;
        found.all.insert(g);
        if (LiesInPlane(state, g)) found.coplanar.insert(g);
      }
    }
  }
  return found;
}

// Step 2: coplanar patches next to the junction faces that close on themselves.
std::set<EntityId> ClosedPatches(ExtrudePlannerState& state, const std::set<EntityId>& junctionFaces) {
  std::set<EntityId> closed;
  std::set<EntityId> open;
  const EntityId source = state.face.Id();
  for (EntityId a : junctionFaces) {
    for (EntityId e : EdgesOfFace(state.cacheHandle, a)) {
      for (EntityId g : FacesAtEdge(state.cacheHandle, e)) {
        // A whole patch is filed as open or closed at once, so a face found in either set has been
        // judged and its patch is not walked again.
        if (g == source || junctionFaces.contains(g) || closed.contains(g) || open.contains(g)) continue;
        if (!LiesInPlane(state, g)) continue;
        const std::set<EntityId> patch = CoplanarRegion(state, {g});
        // A patch that reaches the source or a junction face is part of the surface under test, so
        // it may not be left out as a separate closed patch.
        bool isOpen = std::ranges::any_of(patch, [&](EntityId f) {
          return f == source || junctionFaces.contains(f);
        });
        for (auto f = patch.begin(); !isOpen && f != patch.end(); ++f) {
          for (EntityId pe : EdgesOfFace(state.cacheHandle, *f)) {
            const std::vector<EntityId> around = FacesAtEdge(state.cacheHandle, pe);
            // On a two-use edge CoplanarRegion would have crossed into an in-plane neighbour, so a
            // neighbour outside the patch means that the surface bends away there and the patch is
            // open. Edges with three or more uses are not held against it: a patch bounded by
            // junction edges alone counts as closed.
            if ((around.size() == 1 || around.size() == 2) &&
                std::ranges::any_of(around, [&](EntityId h) { return !patch.contains(h); })) {
              isOpen = true;
              break;
            }
          }
        }
        (isOpen ? open : closed).insert(patch.begin(), patch.end());
      }
    }
  }
  return closed;
}

// Step 5: the cell of space behind the face, walked face to face around each edge; empty
// when the walk finds no consistent closed cell.
std::optional<std::map<EntityId, cgmath::Vector3<double>>> WalkCell(ExtrudePlannerState& state) {
  // Each stored vector is the face normal turned to point into the cell. The source starts with
  // its negated normal, which selects the space behind it.
  std::map<EntityId, cgmath::Vector3<double>> orientation{{state.face.Id(), -state.plane.normal}};
  std::vector<EntityId> stack{state.face.Id()};
  InwardMemo memo;
  while (!stack.empty()) {
    const EntityId f = stack.back();
    stack.pop_back();
    const cgmath::Vector3<double> o = orientation.at(f);
    for (EntityId e : EdgesOfFace(state.cacheHandle, f)) {
      const std::optional<cgmath::Vector3<double>> d = InwardDirection(state, memo, f, e);
      if (!d) return std::nullopt;
      // Turning about t by a positive angle swings d towards o, into the cell. The smallest
      // positive turn therefore finds the next wall of this cell, not one belonging to a
      // neighbouring cell.
      const std::optional<cgmath::Vector3<double>> t = cgmath::Normalized(cgmath::Cross(*d, o));
      if (!t) return std::nullopt;
      std::optional<EntityId> chosen;
      cgmath::Vector3<double> chosenDirection;
      double best = 0.0;
      for (EntityId g : FacesAtEdge(state.cacheHandle, e)) {
        if (g == f) continue;
        const std::optional<cgmath::Vector3<double>> dg = InwardDirection(state, memo, g, e);
        if (!dg) continue;
        double a = std::atan2(cgmath::Dot(cgmath::Cross(*d, *dg), *t), cgmath::Dot(*d, *dg));
        // atan2 yields -pi to pi, while the sweep needs a turn above zero. A face at -pi/2 becomes
        // 3pi/2 and loses to one at pi/2; a face folded flat onto f gets about 2pi and comes last.
        if (a <= cgmath::kDistanceTolerance) a += 2.0 * std::numbers::pi;
        if (!chosen || a < best) {
          chosen = g;
          chosenDirection = *dg;
          best = a;
        }
      }
      // No other face with a usable direction meets this edge, so the cell has a gap here.
      if (!chosen) return std::nullopt;
      const PolygonSet& loops = WorldPolygon(state, *chosen).loops;
      const std::optional<cgmath::Vector3<double>> ng = loops.empty() ? std::nullopt : NewellNormal(loops.front());
      if (!ng) return std::nullopt;
      const double s = cgmath::Dot(cgmath::Cross(*t, chosenDirection), *ng);
      // Cross(t, chosenDirection) is the way the sweep would go on past the chosen face. The cell
      // lies on the side just swept, so the normal is turned against it.
      const cgmath::Vector3<double> og = s < 0.0 ? *ng : -*ng;
      if (const auto known = orientation.find(*chosen); known != orientation.end()) {
        // Reaching a face again from its other side would put both of its sides in one cell, so
        // the walk gives up.
        if (cgmath::Dot(og, known->second) < 0.0) return std::nullopt;
      } else {
        orientation.emplace(*chosen, og);
        stack.push_back(*chosen);
      }
    }
  }
  return orientation;
}

// The non-coplanar faces of the cell that meet the face at junction edges, or none when a
// coplanar face belongs to the cell or a face at a junction lies off the cell.
std::optional<std::set<EntityId>> PartitionWalls(ExtrudePlannerState& state,
                                                 const std::map<EntityId, cgmath::Vector3<double>>& cell) {
  std::set<EntityId> walls;
  const EntityId source = state.face.Id();
  for (EntityId e : EdgesOfFace(state.cacheHandle, source)) {
    const std::vector<EntityId> faces = FacesAtEdge(state.cacheHandle, e);
    if (faces.size() < 3) continue;
    for (EntityId g : faces) {
      if (g == source) continue;
      const bool inCell = cell.contains(g);
      const bool inPlane = LiesInPlane(state, g);
      // At a tee the coplanar continuation must lie off the cell and the upright face must bound
      // it. Either mismatch rejects the whole split; an in-plane face off the cell is simply
      // passed over.
      if (inCell && inPlane) return std::nullopt;
      if (!inCell && !inPlane) return std::nullopt;
      if (inCell) walls.insert(g);
    }
  }
  return walls;
}

}  // namespace

std::vector<EntityId> EdgesOfFace(const FaceCacheHandle& cache, EntityId face) {
  const ModelState& state = *cache.state;
  std::vector<EntityId> edges;
  for (EntityId loop : state.RecordAt(face).As<FaceData>().loops) {
    for (EntityId use : state.RecordAt(loop).As<LoopData>().edge_uses) {
      edges.push_back(state.RecordAt(use).As<EdgeUseData>().edge);
    }
  }
  return edges;
}

// Callers compare the size of this list with two or three, so repeats matter. The sorting makes
// ties in WalkCell and the visiting order in CollectClosedShell independent of the order in which
// uses are stored.
std::vector<EntityId> FacesAtEdge(const FaceCacheHandle& cache, EntityId edge) {
  ModelState& state = *cache.state;
  std::vector<EntityId> faces;
  for (EntityId use : state.EdgeUsesOfEdge(cache.context, edge)) {
    faces.push_back(state.RecordAt(use).As<EdgeUseData>().face);
  }
  std::ranges::sort(faces);
  return faces;
}

std::expected<std::vector<EntityId>, ModelError> CollectClosedShell(const FaceCacheHandle& cache,
                                                                    const std::set<EntityId>& seeds,
                                                                    const std::set<EntityId>& excluded,
                                                                    ShellWalk walk) {
  std::set<EntityId> visited = seeds;
  std::vector<EntityId> order(seeds.begin(), seeds.end());
  // The vector is both queue and result. It grows inside the loop, so it is walked by index; an
  // iterator would be invalidated when it reallocates.
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (EntityId e : EdgesOfFace(cache, order[i])) {
      const std::vector<EntityId> faces = FacesAtEdge(cache, e);
      if (walk == ShellWalk::Strict &&
          std::ranges::count_if(faces, [&](EntityId g) { return !excluded.contains(g); }) != 2) {
        return std::unexpected(GeometryError("extrusion requires a closed shell"));
      }
      for (EntityId g : faces) {
        if (excluded.contains(g)) continue;
        if (visited.insert(g).second) order.push_back(g);
      }
    }
  }
  return order;
}

std::set<EntityId> CoplanarRegion(ExtrudePlannerState& state, const std::set<EntityId>& seeds) {
  std::set<EntityId> result = seeds;
  std::vector<EntityId> stack(seeds.begin(), seeds.end());
  while (!stack.empty()) {
    const EntityId f = stack.back();
    stack.pop_back();
    for (EntityId e : EdgesOfFace(state.cacheHandle, f)) {
      const std::vector<EntityId> faces = FacesAtEdge(state.cacheHandle, e);
      // Stopping at edges with three or more uses keeps a region from spreading over a junction,
      // which is what lets FindJunctionFaces tell the source's region from the faces beyond it.
      if (faces.size() != 2) continue;
      // If f uses the edge twice, other is f itself and is dropped as already in the result.
      const EntityId other = faces[0] == f ? faces[1] : faces[0];
      if (result.contains(other) || !LiesInPlane(state, other)) continue;
      result.insert(other);
      stack.push_back(other);
    }
  }
  return result;
}

std::optional<cgmath::Vector3<double>> InwardDirection(ExtrudePlannerState& state, InwardMemo& memo,
                                                       EntityId face, EntityId edge) {
  // Only found directions are stored. An entry depends on the world transform and the model, so a
  // memo must not outlive either.
  if (const auto found = memo.find({face, edge}); found != memo.end()) return found->second;
  const ModelState& model = *state.state;
  const auto& loopIds = model.RecordAt(face).As<FaceData>().loops;
  const PolygonSet& loops = WorldPolygon(state, face).loops;
  // Loop i of the polygon is paired with loop id i of the record, so both must keep the same
  // order.
  for (std::size_t i = 0; i < loops.size() && i < loopIds.size(); ++i) {
    const std::optional<cgmath::Vector3<double>> n = NewellNormal(loops[i]);
    if (!n) continue;
    for (EntityId use : model.RecordAt(loopIds[i]).As<LoopData>().edge_uses) {
      const EdgeUseData& data = model.RecordAt(use).As<EdgeUseData>();
      if (data.edge != edge) continue;
      const EdgeData& record = model.RecordAt(edge).As<EdgeData>();
      const auto position = [&](EntityId vertex) {
        return state.toWorld.ApplyPoint(model.RecordAt(vertex).As<VertexData>().position);
      };
      const cgmath::Vector3<double> along = position(record.end) - position(record.start);
      // Normal cross travel points to the left of the edge: normal (0,0,1) and travel (1,0,0) give
      // (0,1,0), the inside of the loop.
      const std::optional<cgmath::Vector3<double>> r =
          cgmath::Normalized(cgmath::Cross(*n, data.reversed ? -along : along));
      if (!r) return std::nullopt;
      // The normal comes from the loop itself, so for a hole the left side is the inside of the
      // hole, whatever its winding. The sign is flipped to point into the face.
      const cgmath::Vector3<double> inward = i == 0 ? *r : -*r;
      memo.emplace(std::make_pair(face, edge), inward);
      return inward;
    }
  }
  return std::nullopt;
}

std::expected<void, ModelError> CheckClosedShellJunctions(ExtrudePlannerState& state) {
  JunctionFaces junction = FindJunctionFaces(state);
  std::set<EntityId> closed = ClosedPatches(state, junction.all);
  closed.insert(junction.region.begin(), junction.region.end());
  // The check for empty is needed because a walk without seeds visits nothing and would succeed.
  if (!junction.all.empty() &&
      CollectClosedShell(state.cacheHandle, junction.all, closed, ShellWalk::Strict).has_value()) {
    return {};
  }
  if (!junction.coplanar.empty()) {
    const std::set<EntityId> coplanar = CoplanarRegion(state, junction.coplanar);
    // At a tee of source, coplanar neighbour and wall, leaving out the neighbour's region brings
    // the count from three to the two that Strict requires.
    if (CollectClosedShell(state.cacheHandle, {state.face.Id()}, coplanar, ShellWalk::Strict).has_value()) {
      state.teeJunction = false;
      return {};
    }
  }
  if (const auto cell = WalkCell(state)) {
    // An empty wall set means that no junction edge was explained by the cell, so it counts as
    // failure.
    if (std::optional<std::set<EntityId>> walls = PartitionWalls(state, *cell); walls && !walls->empty()) {
      state.teeJunction = false;
      state.partitionFaces = std::move(*walls);
      return {};
    }
  }
  return std::unexpected(GeometryError(kOutsideShell));
}

}  // namespace model::detail
