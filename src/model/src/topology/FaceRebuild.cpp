// The coplanar rebuild of an insertion: per candidate plane, gather the edges of the affected
// part of the plane, discover its regions, match them to the old faces and write the faces.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "cgmath/Tolerance.h"
#include "model/detail/BoxTree.h"
#include "model/src/geometry/PlanarFit.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/topology/FaceSplit.h"

namespace model::detail {

std::vector<cgmath::Point2<double>> ProjectLoop(const ModelState& state, const Plane& plane, const LoopRecord& loop) {
  std::vector<cgmath::Point2<double>> points;
  points.reserve(loop.edges.size());
  for (std::size_t i = 0; i < loop.edges.size(); ++i) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, loop.edges[i]);
    const EntityId corner = loop.reversed[i] ? edge.end : edge.start;
    points.push_back(plane.Project(PayloadOf<VertexData>(state, corner).position));
  }
  return points;
}

bool PointInFaceLoops(const ModelState& state, const Plane& plane, const std::vector<LoopRecord>& loops,
                      const cgmath::Point2<double>& point) {
  if (loops.empty()) return false;
  if (!PointInPolygon2D(ProjectLoop(state, plane, loops.front()), point)) return false;
  for (std::size_t i = 1; i < loops.size(); ++i) {
    if (PointInPolygon2D(ProjectLoop(state, plane, loops[i]), point)) return false;
  }
  return true;
}

LoopKey CanonicalLoopKey(const LoopRecord& loop) {
  const std::size_t n = loop.edges.size();
  LoopKey pairs;
  pairs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) pairs.emplace_back(loop.edges[i].GetValue(), loop.reversed[i]);
  if (n == 0) return pairs;
  const auto smallest = *std::min_element(pairs.begin(), pairs.end());
  auto rotation = [&](std::size_t start) {
    LoopKey key;
    key.reserve(n);
    for (std::size_t k = 0; k < n; ++k) key.push_back(pairs[(start + k) % n]);
    return key;
  };
  std::optional<LoopKey> best;
  for (std::size_t i = 0; i < n; ++i) {
    if (pairs[i] != smallest) continue;
    LoopKey candidate = rotation(i);
    if (!best || candidate < *best) best = std::move(candidate);
  }
  return *best;
}

std::vector<LoopKey> CanonicalHoleKeys(const std::vector<LoopRecord>& loops) {
  std::vector<LoopKey> keys;
  for (std::size_t i = 1; i < loops.size(); ++i) keys.push_back(CanonicalLoopKey(loops[i]));
  std::sort(keys.begin(), keys.end());
  return keys;
}

LoopSetLocator::LoopSetLocator(const ModelState& state, const Plane& plane,
                               std::vector<const std::vector<LoopRecord>*> loopSets)
    : state_(state), plane_(plane), loop_sets_(std::move(loopSets)) {
  std::vector<cgmath::BBox3<double>> boxes;
  boxes.reserve(loop_sets_.size());
  for (const std::vector<LoopRecord>* loops : loop_sets_) {
    cgmath::BBox3<double> box;
    if (!loops->empty()) {
      for (const cgmath::Point2<double>& p : ProjectLoop(state_, plane_, loops->front())) {
        box.Extend(cgmath::Point3<double>{p.x, p.y, 0.0});
      }
    }
    boxes.push_back(box);
  }
  tree_.Build(std::move(boxes));
}

std::vector<std::size_t> LoopSetLocator::Containing(const cgmath::Point2<double>& point, std::size_t limit) const {
  std::vector<std::size_t> found;
  const cgmath::Point3<double> p{point.x, point.y, 0.0};
  for (std::uint64_t position : tree_.Overlapping({p, p})) {
    const auto i = static_cast<std::size_t>(position);
    if (!PointInFaceLoops(state_, plane_, *loop_sets_[i], point)) continue;
    found.push_back(i);
    if (found.size() >= limit) break;
  }
  return found;
}

std::optional<Plane> FacePlane(const ModelState& state, EntityId face) {
  const std::vector<std::vector<cgmath::Point3<double>>> loops =
      FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
  if (loops.empty() || loops.front().size() < 3) return std::nullopt;
  const std::vector<cgmath::Point3<double>>& outer = loops.front();
  const cgmath::Point3<double> origin = outer.front();
  cgmath::Vector3<double> sum{0.0, 0.0, 0.0};
  std::size_t far = 1;
  for (std::size_t i = 1; i < outer.size(); ++i) {
    if (i + 1 < outer.size()) sum += cgmath::Cross(outer[i] - origin, outer[i + 1] - origin);
    if (cgmath::DistanceSquared(outer[i], origin) > cgmath::DistanceSquared(outer[far], origin)) far = i;
  }
  const double length = cgmath::Length(sum);
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  const cgmath::Vector3<double> normal = sum / length;
  const cgmath::Vector3<double> reach = outer[far] - origin;
  return MakePlane(origin, reach - cgmath::Dot(reach, normal) * normal, cgmath::Cross(normal, reach));
}

namespace {

bool IsUsable(const SplitFacesState& split, const Plane& plane, EntityId id) {
  return EdgeLiesInPlane(split, plane, id);
}

std::vector<EntityId> UsableSorted(const SplitFacesState& split, const Plane& plane,
                                   const std::unordered_set<EntityId, IdHash>& edges) {
  std::vector<EntityId> usable;
  for (EntityId id : edges) {
    if (IsUsable(split, plane, id)) usable.push_back(id);
  }
  std::sort(usable.begin(), usable.end());
  return usable;
}

bool IsCreated(const SplitFacesState& split, const LoopRecord& loop) {
  return std::any_of(loop.edges.begin(), loop.edges.end(), [&](EntityId id) { return split.created.contains(id); });
}

// An edge as the plane sees it, for crossing tests.
struct FlatEdge {
  EntityId edge, start, end;
  cgmath::Point2<double> a, b;
  double low, high;  // of x
};

struct GatheredPlane {
  std::vector<const FaceSnapshot*> affected;
  std::vector<PlanarRegion> regions;
  std::vector<EntityId> edges;  // the usable edges the regions were found among
};

FlatEdge Flatten(const ModelState& state, const Plane& plane, EntityId id) {
  const EdgeData& edge = PayloadOf<EdgeData>(state, id);
  const cgmath::Point2<double> a = plane.Project(PayloadOf<VertexData>(state, edge.start).position);
  const cgmath::Point2<double> b = plane.Project(PayloadOf<VertexData>(state, edge.end).position);
  return {id, edge.start, edge.end, a, b, std::min(a.x, b.x), std::max(a.x, b.x)};
}

// The two edges share no vertex and each one's ends lie strictly on either side of the other
// in the plane.
bool Cross(const FlatEdge& e, const FlatEdge& f) {
  if (e.start == f.start || e.start == f.end || e.end == f.start || e.end == f.end) return false;
  if (e.high < f.low || f.high < e.low || std::max(e.a.y, e.b.y) < std::min(f.a.y, f.b.y) ||
      std::max(f.a.y, f.b.y) < std::min(e.a.y, e.b.y)) {
    return false;
  }
  const auto side = [](const cgmath::Point2<double>& p, const cgmath::Point2<double>& q,
                       const cgmath::Point2<double>& r) {
    const double cross = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    return (cross > 0.0) - (cross < 0.0);
  };
  return side(e.a, e.b, f.a) * side(e.a, e.b, f.b) < 0 && side(f.a, f.b, e.a) * side(f.a, f.b, e.b) < 0;
}

// Edges sorted by the low end of their x range, for finding those that may cross a given one.
class FlatEdges {
 public:
  FlatEdges(const ModelState& state, const Plane& plane, std::span<const EntityId> edges) {
    edges_.reserve(edges.size());
    for (EntityId id : edges) {
      edges_.push_back(Flatten(state, plane, id));
      widest_ = std::max(widest_, edges_.back().high - edges_.back().low);
    }
    std::sort(edges_.begin(), edges_.end(), [](const FlatEdge& x, const FlatEdge& y) { return x.low < y.low; });
  }

  [[nodiscard]] bool Crossed(const FlatEdge& e) const {
    const auto first = std::lower_bound(edges_.begin(), edges_.end(), e.low - widest_,
                                        [](const FlatEdge& x, double low) { return x.low < low; });
    for (auto it = first; it != edges_.end() && it->low <= e.high; ++it) {
      if (Cross(e, *it)) return true;
    }
    return false;
  }

 private:
  std::vector<FlatEdge> edges_;
  double widest_ = 0.0;
};

// Free-standing loops of existing edges inside a region that holds a created edge join the
// gathered edges, so that they become holes of that region and regions of their own.
bool AddIslands(const SplitFacesState& split, const Plane& plane, const std::vector<PlanarRegion>& regions,
                std::unordered_set<EntityId, IdHash>& gathered) {
  ModelState& state = *split.state;
  std::vector<const PlanarRegion*> touched;
  for (const PlanarRegion& region : regions) {
    if (IsCreated(split, region.boundary)) touched.push_back(&region);
  }
  if (touched.empty()) return false;

  cgmath::BBox3<double> box;
  for (const PlanarRegion* region : touched) {
    for (EntityId id : region->boundary.edges) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      box.Extend(PayloadOf<VertexData>(state, edge.start).position);
      box.Extend(PayloadOf<VertexData>(state, edge.end).position);
    }
  }
  constexpr double pad = cgmath::kDistanceTolerance;
  box.min = {box.min.x - pad, box.min.y - pad, box.min.z - pad};
  box.max = {box.max.x + pad, box.max.y + pad, box.max.z + pad};

