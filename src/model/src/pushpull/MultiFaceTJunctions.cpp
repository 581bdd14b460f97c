// Multi-face push/pull, stage seven: faces that stay but have a new vertex inside an edge are
// re-planned, and every planned edge is split at the planned vertices lying inside it.
#include <algorithm>

#include "cgmath/Tolerance.h"
#include "model/detail/BoxTree.h"
#include "model/src/pushpull/MultiFacePlanner.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/ModelState.h"

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;

// The parameter of `p` strictly inside segment a–b, away from both ends, within 1e-9 of it.
std::optional<double> InsideSegment(const Point& p, const Point& a, const Point& b) {
  const cgmath::Vector3<double> d = b - a;
  const double len2 = cgmath::Dot(d, d);
  if (!(len2 > 0.0)) return std::nullopt;
  const double t = cgmath::Dot(p - a, d) / len2;
  if (!(t > 0.0 && t < 1.0)) return std::nullopt;
  if (cgmath::Distance(p, a) <= cgmath::kDistanceTolerance ||
      cgmath::Distance(p, b) <= cgmath::kDistanceTolerance) {
    return std::nullopt;
  }
  if (cgmath::Distance(p, a + d * t) > cgmath::kDistanceTolerance) return std::nullopt;
  return t;
}

struct Hit {
  double t = 0.0;
  VertexKey key;
  friend bool operator<(const Hit& x, const Hit& y) {
    return x.t != y.t ? x.t < y.t : x.key < y.key;
  }
};

}  // namespace

void ExtrudeFacesPlanner::ResolveTJunctions() {
  // Phase 1: faces that stay and have a new vertex inside one of their edges.
  const std::vector<EntityId> erased = ErasedFaces();
  std::size_t sides = 0;
  for (const PlannedFace& face : plannedFaces) {
    for (const auto& loop : face.loops) sides += loop.size();
  }
  std::vector<VertexKey> newKeys;
  newKeys.reserve(sides);
  for (const PlannedFace& face : plannedFaces) {
    for (const auto& loop : face.loops) {
      for (const VertexKey& key : loop) {
        if (key.IsNew()) newKeys.push_back(key);
      }
    }
  }
  std::ranges::sort(newKeys);
  newKeys.erase(std::unique(newKeys.begin(), newKeys.end()), newKeys.end());
  std::set<EntityId> touched;
  const FaceCache& cache = GetFaceCache(*state, context);
  for (const VertexKey& key : newKeys) {
    const Point p = WorldPosition(key);
    QueryFaces(cache, PaddedBox(p, kMultiFaceBoxPad), toLocal, nearFaces_, faceQuery_);
    for (EntityId face : nearFaces_) {
      if (std::ranges::binary_search(erased, face) || touched.contains(face)) continue;
      bool hit = false;
      for (EntityId loopId : Read<FaceData>(face).loops) {
        for (EntityId useId : Read<LoopData>(loopId).edge_uses) {
          const EdgeData& edge = Read<EdgeData>(Read<EdgeUseData>(useId).edge);
          const Point a = toWorld.ApplyPoint(Read<VertexData>(edge.start).position);
          const Point b = toWorld.ApplyPoint(Read<VertexData>(edge.end).position);
          if (InsideSegment(p, a, b)) {
            hit = true;
            break;
          }
        }
        if (hit) break;
      }
      if (hit) touched.insert(face);
    }
  }

  // Phase 2: re-plan them.
  const std::size_t firstReplanned = plannedFaces.size();
  for (EntityId face : touched) {
    replacedFaces.emplace_back(plannedFaces.size(), face);
    plannedFaces.push_back(ReplanFace(face, ExistingKeyLoops(face)));
  }

  // Phase 3: split every planned edge at the planned vertices inside it. The vertices sit in
  // a box tree, so an edge meets only the vertices near its own box.
  std::vector<VertexKey> keys = std::move(newKeys);
  keys.clear();
  for (std::size_t i = firstReplanned; i < plannedFaces.size(); ++i) {
    for (const auto& loop : plannedFaces[i].loops) sides += loop.size();
  }
  keys.reserve(sides);
  for (const PlannedFace& face : plannedFaces) {
    for (const auto& loop : face.loops) keys.insert(keys.end(), loop.begin(), loop.end());
  }
  std::ranges::sort(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<Point> positions;
  std::vector<cgmath::BBox3<double>> boxes;
  positions.reserve(keys.size());
  boxes.reserve(keys.size());
  for (const VertexKey& key : keys) {
    positions.push_back(WorldPosition(key));
    boxes.push_back(cgmath::BBox3<double>{positions.back(), positions.back()});
  }
  BoxTree tree;
  tree.Build(std::move(boxes));
  const cgmath::Vector3<double> pad{cgmath::kDistanceTolerance, cgmath::kDistanceTolerance,
                                    cgmath::kDistanceTolerance};

  // Every key of a planned loop is in `keys`, sorted: its position is found there.
  SortedKeyIndex<VertexKey> index;
  index.Build(keys);
  const auto positionOf = [&](const VertexKey& key) -> const Point& { return positions[*index.Find(key)]; };
  std::vector<VertexKey> rebuilt;
  std::vector<Hit> hits;
  for (PlannedFace& face : plannedFaces) {
    for (auto& loop : face.loops) {
      rebuilt.clear();
      rebuilt.reserve(loop.size());
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const VertexKey a = loop[i];
        const VertexKey b = loop[(i + 1) % loop.size()];
        rebuilt.push_back(a);
        const Point pa = positionOf(a);
        const Point pb = positionOf(b);
        cgmath::BBox3<double> box;
        box.Extend(pa);
        box.Extend(pb);
        hits.clear();
        tree.Overlapping(cgmath::BBox3<double>{box.min - pad, box.max + pad}, found_, descent_);
        for (std::uint64_t index : found_) {
          if (keys[index] == a || keys[index] == b) continue;
          if (const std::optional<double> t = InsideSegment(positions[index], pa, pb)) {
            hits.push_back(Hit{*t, keys[index]});
          }
        }
        if (hits.empty()) continue;
        std::sort(hits.begin(), hits.end());
        const EdgeKey whole = OrderedEdge(a, b);
        VertexKey prev = a;
        for (const Hit& hit : hits) {
          edgeOrigins[OrderedEdge(prev, hit.key)] = whole;
          rebuilt.push_back(hit.key);
          prev = hit.key;
        }
        edgeOrigins[OrderedEdge(prev, b)] = whole;
      }
      loop.assign(rebuilt.begin(), rebuilt.end());
    }
  }
}

}  // namespace model::detail
