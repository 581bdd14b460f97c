// Planar region discovery: bridges removed, half-edges traced into face cycles, cycles nested.
#include "model/src/geometry/PlanarRegions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "model/src/geometry/BoxTree.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

namespace {

constexpr double kDistance = 1e-9;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

struct HalfEdge {
  std::uint32_t edge;  // index into the input edges
  std::uint32_t from;  // dense vertex indexes
  std::uint32_t to;
  bool reversed;
  double angle;
};

// A non-finite position gives a NaN angle; it sorts after every real angle so that the sort's
// comparison stays a strict weak order.
double SortableAngle(double angle) { return std::isnan(angle) ? 4.0 : angle; }

std::int64_t TieKey(const HalfEdge& h) {
  const auto edge = static_cast<std::int64_t>(h.edge);
  return h.from < h.to ? edge : -edge - 1;
}

struct TracedLoop {
  EdgeLoop loop;
  std::vector<cgmath::Point2<double>> points;
  double area = 0.0;
  std::uint32_t root = 0;  // component of the start vertex of the loop's first edge
};

// Union-find over dense vertex indexes with iterative path compression.
class Components {
 public:
  explicit Components(std::size_t n) : parent_(n) {
    for (std::size_t i = 0; i < n; ++i) parent_[i] = static_cast<std::uint32_t>(i);
  }
  std::uint32_t Find(std::uint32_t v) {
    std::uint32_t root = v;
    while (parent_[root] != root) root = parent_[root];
    while (parent_[v] != root) {
      const std::uint32_t next = parent_[v];
      parent_[v] = root;
      v = next;
    }
    return root;
  }
  void Link(std::uint32_t from, std::uint32_t to) { parent_[Find(from)] = Find(to); }

 private:
  std::vector<std::uint32_t> parent_;
};

// 2D boxes of region outlines for the nesting and hole searches. The boxes are padded a
// little beyond rounding, so that the exact containment test that follows decides alone.
class RegionIndex {
 public:
  explicit RegionIndex(const std::vector<PlanarRegion>& regions) {
    std::vector<cgmath::BBox3<double>> boxes;
    boxes.reserve(regions.size());
    for (const PlanarRegion& region : regions) {
      cgmath::BBox3<double> box;
      for (const cgmath::Point2<double>& p : region.points) box.Extend(cgmath::Point3<double>{p.x, p.y, 0.0});
      const double magnitude = std::max({std::abs(box.min.x), std::abs(box.min.y),
                                         std::abs(box.max.x), std::abs(box.max.y)});
      const double pad = kDistance + magnitude * 1e-12;
      box.min.x -= pad;
      box.min.y -= pad;
      box.max.x += pad;
      box.max.y += pad;
      boxes.push_back(box);
    }
    tree_.Build(std::move(boxes));
  }

  // Regions whose outline may contain `q`, ascending by index.
  std::vector<std::uint64_t> Candidates(const cgmath::Point2<double>& q) const {
    const cgmath::Point3<double> p{q.x, q.y, 0.0};
    return tree_.Overlapping({p, p});
  }

 private:
  BoxTree tree_;
};

// The region of smallest area among `candidates` that `accept` admits and whose outline
// contains `q`; a strictly smaller area replaces the choice, so the lowest index wins ties.
template <typename Accept>
std::optional<std::size_t> SmallestContaining(const std::vector<PlanarRegion>& regions,
                                              const std::vector<std::uint64_t>& candidates,
                                              const cgmath::Point2<double>& q, Accept accept) {
  std::optional<std::size_t> best;
  for (const std::uint64_t c : candidates) {
    const std::size_t j = static_cast<std::size_t>(c);
    if (!accept(j)) continue;
    if (best && !(regions[j].area < regions[*best].area)) continue;
    if (PointInPolygon2D(regions[j].points, q)) best = j;
  }
  return best;
}

}  // namespace

void ReverseLoop(EdgeLoop& loop) {
  std::reverse(loop.edges.begin(), loop.edges.end());
  std::reverse(loop.reversed.begin(), loop.reversed.end());
  loop.reversed.flip();
}