  std::unordered_set<EntityId, IdHash> seeds;
  for (EntityId id : gathered) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    seeds.insert(edge.start);
    seeds.insert(edge.end);
  }

  std::vector<EntityId> nearby;
  for (EntityId id : state.EdgesInBox(split.context, box)) {
    if (gathered.contains(id)) continue;
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    if (!box.Contains(PayloadOf<VertexData>(state, edge.start).position) ||
        !box.Contains(PayloadOf<VertexData>(state, edge.end).position)) {
      continue;
    }
    if (!EdgeLiesInPlane(split, plane, id)) continue;
    nearby.push_back(id);
  }
  std::unordered_map<EntityId, std::vector<EntityId>, IdHash> adjacency;
  for (EntityId id : nearby) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    adjacency[edge.start].push_back(id);
    adjacency[edge.end].push_back(id);
  }

  bool grew = false;
  std::unordered_set<EntityId, IdHash> visited;
  for (EntityId first : nearby) {
    if (gathered.contains(first) || visited.contains(first)) continue;
    std::vector<EntityId> component{first};
    visited.insert(first);
    for (std::size_t k = 0; k < component.size(); ++k) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, component[k]);
      for (EntityId end : {edge.start, edge.end}) {
        for (EntityId next : adjacency[end]) {
          if (visited.insert(next).second) component.push_back(next);
        }
      }
    }
    const bool joined = std::any_of(component.begin(), component.end(), [&](EntityId id) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      return seeds.contains(edge.start) || seeds.contains(edge.end);
    });
    if (joined) continue;
    const cgmath::Point2<double> probe =
        plane.Project(PayloadOf<VertexData>(state, PayloadOf<EdgeData>(state, first).start).position);
    for (const PlanarRegion* region : touched) {
      if (!PointInPolygon2D(region->points, probe)) continue;
      gathered.insert(component.begin(), component.end());
      grew = true;
      break;
    }
  }
  return grew;
}

// Whether a live face uses the edge, or the edge it is a piece of: a divided edge's pieces
// have no uses yet, its faces still name the edge itself.
bool BoundsAFace(const SplitFacesState& split, const std::map<EntityId, EntityId>& dividedOf, EntityId id) {
  const auto used = [&](EntityId edge) {
    const std::span<const EntityId> uses = split.state->EdgeUsesOfEdge(split.context, edge);
    return std::any_of(uses.begin(), uses.end(), [&](EntityId use) { return !split.state->RecordAt(use).IsDeleted(); });
  };
  if (used(id)) return true;
  const auto divided = dividedOf.find(id);
  return divided != dividedOf.end() && divided->second != id && used(divided->second);
}

// Created edges, and existing ones that bound no face, that cross another usable edge of the
// plane pass it more than 1e-9 apart in space (edges that meet are divided there): they bound
// no region of the plane, which holds them only near it, so that the regions are found among
// edges that meet at vertices only. An earlier segment of the same drawing can leave such an
// edge across a face's outline; a region bounded by it would cross that outline.
//
// Likewise an existing edge of faces that the plane holds only in part (none of them affected
// here) where it crosses an edge of an affected face: the plane holds it near the segment, but
// its faces tilt against the affected ones and pass them more than 1e-9 apart. The affected
// face's outline is kept; a region bounded by the other edge would reach across it.
void DropCrossingEdges(const SplitFacesState& split, const Plane& plane,
                       const std::vector<const FaceSnapshot*>& affected, std::vector<EntityId>& edges) {
  std::map<EntityId, EntityId> dividedOf;
  for (const auto& [divided, pieces] : split.pieces) {
    for (EntityId piece : pieces) dividedOf.emplace(piece, divided);
  }
  std::unordered_set<EntityId, IdHash> outlines;
  for (const FaceSnapshot* snapshot : affected) {
    for (const LoopRecord& loop : snapshot->loops) {
      for (EntityId id : loop.edges) {
        const auto it = split.pieces.find(id);
        if (it != split.pieces.end()) {
          outlines.insert(it->second.begin(), it->second.end());
        } else {
          outlines.insert(id);
        }
      }
    }
  }
  std::vector<EntityId> candidates;
  std::vector<EntityId> foreign;
  std::vector<EntityId> kept;
  for (EntityId id : edges) {
    if (split.created.contains(id) || !BoundsAFace(split, dividedOf, id)) {
      candidates.push_back(id);
    } else if (outlines.contains(id)) {
      kept.push_back(id);
    } else {
      foreign.push_back(id);
    }
  }
  std::vector<EntityId> dropped;
  if (!candidates.empty()) {
    const FlatEdges flat(*split.state, plane, edges);
    for (EntityId id : candidates) {
      if (flat.Crossed(Flatten(*split.state, plane, id))) dropped.push_back(id);
    }
  }
  if (!foreign.empty() && !kept.empty()) {
    const FlatEdges flat(*split.state, plane, kept);
    for (EntityId id : foreign) {
      if (flat.Crossed(Flatten(*split.state, plane, id))) dropped.push_back(id);
    }
  }
  if (dropped.empty()) return;
  std::erase_if(edges, [&](EntityId id) { return std::find(dropped.begin(), dropped.end(), id) != dropped.end(); });
}

// Whether the insertion divides none of the face's edges.
bool Undivided(const SplitFacesState& split, const FaceSnapshot& snapshot) {
  return std::none_of(snapshot.loops.begin(), snapshot.loops.end(), [&](const LoopRecord& loop) {
    return std::any_of(loop.edges.begin(), loop.edges.end(), [&](EntityId id) {
      const auto it = split.pieces.find(id);
      return it != split.pieces.end() && it->second.size() > 1;
    });
  });
}

// Whether a created edge has an end at one of the face's corners or lies inside it in the plane.
bool HoldsACreatedEdge(const SplitFacesState& split, const Plane& plane, const FaceSnapshot& snapshot) {
  const ModelState& state = *split.state;
  std::set<EntityId> corners;
  for (const LoopRecord& loop : snapshot.loops) {
    for (EntityId id : loop.edges) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      corners.insert(edge.start);
      corners.insert(edge.end);
    }
  }
  std::vector<std::vector<cgmath::Point2<double>>> loops;
  for (const LoopRecord& loop : snapshot.loops) loops.push_back(ProjectLoop(state, plane, loop));
  for (EntityId id : split.created) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    if (corners.contains(edge.start) || corners.contains(edge.end)) return true;
    const cgmath::Point2<double> middle = plane.Project(cgmath::Midpoint(
        PayloadOf<VertexData>(state, edge.start).position, PayloadOf<VertexData>(state, edge.end).position));
    bool inside = PointInPolygon2D(loops.front(), middle);
    for (std::size_t i = 1; inside && i < loops.size(); ++i) inside = !PointInPolygon2D(loops[i], middle);
    if (inside) return true;
  }
  return false;
}

// The faces leave `affected`, and their edges (or the pieces of them) leave the region search
// unless the segment or a face still affected uses them.
void DropFaces(const SplitFacesState& split, const std::vector<const FaceSnapshot*>& dropped,
               std::vector<const FaceSnapshot*>& affected, std::unordered_set<EntityId, IdHash>& gathered) {
  std::erase_if(affected,
                [&](const FaceSnapshot* s) { return std::find(dropped.begin(), dropped.end(), s) != dropped.end(); });
  const auto edgesOf = [&](const FaceSnapshot& snapshot, auto&& take) {
    for (const LoopRecord& loop : snapshot.loops) {
      for (EntityId id : loop.edges) {
        take(id);
        const auto it = split.pieces.find(id);
        if (it != split.pieces.end()) std::for_each(it->second.begin(), it->second.end(), take);
      }
    }
  };
  std::set<EntityId> kept(split.new_edges.begin(), split.new_edges.end());
  kept.insert(split.created.begin(), split.created.end());
  for (const FaceSnapshot* snapshot : affected) edgesOf(*snapshot, [&](EntityId id) { kept.insert(id); });
  for (const FaceSnapshot* snapshot : dropped) {
    edgesOf(*snapshot, [&](EntityId id) {
      if (!kept.contains(id)) gathered.erase(id);
    });
  }
}

// Faces that the insertion leaves as they are (none of their edges divided, no created edge at
// a corner or inside them) and whose edges cross, in the plane, another usable edge gathered
// there, sharing no vertex with it: the plane holds such a face within the tolerance but it
// tilts against the others, passing them more than 1e-9 apart, and the regions of the plane
// cannot be found with its edges. It keeps its shape and is not rebuilt here; its edges that
// bound no other affected face leave the region search (`gathered` and `usable`).
void DropUntouchedCrossingFaces(const SplitFacesState& split, const Plane& plane,
                                std::vector<const FaceSnapshot*>& affected,
                                std::unordered_set<EntityId, IdHash>& gathered, std::vector<EntityId>& usable) {
  if (affected.size() < 2) return;
  const ModelState& state = *split.state;
  std::optional<FlatEdges> flat;
  std::vector<const FaceSnapshot*> dropped;
  for (const FaceSnapshot* snapshot : affected) {
    if (!Undivided(split, *snapshot)) continue;
    if (!flat) flat.emplace(state, plane, usable);
    const bool crosses = std::any_of(snapshot->loops.begin(), snapshot->loops.end(), [&](const LoopRecord& loop) {
      return std::any_of(loop.edges.begin(), loop.edges.end(), [&](EntityId id) {
        return std::binary_search(usable.begin(), usable.end(), id) && flat->Crossed(Flatten(state, plane, id));
      });
    });
    if (crosses && !HoldsACreatedEdge(split, plane, *snapshot)) dropped.push_back(snapshot);
  }
  if (dropped.empty()) return;
  DropFaces(split, dropped, affected, gathered);
  std::erase_if(usable, [&](EntityId id) { return !gathered.contains(id); });
}

