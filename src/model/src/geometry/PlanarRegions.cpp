// Planar region discovery: bridges removed, half-edges traced into face cycles, cycles nested.
#include "model/src/geometry/PlanarRegions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "cgmath/ExactSums.h"
#include "cgmath/Tolerance.h"
#include "model/detail/BoxTree.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

namespace {

constexpr double kDistance = cgmath::kDistanceTolerance;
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

namespace {

// One call's working state. The steps run in the order of Run; each reads what the ones
// before it built.
class RegionDiscovery {
 public:
  RegionDiscovery(std::span<const ArrangementEdge> edges, const Plane& plane)
      : edges_(edges), plane_(plane) {}

  std::vector<PlanarRegion> Run() {
    if (edges_.empty()) return std::move(regions_);
    IndexVertices();
    BuildAdjacency();
    FindBridges();
    MakeHalfEdges();
    if (halfEdges_.empty()) return std::move(regions_);
    SortOutgoingLists();
    LinkComponents();
    TraceLoops();
    if (regions_.empty()) return std::move(regions_);
    const RegionIndex index(regions_);
    NestRegions(index);
    AttachHoleCandidates(index);
    AttachIslands();
    PlaceInteriorPoints();
    return std::move(regions_);
  }

 private:
  // Dense vertex indexes in ascending id order: the ordered maps of vertex ids become arrays.
  void IndexVertices() {
    vertexIds_.reserve(edges_.size() * 2);
    for (const ArrangementEdge& e : edges_) {
      vertexIds_.push_back(e.start);
      vertexIds_.push_back(e.end);
    }
    std::sort(vertexIds_.begin(), vertexIds_.end());
    vertexIds_.erase(std::unique(vertexIds_.begin(), vertexIds_.end()), vertexIds_.end());
    vertexCount_ = vertexIds_.size();
    auto indexOf = [&](EntityId id) {
      return static_cast<std::uint32_t>(std::lower_bound(vertexIds_.begin(), vertexIds_.end(), id) -
                                        vertexIds_.begin());
    };
    positions_.resize(vertexCount_);
    starts_.resize(edges_.size());
    ends_.resize(edges_.size());
    for (std::size_t k = 0; k < edges_.size(); ++k) {
      starts_[k] = indexOf(edges_[k].start);
      ends_[k] = indexOf(edges_[k].end);
      positions_[starts_[k]] = edges_[k].startPosition;
      positions_[ends_[k]] = edges_[k].endPosition;
    }
  }

  // 1. Adjacency in input order, stored compactly: (neighbour, input edge) per vertex.
  void BuildAdjacency() {
    adjacencyStart_.assign(vertexCount_ + 1, 0);
    for (std::size_t k = 0; k < edges_.size(); ++k) {
      ++adjacencyStart_[starts_[k] + 1];
      ++adjacencyStart_[ends_[k] + 1];
    }
    for (std::size_t v = 0; v < vertexCount_; ++v) adjacencyStart_[v + 1] += adjacencyStart_[v];
    adjacency_.resize(adjacencyStart_[vertexCount_]);
    std::vector<std::uint32_t> fill(adjacencyStart_.begin(), adjacencyStart_.end() - 1);
    for (std::size_t k = 0; k < edges_.size(); ++k) {
      const auto edge = static_cast<std::uint32_t>(k);
      adjacency_[fill[starts_[k]]++] = {ends_[k], edge};
      adjacency_[fill[ends_[k]]++] = {starts_[k], edge};
    }
  }

