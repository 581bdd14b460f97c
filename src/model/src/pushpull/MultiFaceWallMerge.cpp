// Multi-face push/pull, stage three: planar walls that touch along an edge, lie in one plane,
// face the same way and carry equal attributes become one planned face.
#include <algorithm>
#include <numeric>
#include <utility>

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
    for (std::size_t i = 0; i < loop.size(); ++i) edges.emplace(loop[i], loop[NextCorner(i, loop.size())]);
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
  // Walls are named by their position in `planarWalls`, which ascends.
  const std::size_t count = planarWalls.size();
  struct WallEdge {
    DirectedEdge edge;
    std::size_t wall = 0;
  };
  std::vector<WallEdge> edgeIndex;
  std::size_t sides = 0;
  for (std::uint64_t w : planarWalls) sides += plannedFaces[w].loops.front().size();
  edgeIndex.reserve(sides);
  for (std::size_t k = 0; k < count; ++k) {
    const auto& loop = plannedFaces[planarWalls[k]].loops.front();
    for (std::size_t i = 0; i < loop.size(); ++i) edgeIndex.push_back({{loop[i], loop[NextCorner(i, loop.size())]}, k});
  }
  // By edge, then wall (the order they were listed in, sorted in place); an edge met more
  // than once keeps the last wall that ran along it.
  std::ranges::sort(edgeIndex, [](const WallEdge& x, const WallEdge& y) {
    const VertexKey& xa = x.edge.first;
    const VertexKey& ya = y.edge.first;
    if (xa.vertex != ya.vertex) return xa.vertex < ya.vertex;
    if (xa.surface != ya.surface) return xa.surface < ya.surface;
    const VertexKey& xb = x.edge.second;
    const VertexKey& yb = y.edge.second;
    if (xb.vertex != yb.vertex) return xb.vertex < yb.vertex;
    if (xb.surface != yb.surface) return xb.surface < yb.surface;
    return x.wall < y.wall;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < edgeIndex.size(); ++i) {
    if (i + 1 < edgeIndex.size() && edgeIndex[i + 1].edge == edgeIndex[i].edge) continue;
    edgeIndex[kept++] = edgeIndex[i];
  }
  edgeIndex.resize(kept);
  // Each edge's reverse is found through an index by its first vertex.
  struct EdgeOf {
    const DirectedEdge& operator()(const WallEdge& e) const { return e.edge; }
  };
  SortedKeyIndex<DirectedEdge, WallEdge, EdgeOf> reverseIndex;
  reverseIndex.Build(edgeIndex);
  // Of each wall's plane the merge reads only the origin and the normal.
  const std::vector<WallPlane>& planes = planarWallPlanes;

  // A union-find over the walls; the root of the second goes under the root of the first.
  std::vector<std::size_t> parent(count);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  const auto find = [&](std::size_t x) {
    std::size_t root = x;
    while (parent[root] != root) root = parent[root];
    while (x != root) x = std::exchange(parent[x], root);
    return root;
  };
  for (const WallEdge& e : edgeIndex) {
    const std::optional<std::size_t> reverse = reverseIndex.Find(DirectedEdge{e.edge.second, e.edge.first});
    if (!reverse || edgeIndex[*reverse].wall == e.wall) continue;
    const std::size_t wall = e.wall;
    const std::size_t other = edgeIndex[*reverse].wall;
    const WallPlane& p1 = planes[wall];
    const WallPlane& p2 = planes[other];
    if (plannedFaces[planarWalls[wall]].attributes == plannedFaces[planarWalls[other]].attributes &&
        cgmath::Dot(p1.normal, p2.normal) >= cgmath::kParallelCosine &&
        Plane{p1.origin, p1.normal, {}, {}}.Contains(p2.origin)) {
      const std::size_t rootB = find(other);
      const std::size_t rootA = find(wall);
      parent[rootB] = rootA;
    }
  }
  // The groups of two walls or more, by root, each in wall order.
  std::vector<std::size_t> rootOf(count);
  std::vector<std::size_t> groupSize(count, 0);
  for (std::size_t k = 0; k < count; ++k) ++groupSize[rootOf[k] = find(k)];
  std::vector<std::pair<std::size_t, std::size_t>> grouped;  // root, wall
  for (std::size_t k = 0; k < count; ++k) {
    if (groupSize[rootOf[k]] >= 2) grouped.emplace_back(rootOf[k], k);
  }
  std::ranges::stable_sort(grouped, {}, &std::pair<std::size_t, std::size_t>::first);
  std::map<std::uint64_t, std::vector<std::uint64_t>> groups;
  for (const auto& [root, k] : grouped) groups[planarWalls[root]].push_back(planarWalls[k]);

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
  planarWallPlanes.clear();
}

}  // namespace model::detail