// A face the insertion touched, not rebuilt yet, whose loops all lie in the plane: what the
// plane's rebuild may change.
bool IsAffectedInPlane(const SplitFacesState& split, const Plane& plane, const FaceSnapshot& snapshot) {
  if (split.rebuilt.contains(snapshot.face)) return false;
  if (snapshot.loops.empty() || snapshot.loops.front().edges.empty()) return false;
  const ModelState& state = *split.state;
  return std::all_of(snapshot.loops.begin(), snapshot.loops.end(), [&](const LoopRecord& loop) {
    return std::all_of(loop.edges.begin(), loop.edges.end(), [&](EntityId id) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, id);
      return plane.Contains(PayloadOf<VertexData>(state, edge.start).position) &&
             plane.Contains(PayloadOf<VertexData>(state, edge.end).position);
    });
  });
}

// An edge with an end that no other edge meets: a bridge, which bounds no region.
bool Dangles(const SplitFacesState& split, EntityId id) {
  ModelState& state = *split.state;
  const EdgeData& edge = PayloadOf<EdgeData>(state, id);
  if (edge.start == edge.end) return false;
  for (const EntityId end : {edge.start, edge.end}) {
    const std::span<const EntityId> at = state.EdgesAtVertex(split.context, end);
    if (at.size() == 1 && at.front() == id) return true;
  }
  return false;
}

// Whether the plane's rebuild would write nothing: it changes only the affected faces in the
// plane and fills only regions that a created edge bounds. Known without gathering the plane,
// whose trace runs along the whole chain a new edge extends.
bool LeavesPlaneAsItIs(const SplitFacesState& split, const Plane& plane) {
  const auto affected = [&](const FaceSnapshot& snapshot) { return IsAffectedInPlane(split, plane, snapshot); };
  if (std::any_of(split.snapshots.begin(), split.snapshots.end(), affected) ||
      std::any_of(split.made.begin(), split.made.end(), affected)) {
    return false;
  }
  if (!split.options.fill_regions) return true;
  return std::all_of(split.created.begin(), split.created.end(),
                     [&](EntityId id) { return !IsUsable(split, plane, id) || Dangles(split, id); });
}

// `apart`: faces left out of this plane's rebuild (LayersApart).
GatheredPlane GatherPlane(const SplitFacesState& split, const Plane& plane, const std::set<EntityId>& apart = {}) {
  const ModelState& state = *split.state;
  GatheredPlane result;
  std::unordered_set<EntityId, IdHash> gathered(split.new_edges.begin(), split.new_edges.end());

  std::vector<EntityId> created(split.created.begin(), split.created.end());
  std::sort(created.begin(), created.end());
  for (EntityId id : created) {
    if (!IsUsable(split, plane, id)) continue;
    TraceFaceCycle(split, plane, id, false, gathered);
    TraceFaceCycle(split, plane, id, true, gathered);
  }

  std::vector<const FaceSnapshot*> candidates;
  for (const FaceSnapshot& snapshot : split.snapshots) candidates.push_back(&snapshot);
  for (const FaceSnapshot& snapshot : split.made) candidates.push_back(&snapshot);
  for (const FaceSnapshot* candidate : candidates) {
    const FaceSnapshot& snapshot = *candidate;
    if (!IsAffectedInPlane(split, plane, snapshot)) continue;
    result.affected.push_back(&snapshot);
    for (const LoopRecord& loop : snapshot.loops) {
      for (EntityId id : loop.edges) {
        const auto it = split.pieces.find(id);
        if (it != split.pieces.end()) {
          gathered.insert(it->second.begin(), it->second.end());
        } else {
          gathered.insert(id);
        }
      }
    }
  }

  if (!apart.empty()) {
    std::vector<const FaceSnapshot*> dropped;
    for (const FaceSnapshot* snapshot : result.affected) {
      if (apart.contains(snapshot->face)) dropped.push_back(snapshot);
    }
    DropFaces(split, dropped, result.affected, gathered);
  }
  result.edges = UsableSorted(split, plane, gathered);
  DropUntouchedCrossingFaces(split, plane, result.affected, gathered, result.edges);
  DropCrossingEdges(split, plane, result.affected, result.edges);
  result.regions = DiscoverPlanarRegions(state, result.edges, plane);
  if (AddIslands(split, plane, result.regions, gathered)) {
    result.edges = UsableSorted(split, plane, gathered);
    DropCrossingEdges(split, plane, result.affected, result.edges);
    result.regions = DiscoverPlanarRegions(state, result.edges, plane);
  }
  return result;
}

// An edge of the region's loops that crosses another usable edge of the plane, the two
// sharing no vertex, each one's ends strictly on either side of the other in the plane. Both
// lie within 1e-9 of the plane but pass each other more than 1e-9 apart in space (edges that
// meet are divided there): the regions were found as if the two did not cross, and a face
// made from this one would cross itself or another face.
bool RegionCrossesAnEdge(const ModelState& state, const Plane& plane, const FlatEdges& gathered,
                         const PlanarRegion& region) {
  std::set<EntityId> own(region.boundary.edges.begin(), region.boundary.edges.end());
  for (const EdgeLoop& hole : region.holes) own.insert(hole.edges.begin(), hole.edges.end());
  return std::any_of(own.begin(), own.end(),
                     [&](EntityId edge) { return gathered.Crossed(Flatten(state, plane, edge)); });
}

// Every corner of the region within 1e-9 of the plane of the face's corners. A thin face lies
// within 1e-9 of planes that tilt against its own by more than a comparison of normals allows,
// so the region can lie in it while their normals differ.
bool RegionLiesInFacePlane(const ModelState& state, EntityId face, const PlanarRegion& region) {
  const std::optional<Plane> own = FacePlane(state, face);
  if (!own) return false;
  return std::all_of(region.boundary.edges.begin(), region.boundary.edges.end(), [&](EntityId id) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    return own->Contains(PayloadOf<VertexData>(state, edge.start).position) &&
           own->Contains(PayloadOf<VertexData>(state, edge.end).position);
  });
}

// Whether one plane holds the face's corners and the region's within 1e-9. The candidate plane
// can come from an edge a few 1e-9 long and tilt far against a sliver face that holds the
// region, and the sliver's own normal (rounded from corners far apart) can tilt too.
bool RegionFlatWithFace(const ModelState& state, const std::vector<std::vector<cgmath::Point3<double>>>& face,
                        const PlanarRegion& region) {
  PointLoop outline;
  for (std::size_t i = 0; i < region.boundary.edges.size(); ++i) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, region.boundary.edges[i]);
    outline.push_back(PayloadOf<VertexData>(state, region.boundary.reversed[i] ? edge.end : edge.start).position);
  }
  PolygonSet faceFirst = face;
  faceFirst.push_back(outline);
  if (!FindPointOffFlattestPlane(faceFirst).has_value()) return true;
  // The planes tried follow the first loop's normals: a sliver's tilts far against a larger
  // region that one plane holds with it, so the region's outline leads as well.
  PolygonSet outlineFirst{std::move(outline)};
  outlineFirst.insert(outlineFirst.end(), face.begin(), face.end());
  return !FindPointOffFlattestPlane(outlineFirst).has_value();
}

// The angle on a loop's inner side at each of its corners that are in `corners`: it starts at
// `from` and turns counter-clockwise by `turn`; `reach` is the shorter edge there.
struct CornerSector {
  EntityId corner;
  cgmath::Point2<double> at;
  double from = 0.0;
  double turn = 0.0;
  double reach = 0.0;
};

std::vector<CornerSector> CornerSectors(const ModelState& state, const LoopRecord& loop,
                                        const std::vector<cgmath::Point2<double>>& points, bool counterClockwise,
                                        const std::set<EntityId>& corners) {
  std::vector<CornerSector> sectors;
  const std::size_t n = points.size();
  if (n < 3 || n != loop.edges.size()) return sectors;
  for (std::size_t i = 0; i < n; ++i) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, loop.edges[i]);
    const EntityId corner = loop.reversed[i] ? edge.end : edge.start;
    if (!corners.contains(corner)) continue;
    cgmath::Vector2<double> toNext = points[(i + 1) % n] - points[i];
    cgmath::Vector2<double> toPrevious = points[(i + n - 1) % n] - points[i];
    if (!counterClockwise) std::swap(toNext, toPrevious);
    const double next = std::hypot(toNext.x, toNext.y);
    const double previous = std::hypot(toPrevious.x, toPrevious.y);
    if (!(next > 0.0) || !(previous > 0.0)) continue;
    const double from = std::atan2(toNext.y, toNext.x);
    double turn = std::atan2(toPrevious.y, toPrevious.x) - from;
    if (turn <= 0.0) turn += 2.0 * std::numbers::pi;
    sectors.push_back({corner, points[i], from, turn, std::min(next, previous)});
  }
  return sectors;
}

// Points just inside a loop at those of its corners that are in `corners`: on the bisector of
// the corner's angle on the loop's inner side (its left where `counterClockwise`), at most 1e-7
// from the corner and a quarter of the shorter edge there.
std::vector<cgmath::Point2<double>> CornerProbes(const ModelState& state, const LoopRecord& loop,
                                                 const std::vector<cgmath::Point2<double>>& points,
                                                 bool counterClockwise, const std::set<EntityId>& corners) {
  std::vector<cgmath::Point2<double>> probes;
  for (const CornerSector& sector : CornerSectors(state, loop, points, counterClockwise, corners)) {
    const double angle = sector.from + sector.turn / 2.0;
    const double step = std::min(1e-7, 0.25 * sector.reach);
    probes.push_back({sector.at.x + step * std::cos(angle), sector.at.y + step * std::sin(angle)});
  }
  return probes;
}

