// Multi-face push/pull, stage six: spikes and existing junction vertices the plan no longer
// needs leave the planned loops, sweep after sweep until none is left.
#include <algorithm>

#include "cgmath/Tolerance.h"
#include "model/src/pushpull/MultiFacePlanner.h"
#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {

using Vector = cgmath::Vector3<double>;

// The two directions from a corner are one ray (relative to their lengths).
bool SameRay(const Vector& d1, const Vector& d2) {
  // The cross product's length over both lengths is the sine of the angle, so the tolerance bounds
  // the angle whatever the lengths. A zero-length direction fails the dot test, so a corner on top
  // of its neighbour is no spike here.
  return cgmath::Dot(d1, d2) > 0.0 &&
         cgmath::Length(cgmath::Cross(d1, d2)) <=
             cgmath::Length(d2) * (cgmath::Length(d1) * cgmath::kDistanceTolerance);
}

}  // namespace

// Each sweep first cuts spikes, then drops junction vertices. Either can expose more work for the
// other, so a change starts another sweep; each change takes a corner out of a loop, which bounds
// the sweeps.
void ExtrudeFacesPlanner::SimplifyLoops() {
  // The binary search below needs these ids ascending.
  const std::vector<EntityId> erased = ErasedFaces();
  bool changed = true;
  while (changed) {
    changed = false;

    // Each loop's corners are placed once, and again after a corner leaves it; a loop of
    // three is left as it is, unplaced.
    std::vector<cgmath::Point3<double>>& corners = cornerScratch_;
    for (PlannedFace& face : plannedFaces) {
      for (auto& loop : face.loops) {
        const auto place = [&] {
          corners.clear();
          if (loop.size() <= 3) return;
          for (const VertexKey& key : loop) corners.push_back(WorldPosition(key));
        };
        place();
        // The size is tested before `corners` is read, since `place` leaves it empty for a loop of
        // three.
        for (std::size_t i = 0; loop.size() > 3 && i < loop.size();) {
          const std::size_t n = loop.size();
          const VertexKey prev = loop[PreviousCorner(i, n)];
          const VertexKey cur = loop[i];
          const VertexKey next = loop[NextCorner(i, n)];
          const cgmath::Point3<double> c = corners[i];
          const Vector d1 = corners[PreviousCorner(i, n)] - c;
          const Vector d2 = corners[NextCorner(i, n)] - c;
          if (!SameRay(d1, d2)) {
            ++i;
            continue;
          }
          // The new edge lies on the longer side: with the corner at 0, `prev` at 5 and `next` at
          // 2, it spans 2 to 5, part of the side from 0 to 5.
          const VertexKey far = cgmath::Length(d1) >= cgmath::Length(d2) ? prev : next;
          edgeOrigins[OrderedEdge(prev, next)] = OrderedEdge(cur, far);
          loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(i));
          RemoveRepeatedCorners(loop);
          changed = true;
          // The cut gives earlier corners new neighbours and shifts indices, so the scan restarts.
          i = 0;
          place();
        }
      }
    }

    for (EntityId w : junctionVertices) {
      const VertexKey key{w, -1};
      std::set<VertexKey> neighbours;
      bool occurs = false;
      for (const PlannedFace& face : plannedFaces) {
        for (const auto& loop : face.loops) {
          const std::size_t n = loop.size();
          for (std::size_t j = 0; j < n; ++j) {
            if (loop[j] != key) continue;
            occurs = true;
            neighbours.insert(loop[PreviousCorner(j, n)]);
            neighbours.insert(loop[NextCorner(j, n)]);
          }
        }
      }
      // A third neighbour means the vertex still joins differing edges and must stay.
      if (!occurs || neighbours.size() > 2) continue;
      if (neighbours.size() == 2) {
        const VertexKey k1 = *neighbours.begin();
        const VertexKey k2 = *neighbours.rbegin();
        bool allErased = true;
        const std::span<const EntityId> at = state->EdgesAtVertex(context, w);
        for (EntityId edge : std::vector<EntityId>(at.begin(), at.end())) {
          const std::vector<EntityId> uses = FacesOfEdge(edge);
          const auto isErased = [&](EntityId f) { return std::ranges::binary_search(erased, f); };
          // An edge without faces also keeps the vertex; `all_of` alone would pass an empty list.
          if (uses.empty() || !std::ranges::all_of(uses, isErased)) {
            allErased = false;
            break;
          }
        }
        if (!allErased) continue;
        const cgmath::Point3<double> p = WorldPosition(key);
        const Vector d1 = WorldPosition(k1) - p;
        const Vector d2 = WorldPosition(k2) - p;
        // Without a dot test, neighbours on opposite sides pass too, the vertex then lying midway
        // on a straight edge.
        if (cgmath::Length(cgmath::Cross(d1, d2)) >
            cgmath::Length(d1) * cgmath::kDistanceTolerance * cgmath::Length(d2)) {
          continue;
        }
        edgeOrigins[OrderedEdge(k1, k2)] = OrderedEdge(key, k1);
      }
      for (PlannedFace& face : plannedFaces) {
        for (auto& loop : face.loops) {
          // The vertex leaves every loop at once, so faces sharing the merged edge keep matching
          // corners.
          std::erase(loop, key);
          RemoveRepeatedCorners(loop);
        }
      }
      changed = true;
    }
  }
}

}  // namespace model::detail
