// Multi-face push/pull, stage five: new vertices that coincide with a vertex of a face that
// stays are replaced by that vertex, and the edges they change remember where they came from.
#include "cgmath/Tolerance.h"
#include "model/src/pushpull/MultiFacePlanner.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

cgmath::BBox3<double> PaddedBox(const cgmath::Point3<double>& p, double pad) {
  const cgmath::Vector3<double> d{pad, pad, pad};
  return cgmath::BBox3<double>{p - d, p + d};
}

// The targets of all new keys are found before any loop is rewritten, so a key gets the same
// replacement wherever it is used.
void ExtrudeFacesPlanner::WeldVertices() {
  std::map<VertexKey, VertexKey> weld;
  // Every new key has a moved position; a key is searched once, flagged by its place there.
  std::vector<std::uint8_t> searched(movedVertices.size(), 0);
  weldNear_.assign(movedVertices.size(), {0, kNotSearched});
  weldNearFaces_.clear();
  const FaceCache& cache = GetFaceCache(*state, context);
  for (const PlannedFace& face : plannedFaces) {
    for (const auto& loop : face.loops) {
      for (const VertexKey& key : loop) {
        if (!key.IsNew()) continue;
        const std::size_t k = movedVertices.IndexOf(key);
        if (searched[k] != 0) continue;
        searched[k] = 1;
        const cgmath::Point3<double> p = movedVertices.Positions()[k];
        QueryFaces(cache, PaddedBox(p, kMultiFaceBoxPad), toLocal, nearFaces_, faceQuery_);
        // A start or count that reached kNotSearched could be mistaken for that mark. The key then
        // stays marked as not searched in weldNear_, while nearFaces_ still serves the weld test
        // below.
        if (weldNearFaces_.size() + nearFaces_.size() < kNotSearched) {
          weldNear_[k] = {static_cast<std::uint32_t>(weldNearFaces_.size()),
                          static_cast<std::uint32_t>(nearFaces_.size())};
          weldNearFaces_.insert(weldNearFaces_.end(), nearFaces_.begin(), nearFaces_.end());
        }
        for (EntityId candidate : nearFaces_) {
          if (weld.contains(key)) break;
          // Selected faces are the ones being moved, so they offer no weld targets; a vertex they
          // share with an unselected face is still found through that one.
          if (faces.contains(candidate)) continue;
          for (EntityId loopId : Read<FaceData>(candidate).loops) {
            for (EntityId useId : Read<LoopData>(loopId).edge_uses) {
              const EdgeData& edge = Read<EdgeData>(Read<EdgeUseData>(useId).edge);
              for (EntityId v : {edge.start, edge.end}) {
                if (weld.contains(key)) break;
                // Stored positions are local while p is in world space, so q is transformed before
                // the tolerance applies.
                const cgmath::Point3<double> q = toWorld.ApplyPoint(Read<VertexData>(v).position);
                if (cgmath::Distance(q, p) <= cgmath::kDistanceTolerance) weld.emplace(key, VertexKey{v, -1});
              }
            }
          }
        }
      }
    }
  }
  if (weld.empty()) return;

  const auto target = [&](const VertexKey& key) {
    const auto it = weld.find(key);
    return it == weld.end() ? key : it->second;
  };
  for (PlannedFace& face : plannedFaces) {
    for (auto& loop : face.loops) {
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const VertexKey& u = loop[i];
        const VertexKey& v = loop[NextCorner(i, loop.size())];
        const VertexKey a = target(u);
        const VertexKey b = target(v);
        // Skipped are edges that do not change, shrink to a point or end up between two existing
        // vertices. If only u is welded, to x, the edge (x, v) is recorded as coming from (u, v);
        // try_emplace keeps the first origin found.
        if ((a == u && b == v) || a == b || (!a.IsNew() && !b.IsNew())) continue;
        edgeOrigins.try_emplace(OrderedEdge(a, b), OrderedEdge(u, v));
      }
      std::vector<VertexKey> rebuilt;
      for (const VertexKey& key : loop) {
        const VertexKey t = target(key);
        // Neighbouring corners welded to the same vertex collapse: a, b, c, d with b and c both on
        // x becomes a, x, d.
        if (rebuilt.empty() || rebuilt.back() != t) rebuilt.push_back(t);
      }
      while (rebuilt.size() > 1 && rebuilt.back() == rebuilt.front()) rebuilt.pop_back();
      loop = std::move(rebuilt);
    }
  }
  std::set<EdgeKey> diagonals;
  // Diagonals must carry the new keys to match the rewritten loops; two that become equal merge in
  // the set.
  for (const EdgeKey& e : diagonalEdges) diagonals.insert(OrderedEdge(target(e.first), target(e.second)));
  diagonalEdges = std::move(diagonals);
  for (const auto& [key, existing] : weld) junctionVertices.insert(existing.vertex);
}

}  // namespace model::detail