// Points just inside both sectors, at the same corner, on the bisectors of the angles they
// share that are wider than two directions held parallel: an edge of each one runs inside the
// other there, so that neither one's own bisector need lie in the other.
std::vector<cgmath::Point2<double>> SharedSectorProbes(const CornerSector& a, const CornerSector& b) {
  std::vector<cgmath::Point2<double>> probes;
  if (a.corner != b.corner) return probes;
  const double full = 2.0 * std::numbers::pi;
  const double narrowest = std::acos(cgmath::kParallelCosine);
  double start = std::fmod(b.from - a.from, full);
  if (start < 0.0) start += full;
  const auto probe = [&](double low, double high) {
    if (!(high - low > narrowest)) return;
    const double angle = a.from + (low + high) / 2.0;
    const double step = std::min(1e-7, 0.25 * std::min(a.reach, b.reach));
    probes.push_back({a.at.x + step * std::cos(angle), a.at.y + step * std::sin(angle)});
  };
  if (start < a.turn) probe(start, std::min(a.turn, start + b.turn));
  if (start + b.turn > full) probe(0.0, std::min(a.turn, start + b.turn - full));
  return probes;
}

// Whether the region and the face share an area next to a corner they share: a point just
// inside either one there lies inside both. The face tilts against the plane, which holds it
// at the corner but not where the region's interior point lies, and the face's edges beyond
// the corner leave the plane before they reach the region's edges, so the two do not cross in
// it; one of the corners' angles can hold the other one's.
bool CoverEachOtherAtACorner(const ModelState& state, const Plane& plane, const PlanarRegion& region,
                             const std::vector<LoopRecord>& loops) {
  const auto addCorners = [&](const LoopRecord& loop, std::set<EntityId>& corners) {
    for (std::size_t i = 0; i < loop.edges.size(); ++i) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, loop.edges[i]);
      corners.insert(loop.reversed[i] ? edge.end : edge.start);
    }
  };
  std::set<EntityId> faceCorners;
  for (const LoopRecord& loop : loops) addCorners(loop, faceCorners);
  std::set<EntityId> regionCorners;
  addCorners(region.boundary, regionCorners);
  std::vector<std::vector<cgmath::Point2<double>>> holes;
  for (const EdgeLoop& hole : region.holes) holes.push_back(ProjectLoop(state, plane, hole));
  const auto inRegion = [&](const cgmath::Point2<double>& probe) {
    return PointInPolygon2D(region.points, probe) &&
           std::none_of(holes.begin(), holes.end(), [&](const auto& hole) { return PointInPolygon2D(hole, probe); });
  };
  std::set<EntityId> shared;
  std::set_intersection(faceCorners.begin(), faceCorners.end(), regionCorners.begin(), regionCorners.end(),
                        std::inserter(shared, shared.end()));
  if (shared.empty()) return false;
  for (const cgmath::Point2<double>& probe : CornerProbes(state, region.boundary, region.points, true, shared)) {
    if (inRegion(probe) && PointInFaceLoops(state, plane, loops, probe)) return true;
  }
  const bool counterClockwise = SignedArea2D(ProjectLoop(state, plane, loops.front())) > 0.0;
  for (const LoopRecord& loop : loops) {
    for (const cgmath::Point2<double>& probe :
         CornerProbes(state, loop, ProjectLoop(state, plane, loop), counterClockwise, shared)) {
      if (inRegion(probe) && PointInFaceLoops(state, plane, loops, probe)) return true;
    }
  }
  // Or the two angles cross, each holding an edge of the other.
  const std::vector<CornerSector> regionSectors = CornerSectors(state, region.boundary, region.points, true, shared);
  for (const LoopRecord& loop : loops) {
    for (const CornerSector& faceSector :
         CornerSectors(state, loop, ProjectLoop(state, plane, loop), counterClockwise, shared)) {
      for (const CornerSector& regionSector : regionSectors) {
        for (const cgmath::Point2<double>& probe : SharedSectorProbes(regionSector, faceSector)) {
          if (inRegion(probe) && PointInFaceLoops(state, plane, loops, probe)) return true;
        }
      }
    }
  }
  return false;
}

// Adds the live faces that use the edge.
void AddFacesOfEdge(ModelState& state, std::uint64_t context, EntityId edge, std::set<EntityId>& faces) {
  for (EntityId use : state.EdgeUsesOfEdge(context, edge)) {
    ConstRecordRef record = state.RecordAt(use);
    if (!record.IsDeleted()) faces.insert(record.As<EdgeUseData>().face);
  }
}

// The face's data where it is live, has loops and is none of the plane's affected faces: a
// face beside the rebuild that a region of the plane could cover. Null otherwise.
const FaceData* FaceBesideTheRebuild(const ModelState& state, const GatheredPlane& gathered, EntityId face) {
  ConstRecordRef record = state.RecordAt(face);
  if (record.IsDeleted()) return nullptr;
  const bool handled = std::any_of(gathered.affected.begin(), gathered.affected.end(),
                                   [&](const FaceSnapshot* s) { return s->face == face; });
  if (handled) return nullptr;
  const FaceData& data = record.As<FaceData>();
  return data.loops.empty() ? nullptr : &data;
}

// Along the plane's normal, how far a face made from the region would lie from the surface
// midway at `middle` over `own` at the plane's point `q`; nothing where either one does not face
// along the plane. Defined below, with the surfaces of faces' loops.
std::optional<double> RegionSurfaceOff(const ModelState& state, const Plane& plane, const PlanarRegion& region,
                                       const Plane& own, double middle, const cgmath::Point2<double>& q);

// Whether a point just inside the region at one of its corners lies in the face, the corner
// within 1e-9 of the face's surface (midway between its outline's heights over its plane), or
// the surface of a face made from the region within 1e-9 of the face's there: the region
// covers the face next to that corner.
bool HoldsACornerOfTheRegion(const ModelState& state, const Plane& plane, const PlanarRegion& region, EntityId face,
                             const std::vector<LoopRecord>& loops) {
  const std::vector<std::vector<cgmath::Point3<double>>> points =
      FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
  if (points.empty()) return false;
  const Plane own = PlaneOfPolygon(points);
  if (!IsFinitePoint(own.normal)) return false;
  const auto height = [&](const cgmath::Point3<double>& p) { return cgmath::Dot(p - own.origin, own.normal); };
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (const cgmath::Point3<double>& p : points.front()) {
    low = std::min(low, height(p));
    high = std::max(high, height(p));
  }
  const double middle = (low + high) / 2.0;
  std::set<EntityId> near;
  for (std::size_t i = 0; i < region.boundary.edges.size(); ++i) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, region.boundary.edges[i]);
    const EntityId corner = region.boundary.reversed[i] ? edge.end : edge.start;
    const cgmath::Point3<double>& p = PayloadOf<VertexData>(state, corner).position;
    const double off = height(p) - middle;
    if (std::abs(off) <= cgmath::kDistanceTolerance) {
      near.insert(corner);
      continue;
    }
    // A corner up to 2e-9 off (the region's surface holds its corners within 1e-9) where the
    // region's surface tilts to within 1e-9 of the face's: the faces would meet beside it.
    if (std::abs(off) > 2.0 * cgmath::kDistanceTolerance) continue;
    const std::optional<double> apart = RegionSurfaceOff(state, plane, region, own, middle, plane.Project(p));
    if (apart && std::abs(*apart) <= cgmath::kDistanceTolerance) near.insert(corner);
  }
  if (near.empty()) return false;
  std::vector<std::vector<cgmath::Point2<double>>> holes;
  for (const EdgeLoop& hole : region.holes) holes.push_back(ProjectLoop(state, plane, hole));
  for (const cgmath::Point2<double>& probe : CornerProbes(state, region.boundary, region.points, true, near)) {
    if (!PointInPolygon2D(region.points, probe)) continue;
    if (std::any_of(holes.begin(), holes.end(), [&](const auto& hole) { return PointInPolygon2D(hole, probe); }))
      continue;
    if (PointInFaceLoops(state, plane, loops, probe)) return true;
  }
  return false;
}

// Whether a point just inside the face at one of its corners where `isNear` holds (taking the
// corner's position) lies in the region.
template <typename IsNear>
bool CoversACornerOfTheFaceWhere(const ModelState& state, const Plane& plane, const PlanarRegion& region,
                                 const std::vector<LoopRecord>& loops, IsNear isNear) {
  std::set<EntityId> near;
  for (const LoopRecord& loop : loops) {
    for (std::size_t i = 0; i < loop.edges.size(); ++i) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, loop.edges[i]);
      const EntityId corner = loop.reversed[i] ? edge.end : edge.start;
      if (isNear(PayloadOf<VertexData>(state, corner).position)) near.insert(corner);
    }
  }
  if (near.empty()) return false;
  std::vector<std::vector<cgmath::Point2<double>>> holes;
  for (const EdgeLoop& hole : region.holes) holes.push_back(ProjectLoop(state, plane, hole));
  const bool counterClockwise = SignedArea2D(ProjectLoop(state, plane, loops.front())) > 0.0;
  for (const LoopRecord& loop : loops) {
    for (const cgmath::Point2<double>& probe :
         CornerProbes(state, loop, ProjectLoop(state, plane, loop), counterClockwise, near)) {
      if (!PointInPolygon2D(region.points, probe)) continue;
      if (std::any_of(holes.begin(), holes.end(), [&](const auto& hole) { return PointInPolygon2D(hole, probe); }))
        continue;
      if (PointInFaceLoops(state, plane, loops, probe)) return true;
    }
  }
  return false;
}

// Whether a point just inside the face at one of its corners lies in the region, the corner
// within 2e-9 of the plane (which holds the region's corners within 1e-9 on one side of it and
// can hold the face's on the other): a small face that the region's outline passes 1.5e-9
// above, holding neither the region's interior point nor a corner of it.
bool CoversACornerOfTheFace(const ModelState& state, const Plane& plane, const PlanarRegion& region,
                            const std::vector<LoopRecord>& loops) {
  return CoversACornerOfTheFaceWhere(state, plane, region, loops, [&](const cgmath::Point3<double>& p) {
    return std::abs(cgmath::Dot(p - plane.origin, plane.normal)) <= 2.0 * cgmath::kDistanceTolerance;
  });
}

