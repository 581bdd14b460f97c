// Lazy per-context lookup structures: edges at vertices, edge uses of edges, a spatial grid,
// the vertices lying inside edges, boxes of edges by id block, and the model-wide map of
// instances per definition.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/src/state/DeferredIdSet.h"
#include "model/src/state/EdgeIdBoxes.h"
#include "model/src/state/FlatIdMap.h"
#include "model/src/state/IdListMap.h"
#include "model/src/state/SpatialGrid.h"
#include "model/src/state/VertexPairLists.h"

namespace model::detail {

struct IdHash {
  std::size_t operator()(EntityId id) const noexcept {
    return static_cast<std::size_t>(HashId(id.GetValue()));
  }
};

struct VertexPairHash {
  std::size_t operator()(const VertexPair& pair) const noexcept {
    return static_cast<std::size_t>(HashId(pair.second.GetValue()) ^
                                    (kHashMix * HashId(pair.first.GetValue())));
  }
};

/// Per page of edge ids, the least and the greatest vertex id the context's edges of the page
/// ended at when the pages were taken, and the edges changed since: the edges at a vertex are
/// then the listed live edges ending at it among those of the pages whose range holds it and
/// the changed ones. Lets a few lookups after a model is built skip building the topology part.
struct EdgeEndPages {
  static constexpr unsigned kPageShift = 10;
  /// The most changed edges the pages keep; past them they are dropped: each lookup reads
  /// every changed edge.
  static constexpr std::size_t kMostChanged = 1024;

  struct Range {
    std::uint64_t low = ~std::uint64_t{0};
    std::uint64_t high = 0;
    [[nodiscard]] bool Holds(std::uint64_t id) const { return low <= id && id <= high; }
  };

  bool valid = false;
  std::vector<Range> pages;
  /// Edges whose record or membership changed since the pages were taken, unsorted.
  std::vector<EntityId> changed;
  /// Pages and edges the lookups read since the pages were taken; past the budget the
  /// topology part is built instead.
  std::uint64_t work = 0;
  std::uint64_t budget = 0;
  /// The changes noted when the kept answers were given: the next lookup after one drops them.
  std::size_t answered_changes = 0;
  std::unordered_map<EntityId, std::vector<EntityId>, IdHash> at_vertex;
  std::unordered_map<VertexPair, std::vector<EntityId>, VertexPairHash> between;

  /// Invalid, with nothing kept.
  void Drop();
  /// Notes changed edges, or drops the pages once there are too many.
  void NoteChanged(std::span<const EntityId> edges);
};

/// The lookup structures of one drawing context. Each of the three parts is invalid (to be
/// rebuilt from the context's lists), or valid with ids pending to be patched in.
struct ContextIndex {
  /// Raised by every change hook naming the context and by invalidation, never by a lookup.
  std::uint64_t generation = 1;
  /// Set by every change hook for an edge or a vertex of the context and by invalidation to a
  /// value that no index of any model held before (NextEdgeStamp); 0 until the first. While
  /// it stays, no edge or vertex of the context has changed.
  std::uint64_t edge_stamp = 0;

  // Edge topology.
  std::uint8_t edges_valid = 0;
  /// Answers edge lookups while the topology part is not built (taken when a model is built).
  EdgeEndPages end_pages;
  std::vector<EntityId> edges_pending;
  FlatIdMap<std::pair<EntityId, EntityId>> edge_ends;
  IdListMap edges_at_vertex;
  VertexPairLists edges_between;

  // Edge uses.
  std::uint8_t uses_valid = 0;
  std::vector<EntityId> uses_pending;
  FlatIdMap<EntityId> use_edge;
  IdListMap uses_of_edge;
  /// Uses a patch found deleted and left in the two tables, ascending: their entries there are
  /// stale and every read passes over them, until they are dropped (a few per patch, all of
  /// them once they pass a quarter of the table), read under their edge, or patched again.
  DeferredIdSet uses_parked;

  // Spatial grid of vertices and edges.
  std::uint8_t spatial_valid = 0;
  std::vector<EntityId> spatial_pending;
  SpatialGrid grid;

  // Vertices inside edges (ModelState::VerticesInsideEdges), patched through the spatial grid.
  std::uint8_t inside_valid = 0;
  std::vector<EntityId> inside_pending;
  /// Vertices and edges looked at by the last build: bounds the pending list.
  std::uint64_t inside_built_size = 0;
  /// Edge → the vertices inside it, ascending; only edges that have some.
  std::unordered_map<EntityId, std::vector<EntityId>, IdHash> vertices_inside;
  /// Vertex → the edges it lies inside, ascending; only vertices inside some.
  std::unordered_map<EntityId, std::vector<EntityId>, IdHash> edges_through;

  // Boxes of the edges by id block (ModelState::GetEdgeIdBoxes), grown from the edges and
  // vertices that changed.
  std::uint8_t id_boxes_valid = 0;
  std::vector<EntityId> id_boxes_pending;
  /// Edges given by the last build: bounds the pending list.
  std::uint64_t id_boxes_built_size = 0;
  EdgeIdBoxes id_boxes;