  // 2. Bridges by Tarjan's low-link search, on an explicit stack so that long chains of
  // edges cannot exhaust the call stack. Edges are compared by id, not by neighbour, so a
  // second edge between the same two vertices is followed.
  void FindBridges() {
    std::vector<std::uint32_t> discovery(vertexCount_, 0);
    std::vector<std::uint32_t> low(vertexCount_, 0);
    struct Frame {
      std::uint32_t vertex;
      std::uint32_t incoming;  // input edge index or kNone
      std::uint32_t next;      // next adjacency position
    };
    std::vector<Frame> stack;
    std::uint32_t counter = 0;
    for (std::uint32_t root = 0; root < vertexCount_; ++root) {
      if (discovery[root] != 0) continue;
      discovery[root] = low[root] = ++counter;
      stack.push_back({root, kNone, adjacencyStart_[root]});
      while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::uint32_t u = frame.vertex;
        if (frame.next < adjacencyStart_[u + 1]) {
          const auto [w, e] = adjacency_[frame.next++];
          if (frame.incoming != kNone && edges_[e].edge == edges_[frame.incoming].edge) continue;
          if (discovery[w] == 0) {
            discovery[w] = low[w] = ++counter;
            stack.push_back({w, e, adjacencyStart_[w]});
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
        if (low[u] > discovery[parent]) bridges_.insert(edges_[incoming].edge.GetValue());
      }
    }
  }

  // 3. Half-edges of the kept edges: 2k runs start to end, 2k + 1 end to start.
  void MakeHalfEdges() {
    halfEdges_.reserve(edges_.size() * 2);
    projected_.resize(vertexCount_);
    for (std::size_t v = 0; v < vertexCount_; ++v) projected_[v] = plane_.Project(positions_[v]);
    for (std::size_t k = 0; k < edges_.size(); ++k) {
      if (!bridges_.empty() && bridges_.contains(edges_[k].edge.GetValue())) continue;
      const std::uint32_t s = starts_[k];
      const std::uint32_t e = ends_[k];
      const cgmath::Vector2<double> d = projected_[e] - projected_[s];
      const auto edge = static_cast<std::uint32_t>(k);
      halfEdges_.push_back({edge, s, e, false, SortableAngle(std::atan2(d.y, d.x))});
      halfEdges_.push_back({edge, e, s, true, SortableAngle(std::atan2(-d.y, -d.x))});
    }
  }

  // 4. Outgoing lists sorted by angle. Equal angles (overlapping or repeated edges) are
  // ordered by edge, ascending where the half-edge runs towards a higher vertex id and
  // descending where it runs towards a lower one: repeated edges between two vertices then
  // lie side by side in the same order at both ends instead of crossing, and the traced
  // cycles do not depend on the sort's implementation.
  void SortOutgoingLists() {
    outgoingStart_.assign(vertexCount_ + 1, 0);
    for (const HalfEdge& h : halfEdges_) ++outgoingStart_[h.from + 1];
    for (std::size_t v = 0; v < vertexCount_; ++v) outgoingStart_[v + 1] += outgoingStart_[v];
    outgoing_.resize(halfEdges_.size());
    std::vector<std::uint32_t> fill(outgoingStart_.begin(), outgoingStart_.end() - 1);
    for (std::size_t i = 0; i < halfEdges_.size(); ++i) {
      outgoing_[fill[halfEdges_[i].from]++] = static_cast<std::uint32_t>(i);
    }
    positionInList_.resize(halfEdges_.size());
    for (std::size_t v = 0; v < vertexCount_; ++v) {
      auto first = outgoing_.begin() + outgoingStart_[v];
      auto last = outgoing_.begin() + outgoingStart_[v + 1];
      std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
        if (halfEdges_[a].angle != halfEdges_[b].angle) return halfEdges_[a].angle < halfEdges_[b].angle;
        return TieKey(halfEdges_[a]) < TieKey(halfEdges_[b]);
      });
      for (std::uint32_t p = outgoingStart_[v]; p < outgoingStart_[v + 1]; ++p) {
        positionInList_[outgoing_[p]] = p - outgoingStart_[v];
      }
    }
  }

  // 5. Components over the kept edges.
  void LinkComponents() {
    components_.emplace(vertexCount_);
    for (const HalfEdge& h : halfEdges_) components_->Link(h.from, h.to);
  }

  // 6. Tracing: the next half-edge is the one just clockwise of the twin. A loop that runs
  // into a visited half-edge is dropped; one that passes a vertex twice is pinched.
  void TraceLoops() {
    std::vector<bool> visited(halfEdges_.size(), false);
    std::vector<std::uint32_t> seenInLoop(vertexCount_, kNone);
    std::uint32_t loopNumber = 0;
    std::vector<std::uint32_t> sequence;
    for (std::uint32_t s = 0; s < halfEdges_.size(); ++s) {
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
        const HalfEdge& h = halfEdges_[i];
        if (seenInLoop[h.from] == loopNumber) {
          pinched = true;
        } else {
          seenInLoop[h.from] = loopNumber;
        }
        sequence.push_back(i);
        const std::uint32_t twin = i ^ 1U;
        const std::uint32_t n = outgoingStart_[h.to + 1] - outgoingStart_[h.to];
        i = outgoing_[outgoingStart_[h.to] + (positionInList_[twin] + n - 1) % n];
      } while (i != s);
      if (broken) continue;
      if (pinched) {
        SplitPinchedLoop(sequence);
        continue;
      }
      std::optional<TracedLoop> traced = Measure(sequence);
      if (!traced) continue;
      if (traced->area < 0.0) {
        holeCandidates_.push_back(std::move(*traced));
      } else {
        AddRegion(std::move(*traced));
      }
    }
  }