// Along the plane's normal, how far a face made from the region would lie from the face of
// `loops` at the plane's point `q`, each surface midway between its outline's heights; nothing
// where either one does not face along the plane. Defined below, with the surfaces of loops.
std::optional<double> RegionGapToLoops(const ModelState& state, const Plane& plane, const PlanarRegion& region,
                                       const std::vector<LoopRecord>& loops, const cgmath::Point2<double>& q);

// Whether an edge of the region's outline crosses an edge of the face's loops in the plane,
// the two sharing no vertex, the face's edge within 2e-9 of the plane at the crossing (the plane
// holds the region's corners within 1e-9 on one side and can hold the face's on the other).
// Outlines that cross share an area beside the crossing: a face tilted against the plane that
// the region's edges pass 1e-9 to 2e-9 above, holding neither the region's interior point nor
// a corner of it, nor the region one of its own. Or the face's edge lies farther off, but a face
// made from the region would lie within 1e-9 of the face there: one tilted 1e-9 to 3e-9 off it.
bool OutlinesCross(const ModelState& state, const Plane& plane, const PlanarRegion& region,
                   const std::vector<LoopRecord>& loops) {
  struct Corner {
    EntityId id;
    cgmath::Point2<double> at;
    double height;
  };
  const auto corners = [&](const LoopRecord& loop) {
    std::vector<Corner> list;
    for (std::size_t i = 0; i < loop.edges.size(); ++i) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, loop.edges[i]);
      const EntityId id = loop.reversed[i] ? edge.end : edge.start;
      const cgmath::Point3<double>& p = PayloadOf<VertexData>(state, id).position;
      list.push_back({id, plane.Project(p), cgmath::Dot(p - plane.origin, plane.normal)});
    }
    return list;
  };
  const auto cross = [](const cgmath::Vector2<double>& u, const cgmath::Vector2<double>& v) {
    return u.x * v.y - u.y * v.x;
  };
  const std::vector<Corner> outline = corners(region.boundary);
  for (const LoopRecord& loop : loops) {
    const std::vector<Corner> face = corners(loop);
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const Corner& a = outline[i];
      const Corner& b = outline[(i + 1) % outline.size()];
      for (std::size_t j = 0; j < face.size(); ++j) {
        const Corner& c = face[j];
        const Corner& d = face[(j + 1) % face.size()];
        if (a.id == c.id || a.id == d.id || b.id == c.id || b.id == d.id) continue;
        const double sc = cross(b.at - a.at, c.at - a.at);
        const double sd = cross(b.at - a.at, d.at - a.at);
        const double sa = cross(d.at - c.at, a.at - c.at);
        const double sb = cross(d.at - c.at, b.at - c.at);
        if (!((sc > 0.0 && sd < 0.0) || (sc < 0.0 && sd > 0.0))) continue;
        if (!((sa > 0.0 && sb < 0.0) || (sa < 0.0 && sb > 0.0))) continue;
        const double s = sc / (sc - sd);  // along c–d
        const double height = c.height + s * (d.height - c.height);
        if (std::abs(height) <= 2.0 * cgmath::kDistanceTolerance) return true;
        const std::optional<double> gap = RegionGapToLoops(state, plane, region, loops, c.at + s * (d.at - c.at));
        if (gap && std::abs(*gap) <= cgmath::kDistanceTolerance) return true;
      }
    }
  }
  return false;
}

bool RegionLiesInAFaceAround(const SplitFacesState& split, const Plane& plane, const GatheredPlane& gathered,
                             const PlanarRegion& region, const std::set<EntityId>& seen);

// A live face beside the region (through an edge of its outer loop), facing along the plane
// and not being rebuilt here, that holds the region's interior point: the region lies over
// that face, and a face made from it would overlap it. Such a face lies within the tolerance
// of the plane at the region's edges but not everywhere, so no candidate plane holds it.
bool RegionLiesOverAnotherFace(const SplitFacesState& split, const Plane& plane, const GatheredPlane& gathered,
                               const PlanarRegion& region) {
  ModelState& state = *split.state;
  // Faces at the region's corners, not only along its edges: where the plane tilts by a few
  // 1e-10 against an old face, the old face's edges beside the region may not be usable in it,
  // and the region's boundary may touch the old face only at corners.
  std::set<EntityId> corners;
  for (EntityId edge : region.boundary.edges) {
    const EdgeData& data = PayloadOf<EdgeData>(state, edge);
    corners.insert(data.start);
    corners.insert(data.end);
  }
  std::set<EntityId> edges;
  for (EntityId corner : corners) {
    const std::span<const EntityId> at = state.EdgesAtVertex(split.context, corner);
    edges.insert(at.begin(), at.end());
  }
  // A divided edge's pieces have no uses yet: its faces still name the edge itself.
  for (const auto& [divided, pieces] : split.pieces) {
    if (std::any_of(pieces.begin(), pieces.end(), [&](EntityId piece) { return edges.contains(piece); })) {
      edges.insert(divided);
    }
  }
  // And the faces that enclose the segment without touching it (see SnapshotAffectedFaces),
  // and those that an earlier plane of this insertion made in their place.
  std::set<EntityId> faces;
  for (const FaceSnapshot& snapshot : split.snapshots) faces.insert(snapshot.face);
  for (const FaceSnapshot& snapshot : split.made) faces.insert(snapshot.face);
  // And faces whose edges pass the region without touching it: a face tilted against the
  // plane can hold a corner of the region while its outline leaves the plane nearby. The plane
  // holds the region's corners and such a face within 1e-9 each, on either side of it, so the
  // face's edges can pass 2e-9 from the corners' box (a sliver 1.5e-9 above a face it covers).
  cgmath::BBox3<double> box;
  for (EntityId corner : corners) box.Extend(PayloadOf<VertexData>(state, corner).position);
  for (EntityId edge : state.EdgesInBox(split.context, box.Widened(2.0 * cgmath::kDistanceTolerance)))
    edges.insert(edge);
  for (EntityId edge : edges) AddFacesOfEdge(state, split.context, edge, faces);
  for (EntityId face : faces) {
    const FaceData* beside = FaceBesideTheRebuild(state, gathered, face);
    if (beside == nullptr) continue;
    const FaceData& data = *beside;
    const std::vector<std::vector<cgmath::Point3<double>>> points =
        FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
    const std::optional<cgmath::Vector3<double>> normal = NewellNormal(points.front());
    const bool facing = normal && std::abs(cgmath::Dot(*normal, plane.normal)) >= cgmath::kParallelCosine;
    if (!facing && !RegionLiesInFacePlane(state, face, region) && !RegionFlatWithFace(state, points, region)) continue;
    // Over the pieces of its divided edges: a corner of the region can lie where this
    // insertion divided one of the face's edges.
    std::vector<LoopRecord> loops;
    bool divided = false;
    for (const LoopRecord& loop : FaceLoopRecords(state, data)) loops.push_back(LoopOverPieces(split, loop, divided));
    if (PointInFaceLoops(state, plane, loops, region.interiorPoint)) return true;
    if (CoverEachOtherAtACorner(state, plane, region, loops)) return true;
    if (HoldsACornerOfTheRegion(state, plane, region, face, loops)) return true;
    if (CoversACornerOfTheFace(state, plane, region, loops)) return true;
    if (OutlinesCross(state, plane, region, loops)) return true;
  }
  return RegionLiesInAFaceAround(split, plane, gathered, region, faces);
}

// Whether a live face facing along the plane, not rebuilt here, shares a corner with the
// region and covers it next to that corner (CoverEachOtherAtACorner): there the two meet, so
// a face made from the region would overlap it. The plane can hold the pieces of a line over
// a face that tilts against that face's neighbours, where the whole line did not lie in it.
bool CoversAnotherFaceAtACorner(const SplitFacesState& split, const Plane& plane, const GatheredPlane& gathered,
                                const FaceSnapshot& source, const PlanarRegion& region) {
  ModelState& state = *split.state;
  // Only at corners inside the divided face: at a corner of its outline (over the pieces of its
  // divided edges) the face itself would already cover the other one.
  std::vector<EntityId> outline;
  for (const LoopRecord& loop : source.loops) {
    for (EntityId id : loop.edges) {
      const EdgeData& data = PayloadOf<EdgeData>(state, id);
      outline.push_back(data.start);
      outline.push_back(data.end);
      const auto pieces = split.pieces.find(id);
      if (pieces == split.pieces.end()) continue;
      for (EntityId piece : pieces->second) {
        const EdgeData& part = PayloadOf<EdgeData>(state, piece);
        outline.push_back(part.start);
        outline.push_back(part.end);
      }
    }
  }
  std::sort(outline.begin(), outline.end());
  std::set<EntityId> edges;
  for (EntityId edge : region.boundary.edges) {
    const EdgeData& data = PayloadOf<EdgeData>(state, edge);
    for (EntityId corner : {data.start, data.end}) {
      if (std::binary_search(outline.begin(), outline.end(), corner)) continue;
      const std::span<const EntityId> at = state.EdgesAtVertex(split.context, corner);
      edges.insert(at.begin(), at.end());
    }
  }
  if (edges.empty()) return false;
  // A divided edge's pieces have no uses yet: its faces still name the edge itself.
  for (const auto& [divided, pieces] : split.pieces) {
    if (std::any_of(pieces.begin(), pieces.end(), [&](EntityId piece) { return edges.contains(piece); })) {
      edges.insert(divided);
    }
  }
  std::set<EntityId> faces;
  for (EntityId edge : edges) AddFacesOfEdge(state, split.context, edge, faces);
  for (EntityId face : faces) {
    const FaceData* beside = FaceBesideTheRebuild(state, gathered, face);
    if (beside == nullptr) continue;
    const FaceData& data = *beside;
    const std::vector<std::vector<cgmath::Point3<double>>> points =
        FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
    const std::optional<cgmath::Vector3<double>> normal = NewellNormal(points.front());
    const bool facing = normal && std::abs(cgmath::Dot(*normal, plane.normal)) >= cgmath::kParallelCosine;
    if (!facing && !RegionLiesInFacePlane(state, face, region)) continue;
    std::vector<LoopRecord> loops;
    bool divided = false;
    for (const LoopRecord& loop : FaceLoopRecords(state, data)) loops.push_back(LoopOverPieces(split, loop, divided));
    if (CoverEachOtherAtACorner(state, plane, region, loops)) return true;
  }
  return false;
}