  /// Records the edge's ends and lists it under each end and under the vertex pair.
  void IndexEdge(EntityId edge, EntityId start, EntityId end);
  void IndexEdgeUse(EntityId edgeUse, EntityId edge);
  [[nodiscard]] bool IsParkedUse(EntityId use) const { return uses_parked.Contains(use); }
  /// `visit(use)` for each use listed under `edge` that is not parked, in list order, until
  /// it returns false. Reads only: walks on several threads may share it.
  template <typename Visit>
  void ForEachListedUse(EntityId edge, const Visit& visit) const {
    const std::vector<EntityId>* listed = uses_of_edge.Find(edge);
    if (listed == nullptr) return;
    for (EntityId use : *listed) {
      if (!IsParkedUse(use) && !visit(use)) return;
    }
  }
  /// Takes the parked uses listed under `edge` out of both tables (they stay parked).
  void UnlistParkedUses(EntityId edge);
  /// Every part becomes invalid with nothing pending; the maps are cleared on rebuild.
  void Invalidate();
};

/// Edges and vertices a caller is about to add to a context, with the edges' summed length.
struct ExpectedGeometry {
  std::uint64_t edges = 0;
  std::uint64_t vertices = 0;
  double edge_length = 0.0;
};

/// A value never returned before in this process, never 0.
[[nodiscard]] std::uint64_t NextEdgeStamp();

/// The lookup structures of every context plus the definition-to-instances map.
struct ContextIndexStore {
  /// Grows on demand; never shrinks.
  std::vector<ContextIndex> indexes;
  std::uint64_t instance_generation = 1;
  /// The instance generation the map was last built at.
  std::uint64_t instance_map_generation = 0;
  /// Definition id → ascending ids of its live component instances and groups.
  std::unordered_map<EntityId, std::vector<EntityId>, IdHash> definition_instances;
  /// Whether the map was built and is patched from `instances_pending` since.
  bool instance_map_built = false;
  /// Instance and group ids whose record changed since the map was brought up to date.
  std::vector<EntityId> instances_pending;
  /// The definition under which the map lists each container.
  std::unordered_map<EntityId, EntityId, IdHash> instance_definition;

  /// The record of `context`, growing the vector with new, invalid records first.
  ContextIndex& At(std::uint64_t context);
};

/// Whether `adding` more ids may join `noted` ones under `bound`, as noting them one by one
/// does: that gives up at the first id that comes while more than `bound` are noted.
[[nodiscard]] constexpr bool FitsUnderBound(std::size_t noted, std::size_t adding, std::size_t bound) {
  return noted <= bound && adding <= bound + 1 - noted;
}

/// Inserts `id` at its sorted place (no duplicate check: each id is indexed once).
template <typename List>
void InsertSorted(List& list, EntityId id) {
  list.insert(std::lower_bound(list.begin(), list.end(), id), id);
}

/// Removes `id` from the sorted list under `key`, erasing the key when its list empties.
template <typename Map, typename Key>
void EraseFromIdList(Map& map, const Key& key, EntityId id) {
  const auto it = map.find(key);
  if (it == map.end()) return;
  std::vector<EntityId>& list = it->second;
  const auto [first, last] = std::equal_range(list.begin(), list.end(), id);
  list.erase(first, last);
  if (list.empty()) map.erase(it);
}

/// Removes `id` from the sorted list under `key`, erasing the key when its list empties.
inline void EraseFromIdList(IdListMap& map, EntityId key, EntityId id) {
  std::vector<EntityId>* list = map.Find(key);
  if (list == nullptr) return;
  const auto [first, last] = std::equal_range(list->begin(), list->end(), id);
  list->erase(first, last);
  if (list->empty()) map.Erase(key);
}

/// Per axis the smaller and the larger coordinate of the two ends.
[[nodiscard]] cgmath::BBox3<double> EdgeBox(const cgmath::Point3<double>& start,
                                            const cgmath::Point3<double>& end);

/// `box` grown by twice `tolerance` on every side; the grown corners are sorted per axis.
[[nodiscard]] cgmath::BBox3<double> PaddedBox(const cgmath::BBox3<double>& box, double tolerance);

/// A box holding `PaddedBox(box, tolerance)` with each bound moved four representable values
/// outward: overlaps every box B for which `PaddedBox(B, tolerance)` holds a point of `box`,
/// however the padding rounds. A query with it finds a superset; test each candidate exactly.
[[nodiscard]] cgmath::BBox3<double> ReachBox(const cgmath::BBox3<double>& box, double tolerance);

/// Whether `p` splits the segment from `a` to `b`: `p` is in the segment's box padded by the
/// distance tolerance, the same point as neither end, and on the segment (PointOnSegment).
[[nodiscard]] bool LiesInsideSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a,
                                     const cgmath::Point3<double>& b);

}  // namespace model::detail