  // 7. A traced sequence of half-edges becomes a loop when it has at least three points, an
  // area above 0.5e-9 times its perimeter and a Newell normal. The area for that rule is taken
  // from the 3D corners along the plane's normal: from the projected points it drifts with the
  // plane, and a sliver near the rule would bound a face in one rebuild and not in the next.
  std::optional<TracedLoop> Measure(std::span<const std::uint32_t> sequence) {
    TracedLoop traced;
    loop3d_.clear();
    double perimeter = 0.0;
    for (const std::uint32_t i : sequence) {
      const HalfEdge& h = halfEdges_[i];
      traced.loop.edges.push_back(edges_[h.edge].edge);
      traced.loop.reversed.push_back(h.reversed);
      loop3d_.push_back(positions_[h.from]);
      traced.points.push_back(projected_[h.from]);
      perimeter += cgmath::Distance(positions_[h.from], positions_[h.to]);
    }
    if (traced.points.size() < 3) return std::nullopt;
    traced.area = SignedArea2D(traced.points);
    const double area = 0.5 * cgmath::Dot(cgmath::TwiceAreaVector(loop3d_), plane_.normal);
    if (!(std::abs(area) > perimeter * kDistance * 0.5)) return std::nullopt;
    if (!NewellNormal(loop3d_)) return std::nullopt;
    traced.root = components_->Find(starts_[halfEdges_[sequence.front()].edge]);
    return traced;
  }

  void AddRegion(TracedLoop&& traced) {
    regionRoots_.push_back(traced.root);
    PlanarRegion region;
    region.boundary = std::move(traced.loop);
    region.points = std::move(traced.points);
    region.area = traced.area;
    region.interiorPoint = InteriorPoint2D(region.points);
    regions_.push_back(std::move(region));
    holePoints_.emplace_back();
  }

  // A loop passing a vertex twice. An outside loop (negative area) is dropped: its parts are
  // found from their regions later. A bounded face whose holes touch its outline (or each
  // other) at vertices is split there into simple cycles: the counter-clockwise ones are
  // regions, the clockwise ones holes of the smallest of them that holds them (of the largest
  // where none does), so that the face is not lost.
  void SplitPinchedLoop(std::span<const std::uint32_t> sequence) {
    std::vector<cgmath::Point2<double>> points;
    points.reserve(sequence.size());
    for (const std::uint32_t h : sequence) points.push_back(projected_[halfEdges_[h].from]);
    if (!(SignedArea2D(points) > 0.0)) return;
    if (depthOfVertex_.empty()) depthOfVertex_.assign(vertexCount_, kNone);
    std::vector<std::vector<std::uint32_t>> cycles;
    std::vector<std::uint32_t> stack;
    for (const std::uint32_t h : sequence) {
      const std::uint32_t from = halfEdges_[h].from;
      if (depthOfVertex_[from] != kNone) {
        const std::uint32_t depth = depthOfVertex_[from];
        std::vector<std::uint32_t> cycle(stack.begin() + depth, stack.end());
        for (const std::uint32_t c : cycle) depthOfVertex_[halfEdges_[c].from] = kNone;
        stack.resize(depth);
        cycles.push_back(std::move(cycle));
      }
      depthOfVertex_[from] = static_cast<std::uint32_t>(stack.size());
      stack.push_back(h);
    }
    for (const std::uint32_t c : stack) depthOfVertex_[halfEdges_[c].from] = kNone;
    cycles.insert(cycles.begin(), stack);
    std::vector<TracedLoop> outer;
    std::vector<TracedLoop> inner;
    for (const std::vector<std::uint32_t>& cycle : cycles) {
      std::optional<TracedLoop> traced = Measure(cycle);
      if (!traced) continue;
      (traced->area > 0.0 ? outer : inner).push_back(std::move(*traced));
    }
    if (outer.empty()) return;
    std::size_t largest = 0;
    for (std::size_t k = 1; k < outer.size(); ++k) {
      if (outer[k].area > outer[largest].area) largest = k;
    }
    std::vector<std::size_t> hosts;
    hosts.reserve(inner.size());
    for (const TracedLoop& traced : inner) hosts.push_back(HostOf(outer, traced.points).value_or(largest));
    const std::size_t first = regions_.size();
    for (TracedLoop& traced : outer) AddRegion(std::move(traced));
    for (std::size_t k = 0; k < inner.size(); ++k) {
      regions_[first + hosts[k]].holes.push_back(std::move(inner[k].loop));
      holePoints_[first + hosts[k]].push_back(std::move(inner[k].points));
    }
  }