// Whether the region that takes the divided face's place runs along an edge that is neither
// one of the face's (or a piece of one) nor made here, and lies over another face there: a
// piece of the face's outline can leave the plane (through a vertex 1.9e-9 off it), so that
// the region reaches past the outline into a loop beside the face, over a face it covers.
bool ReachesPastItsFaceOverAnother(const SplitFacesState& split, const Plane& plane, const GatheredPlane& gathered,
                                   const FaceSnapshot& source, const PlanarRegion& region) {
  // The outline is gathered only once an edge that is not new is met: most are new.
  std::vector<EntityId> outline;
  bool gatheredOutline = false;
  const auto onOutline = [&](EntityId id) {
    if (!gatheredOutline) {
      gatheredOutline = true;
      for (const LoopRecord& loop : source.loops) {
        for (EntityId edge : loop.edges) {
          outline.push_back(edge);
          const auto pieces = split.pieces.find(edge);
          if (pieces != split.pieces.end()) outline.insert(outline.end(), pieces->second.begin(), pieces->second.end());
        }
      }
      std::sort(outline.begin(), outline.end());
    }
    return std::binary_search(outline.begin(), outline.end(), id);
  };
  const bool past = std::any_of(region.boundary.edges.begin(), region.boundary.edges.end(),
                                [&](EntityId id) { return !split.created.contains(id) && !onOutline(id); });
  return past && RegionLiesOverAnotherFace(split, plane, gathered, region);
}

// A face's plane placed midway between its outline's extreme corners, seen from a plane along it.
struct MidwaySurface {
  Plane own;
  double middle = 0.0;
  double along = 0.0;  // own normal · the plane's

  // Over the plane's point `q`, along the plane's normal. From differences to the face's
  // origin, so that coordinates near 1e7 do not round them.
  [[nodiscard]] double HeightOver(const Plane& plane, const cgmath::Point2<double>& q) const {
    const cgmath::Vector3<double> fromFace = (plane.origin - own.origin) + q.x * plane.xAxis + q.y * plane.yAxis;
    return (middle - cgmath::Dot(fromFace, own.normal)) / along;
  }
};

// Read from the loops' edge records, erased ones included (a divided edge's pieces have no uses
// yet); nothing where the loops have no normal or it does not face along the plane.
std::optional<MidwaySurface> SurfaceOf(const ModelState& state, const Plane& plane,
                                       const std::vector<LoopRecord>& records) {
  PolygonSet loops;
  for (const LoopRecord& loop : records) {
    PointLoop& points = loops.emplace_back();
    for (std::size_t i = 0; i < loop.edges.size(); ++i) {
      const EdgeData& edge = PayloadOf<EdgeData>(state, loop.edges[i]);
      points.push_back(PayloadOf<VertexData>(state, loop.reversed[i] ? edge.end : edge.start).position);
    }
  }
  if (loops.empty() || loops.front().size() < 3) return std::nullopt;
  const Plane own = PlaneOfPolygon(loops);
  const double along = cgmath::Dot(own.normal, plane.normal);
  if (!IsFinitePoint(own.normal) || !(std::abs(along) >= cgmath::kParallelCosine)) return std::nullopt;
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (const cgmath::Point3<double>& p : loops.front()) {
    const double height = cgmath::Dot(p - own.origin, own.normal);
    low = std::min(low, height);
    high = std::max(high, height);
  }
  return MidwaySurface{own, (low + high) / 2.0, along};
}

std::optional<double> RegionSurfaceOff(const ModelState& state, const Plane& plane, const PlanarRegion& region,
                                       const Plane& own, double middle, const cgmath::Point2<double>& q) {
  const double along = cgmath::Dot(own.normal, plane.normal);
  if (!(std::abs(along) >= cgmath::kParallelCosine)) return std::nullopt;
  const std::optional<MidwaySurface> made = SurfaceOf(state, plane, {region.boundary});
  if (!made) return std::nullopt;
  return made->HeightOver(plane, q) - MidwaySurface{own, middle, along}.HeightOver(plane, q);
}

std::optional<double> RegionGapToLoops(const ModelState& state, const Plane& plane, const PlanarRegion& region,
                                       const std::vector<LoopRecord>& loops, const cgmath::Point2<double>& q) {
  const std::optional<MidwaySurface> made = SurfaceOf(state, plane, {region.boundary});
  const std::optional<MidwaySurface> face = SurfaceOf(state, plane, loops);
  if (!made || !face) return std::nullopt;
  return made->HeightOver(plane, q) - face->HeightOver(plane, q);
}

// How far the face's surface lies along the plane's normal over the plane's point `q`.
std::optional<double> SurfaceHeight(const ModelState& state, const Plane& plane, const FaceSnapshot& snapshot,
                                    const cgmath::Point2<double>& q) {
  const std::optional<MidwaySurface> surface = SurfaceOf(state, plane, snapshot.loops);
  if (!surface) return std::nullopt;
  return surface->HeightOver(plane, q);
}

// A live face not rebuilt here, other than `seen`, whose outline encloses the region without
// coming near it: its loops hold the region's interior point, over which its surface passes
// within 2e-9 of the plane (or the region lies in the face's plane, RegionLiesInFacePlane and
// RegionFlatWithFace). A loop closed inside a face that none of its edges touch. Its outline
// crosses a ray from the interior point across the context; the ray's box is widened by how
// far a face that faces along the plane can rise over it, its far edges tilting off the plane.
bool RegionLiesInAFaceAround(const SplitFacesState& split, const Plane& plane, const GatheredPlane& gathered,
                             const PlanarRegion& region, const std::set<EntityId>& seen) {
  ModelState& state = *split.state;
  const cgmath::Point2<double> inner = region.interiorPoint;
  // From the point in the plane, moved into the context's box: a flat context has no depth,
  // and the plane can pass 1e-9 beside it.
  const cgmath::BBox3<double> context = state.ContextBoxOf(split.context);
  const cgmath::Point3<double> lifted = plane.origin + inner.x * plane.xAxis + inner.y * plane.yAxis;
  if (context.IsEmpty() || !context.Widened(1e-6).Contains(lifted)) return false;
  const cgmath::Point3<double> from{std::clamp(lifted.x, context.min.x, context.max.x),
                                    std::clamp(lifted.y, context.min.y, context.max.y),
                                    std::clamp(lifted.z, context.min.z, context.max.z)};
  std::optional<ContextRay> ray = RayAcrossContext(state, split.context, plane, from);
  if (!ray) return false;
  const double tilt = std::sqrt(1.0 - cgmath::kParallelCosine * cgmath::kParallelCosine);
  ray->box = ray->box.Widened(1e-6 + tilt * cgmath::Distance(ray->from, ray->to));
  const cgmath::Point2<double> far = plane.Project(ray->to);
  const auto side = [](const cgmath::Point2<double>& a, const cgmath::Point2<double>& b,
                       const cgmath::Point2<double>& c) {
    const double turn = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return (turn > 0.0) - (turn < 0.0);
  };
  std::set<EntityId> faces;
  for (EntityId id : state.EdgesInBox(split.context, ray->box)) {
    const FlatEdge edge = Flatten(state, plane, id);
    // Touching counts as crossing: an outline through the ray at a corner.
    if (side(inner, far, edge.a) * side(inner, far, edge.b) > 0) continue;
    if (side(edge.a, edge.b, inner) * side(edge.a, edge.b, far) > 0) continue;
    AddFacesOfEdge(state, split.context, id, faces);
  }
  for (EntityId face : faces) {
    if (seen.contains(face)) continue;
    const FaceData* beside = FaceBesideTheRebuild(state, gathered, face);
    if (beside == nullptr) continue;
    const FaceData& data = *beside;
    std::vector<LoopRecord> loops;
    bool divided = false;
    for (const LoopRecord& loop : FaceLoopRecords(state, data)) loops.push_back(LoopOverPieces(split, loop, divided));
    if (!PointInFaceLoops(state, plane, loops, inner)) continue;
    const std::optional<MidwaySurface> surface = SurfaceOf(state, plane, loops);
    if (surface && std::abs(surface->HeightOver(plane, inner)) <= 2.0 * cgmath::kDistanceTolerance) return true;
    if (RegionLiesInFacePlane(state, face, region)) return true;
    if (RegionFlatWithFace(state, FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity()), region))
      return true;
  }
  return false;
}

