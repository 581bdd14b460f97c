// Multi-face push/pull, stage three: planar walls that touch along an edge, lie in one plane,
// face the same way and carry equal attributes become one planned face.
#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/pushpull/MultiFacePlanner.h"

namespace model::detail {
namespace {

using DirectedEdge = std::pair<VertexKey, VertexKey>;

// The one closed outline of the group's boundary, or none when the boundary is not one.
std::optional<std::vector<VertexKey>> GroupOutline(const std::vector<PlannedFace>& planned,
                                                  const std::vector<std::uint64_t>& group) {
  std::set<DirectedEdge> edges;
  for (std::uint64_t w : group) {
    const auto& loop = planned[w].loops.front();
    for (std::size_t i = 0; i < loop.size(); ++i) edges.emplace(loop[i], loop[(i + 1) % loop.size()]);
  }
  std::map<VertexKey, VertexKey> successor;
  std::size_t boundaryCount = 0;
  for (const auto& [a, b] : edges) {
    if (edges.contains({b, a})) continue;
    ++boundaryCount;
    if (!successor.emplace(a, b).second) return std::nullopt;
  }
  if (successor.empty()) return std::nullopt;
  std::vector<VertexKey> outline{successor.begin()->first};
  for (;;) {
    const auto next = successor.find(outline.back());
    if (next == successor.end() || next->second == outline.front() || outline.size() > boundaryCount) break;
    outline.push_back(next->second);
  }
  if (outline.size() != boundaryCount) return std::nullopt;
  return outline;
}

}  // namespace

void ExtrudeFacesPlanner::MergeWalls() {
  std::map<DirectedEdge, std::uint64_t> edgeIndex;
  std::map<std::uint64_t, Plane> planes;
  for (std::uint64_t w : planarWalls) {
    const auto& loop = plannedFaces[w].loops.front();
    for (std::size_t i = 0; i < loop.size(); ++i) edgeIndex[{loop[i], loop[(i + 1) % loop.size()]}] = w;
  }
  for (std::uint64_t w : planarWalls) planes.emplace(w, PlaneOfPolygon(WorldLoops(plannedFaces[w].loops)));

  KeyUnion<std::uint64_t> walls;
  for (const auto& [edge, w1] : edgeIndex) {
    const auto reverse = edgeIndex.find({edge.second, edge.first});
    if (reverse == edgeIndex.end() || reverse->second == w1) continue;
    const std::uint64_t w2 = reverse->second;
    const Plane& p1 = planes.at(w1);
    const Plane& p2 = planes.at(w2);
    if (plannedFaces[w1].attributes == plannedFaces[w2].attributes &&
        cgmath::Dot(p1.normal, p2.normal) >= cgmath::kParallelCosine && p1.Contains(p2.origin)) {
      walls.Unite(w1, w2);
    }
  }
  std::map<std::uint64_t, std::vector<std::uint64_t>> groups;
  for (std::uint64_t w : planarWalls) groups[walls.Find(w)].push_back(w);

  std::set<std::uint64_t> mergedAway;
  for (const auto& [root, group] : groups) {
    if (group.size() < 2) continue;
    std::optional<std::vector<VertexKey>> outline = GroupOutline(plannedFaces, group);
    if (!outline) continue;
    plannedFaces[root].loops.front() = std::move(*outline);
    for (std::uint64_t w : group) {
      if (w != root) mergedAway.insert(w);
    }
  }

  if (!mergedAway.empty()) {
    std::vector<PlannedFace> kept;
    std::set<std::uint64_t> bases;
    for (std::uint64_t i = 0; i < plannedFaces.size(); ++i) {
      if (mergedAway.contains(i)) continue;
      if (baseFaces.contains(i)) bases.insert(kept.size());
      kept.push_back(std::move(plannedFaces[i]));
    }
    plannedFaces = std::move(kept);
    baseFaces = std::move(bases);
  }
  planarWalls.clear();
}

}  // namespace model::detail