std::vector<PlanarRegion> DiscoverPlanarRegions(std::span<const ArrangementEdge> edges,
                                                const Plane& plane) {
  std::vector<PlanarRegion> regions;
  if (edges.empty()) return regions;

  // Dense vertex indexes in ascending id order: the ordered maps of vertex ids become arrays.
  std::vector<EntityId> vertexIds;
  vertexIds.reserve(edges.size() * 2);
  for (const ArrangementEdge& e : edges) {
    vertexIds.push_back(e.start);
    vertexIds.push_back(e.end);
  }
  std::sort(vertexIds.begin(), vertexIds.end());
  vertexIds.erase(std::unique(vertexIds.begin(), vertexIds.end()), vertexIds.end());
  const std::size_t vertexCount = vertexIds.size();
  auto indexOf = [&](EntityId id) {
    return static_cast<std::uint32_t>(std::lower_bound(vertexIds.begin(), vertexIds.end(), id) -
                                      vertexIds.begin());
  };
  std::vector<cgmath::Point3<double>> positions(vertexCount);
  std::vector<std::uint32_t> starts(edges.size());
  std::vector<std::uint32_t> ends(edges.size());
  for (std::size_t k = 0; k < edges.size(); ++k) {
    starts[k] = indexOf(edges[k].start);
    ends[k] = indexOf(edges[k].end);
    positions[starts[k]] = edges[k].startPosition;
    positions[ends[k]] = edges[k].endPosition;
  }

  // 1. Adjacency in input order, stored compactly: (neighbour, input edge) per vertex.
  std::vector<std::uint32_t> adjacencyStart(vertexCount + 1, 0);
  for (std::size_t k = 0; k < edges.size(); ++k) {
    ++adjacencyStart[starts[k] + 1];
    ++adjacencyStart[ends[k] + 1];
  }
  for (std::size_t v = 0; v < vertexCount; ++v) adjacencyStart[v + 1] += adjacencyStart[v];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> adjacency(adjacencyStart[vertexCount]);
  {
    std::vector<std::uint32_t> fill(adjacencyStart.begin(), adjacencyStart.end() - 1);
    for (std::size_t k = 0; k < edges.size(); ++k) {
      const auto edge = static_cast<std::uint32_t>(k);
      adjacency[fill[starts[k]]++] = {ends[k], edge};
      adjacency[fill[ends[k]]++] = {starts[k], edge};
    }
  }

  // 2. Bridges by Tarjan's low-link search, on an explicit stack so that long chains of
  // edges cannot exhaust the call stack. Edges are compared by id, not by neighbour, so a
  // second edge between the same two vertices is followed.
  std::unordered_set<std::uint64_t> bridges;
  {
    std::vector<std::uint32_t> discovery(vertexCount, 0);
    std::vector<std::uint32_t> low(vertexCount, 0);
    struct Frame {
      std::uint32_t vertex;
      std::uint32_t incoming;  // input edge index or kNone
      std::uint32_t next;      // next adjacency position
    };
    std::vector<Frame> stack;
    std::uint32_t counter = 0;
    for (std::uint32_t root = 0; root < vertexCount; ++root) {
      if (discovery[root] != 0) continue;
      discovery[root] = low[root] = ++counter;
      stack.push_back({root, kNone, adjacencyStart[root]});
      while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::uint32_t u = frame.vertex;
        if (frame.next < adjacencyStart[u + 1]) {
          const auto [w, e] = adjacency[frame.next++];
          if (frame.incoming != kNone && edges[e].edge == edges[frame.incoming].edge) continue;
          if (discovery[w] == 0) {
            discovery[w] = low[w] = ++counter;
            stack.push_back({w, e, adjacencyStart[w]});
          } else {
            low[u] = std::min(low[u], discovery[w]);
          }
          continue;
        }
        const std::uint32_t incoming = frame.incoming;
        stack.pop_back();
        if (stack.empty()) break;
        const std::uint32_t parent = stack.back().vertex;
        low[parent] = std::min(low[parent], low[u]);
        if (low[u] > discovery[parent]) bridges.insert(edges[incoming].edge.GetValue());
      }
    }
  }

  // 3. Half-edges of the kept edges: 2k runs start to end, 2k + 1 end to start.
  std::vector<HalfEdge> halfEdges;
  halfEdges.reserve(edges.size() * 2);
  std::vector<cgmath::Point2<double>> projected(vertexCount);
  for (std::size_t v = 0; v < vertexCount; ++v) projected[v] = plane.Project(positions[v]);
  for (std::size_t k = 0; k < edges.size(); ++k) {
    if (!bridges.empty() && bridges.contains(edges[k].edge.GetValue())) continue;
    const std::uint32_t s = starts[k];
    const std::uint32_t e = ends[k];
    const cgmath::Vector2<double> d = projected[e] - projected[s];
    const auto edge = static_cast<std::uint32_t>(k);
    halfEdges.push_back({edge, s, e, false, SortableAngle(std::atan2(d.y, d.x))});
    halfEdges.push_back({edge, e, s, true, SortableAngle(std::atan2(-d.y, -d.x))});
  }
  if (halfEdges.empty()) return regions;

  // 4. Outgoing lists sorted by angle. Equal angles (overlapping or repeated edges) are
  // ordered by edge, ascending where the half-edge runs towards a higher vertex id and
  // descending where it runs towards a lower one: repeated edges between two vertices then
  // lie side by side in the same order at both ends instead of crossing, and the traced
  // cycles do not depend on the sort's implementation.
  std::vector<std::uint32_t> outgoingStart(vertexCount + 1, 0);
  for (const HalfEdge& h : halfEdges) ++outgoingStart[h.from + 1];
  for (std::size_t v = 0; v < vertexCount; ++v) outgoingStart[v + 1] += outgoingStart[v];
  std::vector<std::uint32_t> outgoing(halfEdges.size());
  {
    std::vector<std::uint32_t> fill(outgoingStart.begin(), outgoingStart.end() - 1);
    for (std::size_t i = 0; i < halfEdges.size(); ++i) {
      outgoing[fill[halfEdges[i].from]++] = static_cast<std::uint32_t>(i);
    }
  }
  std::vector<std::uint32_t> positionInList(halfEdges.size());
  for (std::size_t v = 0; v < vertexCount; ++v) {
    auto first = outgoing.begin() + outgoingStart[v];
    auto last = outgoing.begin() + outgoingStart[v + 1];
    std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
      if (halfEdges[a].angle != halfEdges[b].angle) return halfEdges[a].angle < halfEdges[b].angle;
      return TieKey(halfEdges[a]) < TieKey(halfEdges[b]);
    });
    for (std::uint32_t p = outgoingStart[v]; p < outgoingStart[v + 1]; ++p) {
      positionInList[outgoing[p]] = p - outgoingStart[v];
    }
  }

  // 5. Components over the kept edges.
  Components components(vertexCount);
  for (const HalfEdge& h : halfEdges) components.Link(h.from, h.to);

  // 6. Tracing: the next half-edge is the one just clockwise of the twin.
  std::vector<bool> visited(halfEdges.size(), false);
  std::vector<std::uint32_t> seenInLoop(vertexCount, kNone);
  std::uint32_t loopNumber = 0;
  std::vector<cgmath::Point3<double>> loop3d;

  // 7. A traced sequence of half-edges becomes a loop when it has at least three points, an
  // area above 0.5e-9 times its perimeter and a Newell normal.
  auto measure = [&](std::span<const std::uint32_t> sequence) -> std::optional<TracedLoop> {
    TracedLoop traced;
    loop3d.clear();
    double perimeter = 0.0;
    for (const std::uint32_t i : sequence) {
      const HalfEdge& h = halfEdges[i];
      traced.loop.edges.push_back(edges[h.edge].edge);
      traced.loop.reversed.push_back(h.reversed);
      loop3d.push_back(positions[h.from]);
      traced.points.push_back(projected[h.from]);
      perimeter += cgmath::Distance(positions[h.from], positions[h.to]);
    }
    if (traced.points.size() < 3) return std::nullopt;
    traced.area = SignedArea2D(traced.points);
    if (!(std::abs(traced.area) > perimeter * kDistance * 0.5)) return std::nullopt;
    if (!NewellNormal(loop3d)) return std::nullopt;
    traced.root = components.Find(starts[halfEdges[sequence.front()].edge]);
    return traced;
  };

  std::vector<TracedLoop> holeCandidates;
  // Component of each region, from the start vertex of its boundary's first edge record.
  std::vector<std::uint32_t> regionRoots;
  auto addRegion = [&](TracedLoop&& traced) {
    regionRoots.push_back(traced.root);
    PlanarRegion region;
    region.boundary = std::move(traced.loop);
    region.points = std::move(traced.points);
    region.area = traced.area;
    region.interiorPoint = InteriorPoint2D(region.points);
    regions.push_back(std::move(region));
  };

  std::vector<std::uint32_t> sequence;
  std::vector<std::uint32_t> stackOfSplit;
  std::vector<std::uint32_t> depthOfVertex(vertexCount, kNone);
  for (std::uint32_t s = 0; s < halfEdges.size(); ++s) {
    if (visited[s]) continue;
    ++loopNumber;
    sequence.clear();
    bool broken = false;
    bool pinched = false;
    std::uint32_t i = s;
    do {
      if (visited[i]) {
        broken = true;
        break;
      }
      visited[i] = true;
      const HalfEdge& h = halfEdges[i];
      if (seenInLoop[h.from] == loopNumber) {
        pinched = true;
      } else {
        seenInLoop[h.from] = loopNumber;
      }
      sequence.push_back(i);
      const std::uint32_t twin = i ^ 1U;
      const std::uint32_t n = outgoingStart[h.to + 1] - outgoingStart[h.to];
      i = outgoing[outgoingStart[h.to] + (positionInList[twin] + n - 1) % n];
    } while (i != s);
    if (broken) continue;
    if (!pinched) {
      std::optional<TracedLoop> traced = measure(sequence);
      if (!traced) continue;
      if (traced->area < 0.0) {
        holeCandidates.push_back(std::move(*traced));
      } else {
        addRegion(std::move(*traced));
      }
      continue;
    }

    // A loop passing a vertex twice. An outside loop (negative area) is dropped: its parts
    // are found from their regions below. A bounded face whose holes touch its outline (or
    // each other) at vertices is split there into simple cycles: the counter-clockwise one
    // is the region, the clockwise ones are its holes, so that the face is not lost.
    std::vector<cgmath::Point2<double>> points;
    points.reserve(sequence.size());
    for (const std::uint32_t h : sequence) points.push_back(projected[halfEdges[h].from]);
    if (!(SignedArea2D(points) > 0.0)) continue;
    std::vector<std::vector<std::uint32_t>> cycles;
    stackOfSplit.clear();
    for (const std::uint32_t h : sequence) {
      const std::uint32_t from = halfEdges[h].from;
      if (depthOfVertex[from] != kNone) {
        const std::uint32_t depth = depthOfVertex[from];
        std::vector<std::uint32_t> cycle(stackOfSplit.begin() + depth, stackOfSplit.end());
        for (const std::uint32_t c : cycle) depthOfVertex[halfEdges[c].from] = kNone;
        stackOfSplit.resize(depth);
        cycles.push_back(std::move(cycle));
      }
      depthOfVertex[from] = static_cast<std::uint32_t>(stackOfSplit.size());
      stackOfSplit.push_back(h);
    }
    for (const std::uint32_t c : stackOfSplit) depthOfVertex[halfEdges[c].from] = kNone;
    cycles.insert(cycles.begin(), stackOfSplit);
    std::vector<TracedLoop> outer;
    std::vector<TracedLoop> inner;
    for (const std::vector<std::uint32_t>& cycle : cycles) {
      std::optional<TracedLoop> traced = measure(cycle);
      if (!traced) continue;
      (traced->area > 0.0 ? outer : inner).push_back(std::move(*traced));
    }
    if (outer.empty()) continue;
    std::size_t largest = 0;
    for (std::size_t k = 1; k < outer.size(); ++k) {
      if (outer[k].area > outer[largest].area) largest = k;
    }
    const std::size_t first = regions.size();
    for (TracedLoop& traced : outer) addRegion(std::move(traced));
    for (TracedLoop& traced : inner) regions[first + largest].holes.push_back(std::move(traced.loop));
  }
  if (regions.empty()) return regions;

  // 8. Nesting: the smallest strictly larger region containing the interior point.
  const RegionIndex index(regions);
  for (std::size_t r = 0; r < regions.size(); ++r) {
    const double area = regions[r].area;
    regions[r].parent = SmallestContaining(
        regions, index.Candidates(regions[r].interiorPoint), regions[r].interiorPoint,
        [&](std::size_t j) { return j != r && regions[j].area > area; });
  }

  // 9. Hole candidates go to the smallest region of another component containing them.
  std::unordered_set<std::uint32_t> attached;
  for (const TracedLoop& hole : holeCandidates) {
    const cgmath::Point2<double>& q = hole.points.front();
    const std::optional<std::size_t> host = SmallestContaining(
        regions, index.Candidates(q), q, [&](std::size_t j) { return regionRoots[j] != hole.root; });
    if (!host) continue;
    regions[*host].holes.push_back(hole.loop);
    attached.insert(hole.root);
  }

  // 10. Islands whose own outside loop was dropped become holes of their parent.
  for (std::size_t r = 0; r < regions.size(); ++r) {
    if (!regions[r].parent) continue;
    const std::uint32_t root = regionRoots[r];
    if (attached.contains(root)) continue;
    const std::size_t parent = *regions[r].parent;
    if (regionRoots[parent] == root) continue;
    EdgeLoop reversed = regions[r].boundary;
    ReverseLoop(reversed);
    regions[parent].holes.push_back(std::move(reversed));
  }
  return regions;
}

}  // namespace model::detail