// Whether a part of the divided face, as a face of its own (its surface midway between its
// outline's heights, SurfaceHeight), holds within 1e-9 a corner of another live face along the
// plane that the whole face's surface passes farther off, a point just inside that face at the
// corner lying in the part: corners that the division adds off the face's surface tilt the part
// onto a face under or over it, and the two would overlap.
bool PartTiltsOntoAnotherFace(const SplitFacesState& split, const Plane& plane, const GatheredPlane& gathered,
                              const FaceSnapshot& source, const std::vector<LoopRecord>& part,
                              const PlanarRegion& region) {
  ModelState& state = *split.state;
  const std::optional<MidwaySurface> onPart = SurfaceOf(state, plane, part);
  const std::optional<MidwaySurface> onWhole = SurfaceOf(state, plane, source.loops);
  if (!onPart || !onWhole) return false;
  // The two surfaces are planes: where they meet at every corner of the part they are one
  // over all of it.
  bool tilted = false;
  cgmath::BBox3<double> box;
  for (EntityId id : region.boundary.edges) {
    const EdgeData& edge = PayloadOf<EdgeData>(state, id);
    for (EntityId end : {edge.start, edge.end}) {
      const cgmath::Point3<double>& p = PayloadOf<VertexData>(state, end).position;
      box.Extend(p);
      const cgmath::Point2<double> q = plane.Project(p);
      tilted = tilted || onPart->HeightOver(plane, q) != onWhole->HeightOver(plane, q);
    }
  }
  if (!tilted) return false;
  std::set<EntityId> faces;
  for (EntityId edge : state.EdgesInBox(split.context, box.Widened(cgmath::kDistanceTolerance))) {
    AddFacesOfEdge(state, split.context, edge, faces);
  }
  const auto isNear = [&](const cgmath::Point3<double>& p) {
    const cgmath::Point2<double> q = plane.Project(p);
    const double height = cgmath::Dot(p - plane.origin, plane.normal);
    return std::abs(height - onPart->HeightOver(plane, q)) <= cgmath::kDistanceTolerance &&
           std::abs(height - onWhole->HeightOver(plane, q)) > cgmath::kDistanceTolerance;
  };
  for (EntityId face : faces) {
    if (face == source.face) continue;
    const FaceData* beside = FaceBesideTheRebuild(state, gathered, face);
    if (beside == nullptr) continue;
    const FaceData& data = *beside;
    const std::optional<cgmath::Vector3<double>> normal =
        NewellNormal(FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity()).front());
    if (!normal || !(std::abs(cgmath::Dot(*normal, plane.normal)) >= cgmath::kParallelCosine)) continue;
    std::vector<LoopRecord> loops;
    bool divided = false;
    for (const LoopRecord& loop : FaceLoopRecords(state, data)) loops.push_back(LoopOverPieces(split, loop, divided));
    if (CoversACornerOfTheFaceWhere(state, plane, region, loops, isNear)) return true;
  }
  return false;
}

// The faces to leave out of the plane's rebuild where its region lies in two affected faces
// that existed before the insertion and lie more than 1e-9 apart over the region: layers that
// the plane holds within 1e-9 each, one over the other. Those of them that no created edge
// touches (HoldsACreatedEdge) stay as they are; nothing where that leaves none of the two, or
// where they lie together (an overlap the plane cannot resolve).
std::set<EntityId> LayersApart(const SplitFacesState& split, const Plane& plane, const PlanarRegion& region,
                               const std::vector<const FaceSnapshot*>& containing) {
  const auto madeHere = [&](const FaceSnapshot* s) {
    return std::any_of(split.made.begin(), split.made.end(), [&](const FaceSnapshot& m) { return &m == s; });
  };
  if (std::any_of(containing.begin(), containing.end(), madeHere)) return {};
  std::vector<double> heights;
  for (const FaceSnapshot* s : containing) {
    const std::optional<double> height = SurfaceHeight(*split.state, plane, *s, region.interiorPoint);
    if (!height) return {};
    heights.push_back(*height);
  }
  for (std::size_t i = 0; i < heights.size(); ++i) {
    for (std::size_t j = i + 1; j < heights.size(); ++j) {
      if (!(std::abs(heights[i] - heights[j]) > cgmath::kDistanceTolerance)) return {};
    }
  }
  std::set<EntityId> apart;
  for (const FaceSnapshot* s : containing) {
    if (!HoldsACreatedEdge(split, plane, *s)) apart.insert(s->face);
  }
  if (apart.size() == containing.size()) return {};
  return apart;
}

// The distance in the plane from the point to the nearest edge of the loops.
double DistanceToLoops(const ModelState& state, const Plane& plane, const std::vector<LoopRecord>& loops,
                       const cgmath::Point2<double>& point) {
  double nearest = std::numeric_limits<double>::infinity();
  for (const LoopRecord& loop : loops) {
    const std::vector<cgmath::Point2<double>> corners = ProjectLoop(state, plane, loop);
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const cgmath::Point2<double>& a = corners[i];
      const cgmath::Vector2<double> ab = corners[(i + 1) % corners.size()] - a;
      const cgmath::Vector2<double> ap = point - a;
      const double length = cgmath::LengthSquared(ab);
      const double t = length > 0.0 ? std::clamp(cgmath::Dot(ap, ab) / length, 0.0, 1.0) : 0.0;
      nearest = std::min(nearest, cgmath::Length(ap - t * ab));
    }
  }
  return nearest;
}

// Of the faces whose loops hold the region's interior point (indexes into `affected`), the one
// whose only loop is the region's outline, where each of the others holds the region only
// within the tolerance of its own outline: its interior point within 1e-9 of it and every
// corner within 4e-9 (coordinates near 1e7 round by 1e-9 each). Such a region is a sliver
// thinner than that rounding, between near-collinear edges, and belongs to the face it
// outlines. Nothing otherwise.
std::optional<std::size_t> FaceOutlinedBySliver(const ModelState& state, const Plane& plane,
                                                const std::vector<const FaceSnapshot*>& affected,
                                                const PlanarRegion& region,
                                                const std::vector<std::size_t>& containing) {
  if (!region.holes.empty()) return std::nullopt;
  LoopRecord reversed = region.boundary;
  ReverseLoop(reversed);
  const LoopKey forward = CanonicalLoopKey(region.boundary);
  const LoopKey backward = CanonicalLoopKey(reversed);
  std::optional<std::size_t> own;
  for (std::size_t i : containing) {
    const std::vector<LoopRecord>& loops = affected[i]->loops;
    if (loops.size() != 1) continue;
    const LoopKey key = CanonicalLoopKey(loops.front());
    if (key != forward && key != backward) continue;
    if (own) return std::nullopt;
    own = i;
  }
  if (!own) return std::nullopt;
  constexpr double kCornerReach = 4.0 * cgmath::kDistanceTolerance;
  for (std::size_t i : containing) {
    if (i == *own) continue;
    const std::vector<LoopRecord>& loops = affected[i]->loops;
    if (!(DistanceToLoops(state, plane, loops, region.interiorPoint) <= cgmath::kDistanceTolerance)) {
      return std::nullopt;
    }
    for (const cgmath::Point2<double>& corner : region.points) {
      if (!(DistanceToLoops(state, plane, loops, corner) <= kCornerReach)) return std::nullopt;
    }
  }
  return own;
}

// The area of a face's loops in the plane (the outline's less the holes') and how far the
// areas of parts over the same corners may differ from it: the rounding of the shoelace's
// terms, and pieces of divided edges running through vertices up to 2e-9 beside them.
struct LoopsArea {
  double area = 0.0;
  double slack = 0.0;
};

LoopsArea AreaOfLoops(const ModelState& state, const Plane& plane, const std::vector<LoopRecord>& loops) {
  LoopsArea measured;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const std::vector<cgmath::Point2<double>> points = ProjectLoop(state, plane, loops[l]);
    if (points.empty()) continue;
    const cgmath::Point2<double> first = points.front();
    double twice = 0.0, terms = 0.0, length = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const cgmath::Vector2<double> p = points[i] - first;
      const cgmath::Vector2<double> q = points[(i + 1) % points.size()] - first;
      twice += p.x * q.y - q.x * p.y;
      terms += std::abs(p.x * q.y) + std::abs(q.x * p.y);
      length += cgmath::Length(q - p);
    }
    measured.area += (l == 0 ? 0.5 : -0.5) * std::abs(twice);
    measured.slack += 2.0 * cgmath::kDistanceTolerance * length + 1e-12 * terms;
  }
  return measured;
}

// Whether the region lies over the face of the plane's gathering (in it, or sharing a corner,
// a corner of the face or a crossing of outlines with it), over its divided edges' pieces.
bool RegionLiesOverFace(const SplitFacesState& split, const Plane& plane, const PlanarRegion& region,
                        const FaceSnapshot& face) {
  const ModelState& state = *split.state;
  std::vector<LoopRecord> loops;
  bool divided = false;
  for (const LoopRecord& loop : face.loops) loops.push_back(LoopOverPieces(split, loop, divided));
  return PointInFaceLoops(state, plane, loops, region.interiorPoint) ||
         CoverEachOtherAtACorner(state, plane, region, loops) || CoversACornerOfTheFace(state, plane, region, loops) ||
         OutlinesCross(state, plane, region, loops);
}

struct RegionFace {
  const FaceSnapshot* source = nullptr;
  std::vector<LoopRecord> loops;
  bool unchanged = false;  // the source's own loops: the source stays
};