  // The smallest of the outer cycles that holds a point just inside the hole: a loop that
  // passes a vertex twice can close several cycles around one place, and a hole belongs to
  // the one it lies in, which need not be the largest.
  static std::optional<std::size_t> HostOf(const std::vector<TracedLoop>& outer,
                                           const std::vector<cgmath::Point2<double>>& hole) {
    // InteriorPoint2D steps in from the first edge: start at the longest one.
    std::size_t longest = 0;
    double length = 0.0;
    for (std::size_t k = 0; k < hole.size(); ++k) {
      const double d = cgmath::Length(hole[(k + 1) % hole.size()] - hole[k]);
      if (d > length) {
        length = d;
        longest = k;
      }
    }
    if (!(length > 0.0)) return std::nullopt;
    std::vector<cgmath::Point2<double>> rotated(hole.begin() + static_cast<std::ptrdiff_t>(longest), hole.end());
    rotated.insert(rotated.end(), hole.begin(), hole.begin() + static_cast<std::ptrdiff_t>(longest));
    const cgmath::Point2<double> q = InteriorPoint2D(rotated);
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < outer.size(); ++k) {
      if (best && !(outer[k].area < outer[*best].area)) continue;
      if (PointInPolygon2D(outer[k].points, q)) best = k;
    }
    return best;
  }

  // 8. Nesting: the smallest strictly larger region containing the interior point.
  void NestRegions(const RegionIndex& index) {
    for (std::size_t r = 0; r < regions_.size(); ++r) {
      const double area = regions_[r].area;
      regions_[r].parent = SmallestContaining(
          regions_, index.Candidates(regions_[r].interiorPoint), regions_[r].interiorPoint,
          [&](std::size_t j) { return j != r && regions_[j].area > area; });
    }
  }

  // 9. Hole candidates go to the smallest region of another component containing them.
  void AttachHoleCandidates(const RegionIndex& index) {
    for (const TracedLoop& hole : holeCandidates_) {
      const cgmath::Point2<double>& q = hole.points.front();
      const std::optional<std::size_t> host = SmallestContaining(
          regions_, index.Candidates(q), q, [&](std::size_t j) { return regionRoots_[j] != hole.root; });
      if (!host) continue;
      regions_[*host].holes.push_back(hole.loop);
      holePoints_[*host].push_back(hole.points);
      attached_.insert(hole.root);
    }
  }

  // 10. Islands whose own outside loop was dropped become holes of their parent.
  void AttachIslands() {
    for (std::size_t r = 0; r < regions_.size(); ++r) {
      if (!regions_[r].parent) continue;
      const std::uint32_t root = regionRoots_[r];
      if (attached_.contains(root)) continue;
      const std::size_t parent = *regions_[r].parent;
      if (regionRoots_[parent] == root) continue;
      EdgeLoop reversed = regions_[r].boundary;
      ReverseLoop(reversed);
      regions_[parent].holes.push_back(std::move(reversed));
      holePoints_[parent].push_back(regions_[r].points);
    }
  }

  // 11. A region with holes takes an interior point clear of them too: beside a first edge
  // that runs within a hole's width of a hole, the step inward could land in the hole.
  void PlaceInteriorPoints() {
    for (std::size_t r = 0; r < regions_.size(); ++r) {
      if (holePoints_[r].empty()) continue;
      regions_[r].interiorPoint = InteriorPoint2D(regions_[r].points, holePoints_[r]);
    }
  }

  std::span<const ArrangementEdge> edges_;
  const Plane& plane_;
  std::vector<PlanarRegion> regions_;

  std::vector<EntityId> vertexIds_;
  std::size_t vertexCount_ = 0;
  std::vector<cgmath::Point3<double>> positions_;
  std::vector<cgmath::Point2<double>> projected_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> ends_;
  std::vector<std::uint32_t> adjacencyStart_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> adjacency_;
  std::unordered_set<std::uint64_t> bridges_;
  std::vector<HalfEdge> halfEdges_;
  std::vector<std::uint32_t> outgoingStart_;
  std::vector<std::uint32_t> outgoing_;
  std::vector<std::uint32_t> positionInList_;
  std::optional<Components> components_;
  std::vector<cgmath::Point3<double>> loop3d_;
  std::vector<std::uint32_t> depthOfVertex_;
  std::vector<TracedLoop> holeCandidates_;
  // Component of each region, from the start vertex of its boundary's first edge record.
  std::vector<std::uint32_t> regionRoots_;
  std::unordered_set<std::uint32_t> attached_;
  // Per region, the projected points of its holes.
  std::vector<std::vector<std::vector<cgmath::Point2<double>>>> holePoints_;
};

}  // namespace

std::vector<PlanarRegion> DiscoverPlanarRegions(std::span<const ArrangementEdge> edges,
                                                const Plane& plane) {
  return RegionDiscovery(edges, plane).Run();
}

}  // namespace model::detail