// Nothing written where faces of the plane lie apart as layers (LayersApart): those faces come
// back, to be left out of a new gathering of the plane.
[[nodiscard]] std::expected<std::set<EntityId>, ModelError> WritePlaneFaces(SplitFacesState& split, const Plane& plane,
                                                                            const GatheredPlane& gathered) {
  const ModelState& state = *split.state;
  std::vector<const std::vector<LoopRecord>*> loopSets;
  loopSets.reserve(gathered.affected.size());
  for (const FaceSnapshot* snapshot : gathered.affected) loopSets.push_back(&snapshot->loops);
  const LoopSetLocator locator(state, plane, std::move(loopSets));

  std::unordered_map<EntityId, std::uint64_t, IdHash> useCount;
  std::vector<RegionFace> regionFaces;
  std::vector<std::size_t> regionIndex;  // of each region face in `gathered.regions`
  std::optional<FlatEdges> flat;         // made for the first region that could become a new face
  for (const PlanarRegion& region : gathered.regions) {
    std::vector<std::size_t> containing = locator.Containing(region.interiorPoint, 2);
    if (containing.size() >= 2) {
      std::set<EntityId> apart =
          LayersApart(split, plane, region, {gathered.affected[containing[0]], gathered.affected[containing[1]]});
      if (!apart.empty()) return apart;
      const std::vector<std::size_t> all = locator.Containing(region.interiorPoint, gathered.affected.size());
      if (const std::optional<std::size_t> own = FaceOutlinedBySliver(state, plane, gathered.affected, region, all)) {
        containing = {*own};
      }
    }
    if (containing.size() >= 2) {
      return std::unexpected(ModelError(
          ModelError::kGeometry, "affected coplanar faces have overlapping interiors",
          {gathered.affected[containing[0]]->face, gathered.affected[containing[1]]->face}, {split.context}));
    }
    if (containing.empty()) {
      if (!IsCreated(split, region.boundary) || !split.options.fill_regions) continue;
      if (RegionLiesOverAnotherFace(split, plane, gathered, region)) continue;
      if (!flat) flat.emplace(state, plane, gathered.edges);
      if (RegionCrossesAnEdge(state, plane, *flat, region)) continue;
      if (split.options.accept_region && !split.options.accept_region(region.boundary.edges)) {
        continue;
      }
    }
    RegionFace face;
    face.loops.push_back(region.boundary);
    face.loops.insert(face.loops.end(), region.holes.begin(), region.holes.end());
    if (!containing.empty()) {
      const FaceSnapshot* source = gathered.affected[containing.front()];
      if (SignedArea2D(ProjectLoop(state, plane, source->loops.front())) < 0.0) {
        for (LoopRecord& loop : face.loops) ReverseLoop(loop);
      }
      ++useCount[source->face];
      face.source = source;
    }
    regionFaces.push_back(std::move(face));
    regionIndex.push_back(static_cast<std::size_t>(&region - gathered.regions.data()));
  }

  const auto unchanged = [&](const RegionFace& face) {
    const FaceSnapshot* s = face.source;
    return s != nullptr && useCount[s->face] == 1 && !split.rebuilt.contains(s->face) && !face.loops.empty() &&
           face.loops.size() == s->loops.size() &&
           CanonicalLoopKey(face.loops.front()) == CanonicalLoopKey(s->loops.front()) &&
           CanonicalHoleKeys(face.loops) == CanonicalHoleKeys(s->loops);
  };
  // A face whose division would give one of its parts a corner of another face that it covers
  // there, or a part reaching past its outline over another face, stays whole: the segment's
  // edges over it bound nothing.
  std::unordered_set<EntityId, IdHash> kept;
  for (std::size_t i = 0; i < regionFaces.size(); ++i) {
    const FaceSnapshot* s = regionFaces[i].source;
    regionFaces[i].unchanged = unchanged(regionFaces[i]);
    if (s == nullptr || kept.contains(s->face) || regionFaces[i].unchanged) continue;
    const PlanarRegion& region = gathered.regions[regionIndex[i]];
    if (CoversAnotherFaceAtACorner(split, plane, gathered, *s, region) ||
        PartTiltsOntoAnotherFace(split, plane, gathered, *s, regionFaces[i].loops, region) ||
        ReachesPastItsFaceOverAnother(split, plane, gathered, *s, region)) {
      kept.insert(s->face);
    }
  }
  // A face whose parts would not cover the area it covers, or would cover more, stays whole:
  // where vertices a rounding apart along the normal make the trace leave a region of it to
  // no face, its division would lose that area.
  std::unordered_map<EntityId, LoopsArea, IdHash> parts;
  for (const RegionFace& face : regionFaces) {
    if (face.source == nullptr || kept.contains(face.source->face)) continue;
    const LoopsArea part = AreaOfLoops(state, plane, face.loops);
    LoopsArea& sum = parts[face.source->face];
    sum.area += part.area;
    sum.slack += part.slack;
  }
  for (const FaceSnapshot* s : gathered.affected) {
    if (kept.contains(s->face) || split.rebuilt.contains(s->face)) continue;
    const LoopsArea whole = AreaOfLoops(state, plane, s->loops);
    const LoopsArea sum = parts[s->face];
    if (std::abs(sum.area - whole.area) > whole.slack + sum.slack) kept.insert(s->face);
  }
  // A face that stays whole keeps the segment's edges over it, which bound regions that reach
  // over it from outside: a face whose part would lie over it stays whole too, and a new region
  // over it is not filled.
  std::vector<const FaceSnapshot*> whole;
  const auto overAFaceKeptWhole = [&](std::size_t i) {
    const PlanarRegion& region = gathered.regions[regionIndex[i]];
    for (std::size_t k = whole.size(); k-- > 0;) {
      if (whole[k] != regionFaces[i].source && RegionLiesOverFace(split, plane, region, *whole[k])) return true;
    }
    return false;
  };
  for (std::size_t known = 0;;) {
    for (const FaceSnapshot* s : gathered.affected) {
      if (kept.contains(s->face) && std::find(whole.begin(), whole.end(), s) == whole.end()) whole.push_back(s);
    }
    if (whole.size() == known) break;
    known = whole.size();
    for (std::size_t i = 0; i < regionFaces.size(); ++i) {
      const FaceSnapshot* s = regionFaces[i].source;
      if (s == nullptr || kept.contains(s->face) || regionFaces[i].unchanged) continue;
      if (overAFaceKeptWhole(i)) kept.insert(s->face);
    }
  }
  for (std::size_t i = 0; i < regionFaces.size(); ++i) {
    if (regionFaces[i].source == nullptr && !whole.empty() && overAFaceKeptWhole(i)) regionFaces[i].loops.clear();
  }
  std::erase_if(regionFaces, [&](const RegionFace& face) {
    return face.source == nullptr ? face.loops.empty() : kept.contains(face.source->face);
  });
  std::vector<EntityId> madeHere;
  for (const RegionFace& face : regionFaces) {
    const FaceSnapshot* s = face.source;
    if (face.unchanged) {
      kept.insert(s->face);
      continue;
    }
    EntityId made;
    if (s != nullptr) {
      made = split.writer.CreateFace(split.context, ToFaceLoopSpecs(face.loops), s->material, s->hidden,
                                     s->texture_placement, s->plugin_data, s->layer);
    } else {
      made = split.writer.CreateFace(split.context, ToFaceLoopSpecs(face.loops), std::nullopt, false, std::nullopt,
                                     nullptr, std::nullopt);
    }
    ++split.face_balance;
    madeHere.push_back(made);
  }

  std::vector<EntityId> replaced;
  for (const FaceSnapshot* s : gathered.affected) {
    if (kept.contains(s->face)) continue;
    if (!split.rebuilt.insert(s->face).second) continue;
    replaced.push_back(s->face);
    --split.face_balance;
  }
  split.writer.DeleteFaces(replaced);
  // Snapshots only after the loop above: `gathered.affected` may point into `made`.
  for (EntityId face : madeHere) {
    if (std::optional<FaceSnapshot> snapshot = TakeFaceSnapshot(state, face)) {
      split.made.push_back(std::move(*snapshot));
    }
  }
  return std::set<EntityId>{};
}

// The plane's faces gathered and written, gathered again without the faces that lie apart as
// layers while any do.
[[nodiscard]] std::expected<void, ModelError> RebuildPlane(SplitFacesState& split, const Plane& plane,
                                                           std::set<EntityId>& held) {
  if (LeavesPlaneAsItIs(split, plane)) return {};
  std::set<EntityId> apart;
  for (;;) {
    const GatheredPlane gathered = GatherPlane(split, plane, apart);
    if (gathered.affected.empty() && gathered.regions.empty()) return {};
    // Before the write: `gathered.affected` may point into `made`, which the write extends.
    std::vector<EntityId> affected;
    for (const FaceSnapshot* snapshot : gathered.affected) affected.push_back(snapshot->face);
    std::expected<std::set<EntityId>, ModelError> written = WritePlaneFaces(split, plane, gathered);
    if (!written) return std::unexpected(std::move(written.error()));
    if (written->empty()) {
      held.insert(affected.begin(), affected.end());
      return {};
    }
    // Each round leaves out affected faces of the last one: the rounds end.
    apart.insert(written->begin(), written->end());
  }
}

}  // namespace

[[nodiscard]] std::expected<void, ModelError> RebuildAffectedCoplanarFaces(SplitFacesState& split) {
  std::set<EntityId> held;
  for (const Plane& plane : split.planes) {
    if (auto rebuilt = RebuildPlane(split, plane, held); !rebuilt) return rebuilt;
  }
  // A piece of the segment can lie in a face that no plane through the segment's line holds:
  // the segment leaves the face's plane beyond the piece, at an angle too shallow for the
  // planes through it and the face's edges to reach the face's far corners. The face's own
  // plane then divides it.
  for (std::size_t i = 0; i < split.snapshots.size(); ++i) {
    const EntityId face = split.snapshots[i].face;
    if (held.contains(face) || split.rebuilt.contains(face)) continue;
    const std::optional<Plane> own = FacePlane(*split.state, face);
    if (!own) continue;
    const bool piece = std::any_of(split.created.begin(), split.created.end(),
                                   [&](EntityId id) { return EdgeLiesInPlane(split, *own, id); });
    if (!piece) continue;
    if (auto rebuilt = RebuildPlane(split, *own, held); !rebuilt) return rebuilt;
  }
  return {};
}

}  // namespace model::detail
