// Lazy per-context lookup structures: edges at vertices, edge uses of edges, a spatial grid,
// the vertices lying inside edges, and the model-wide map of instances per definition.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/src/state/IdListMap.h"

namespace model::detail {

/// 64-bit FNV-1a over the eight bytes of `value`, lowest byte first.
constexpr std::uint64_t HashId(std::uint64_t value) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (int i = 0; i < 8; ++i) {
    hash ^= (value >> (8 * i)) & 0xffU;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

inline constexpr std::uint64_t kHashMix = 0x9e3779b97f4a7c15ULL;

struct IdHash {
  std::size_t operator()(EntityId id) const noexcept {
    return static_cast<std::size_t>(HashId(id.GetValue()));
  }
};

/// Two vertices ordered (lower id, higher id).
using VertexPair = std::pair<EntityId, EntityId>;

struct VertexPairHash {
  std::size_t operator()(const VertexPair& pair) const noexcept {
    return static_cast<std::size_t>(HashId(pair.second.GetValue()) ^
                                    (kHashMix * HashId(pair.first.GetValue())));
  }
};

struct CellKey {
  std::int64_t x;
  std::int64_t y;
  std::int64_t z;
  friend bool operator==(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
  std::size_t operator()(const CellKey& cell) const noexcept {
    const auto h = [](std::int64_t v) { return HashId(static_cast<std::uint64_t>(v)); };
    return static_cast<std::size_t>(h(cell.z) ^ (kHashMix * (h(cell.y) ^ (kHashMix * h(cell.x)))));
  }
};

/// Lowest cell then highest cell on each axis, inclusive.
struct CellRange {
  std::array<std::int64_t, 3> low;
  std::array<std::int64_t, 3> high;
  friend bool operator==(const CellRange&, const CellRange&) = default;
};

/// Uniform hash grid of id boxes. Items covering more than 64 cells are kept apart as
/// oversized and are candidates of every query.
class SpatialGrid {
 public:
  static constexpr std::uint64_t kMaxItemCells = 64;
  /// Cell coordinates are clamped to ±2^61 so that cell counts and their products stay exact
  /// and finite whatever the coordinates (huge, infinite or NaN).
  static constexpr std::int64_t kCellLimit = std::int64_t{1} << 61;

  struct QueryResult {
    bool handled = false;
    std::vector<EntityId> candidates;  // ascending, no duplicates
  };

  /// The cells a box covers at `cellSize`: floor(coordinate / cellSize) per axis, clamped;
  /// a NaN bound maps to the far end of its side, so the range covers everything.
  [[nodiscard]] static CellRange RangeOf(const cgmath::BBox3<double>& box, double cellSize);
  /// Cells on each axis (0 for an empty axis), as doubles so products cannot overflow.
  [[nodiscard]] static std::array<double, 3> CellCounts(const CellRange& range);
  [[nodiscard]] static bool IsOversized(const CellRange& range);

  void Insert(EntityId id, const cgmath::BBox3<double>& box);
  void Remove(EntityId id);
  /// Not handled when the box spans more cells than the grid holds items plus 64; the caller
  /// then scans its lists.
  [[nodiscard]] QueryResult Query(const cgmath::BBox3<double>& box) const;

  double cell_size = 1.0;
  std::unordered_map<CellKey, std::vector<EntityId>, CellKeyHash> cells;
  std::unordered_map<EntityId, CellRange, IdHash> items;
  std::vector<EntityId> oversized;
  /// How many items were oversized when the grid was built.
  std::size_t oversized_at_build = 0;
  /// Union of every box inserted since the grid was made; removals do not shrink it.
  cgmath::BBox3<double> bounds;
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
  std::vector<EntityId> edges_pending;
  std::unordered_map<EntityId, std::pair<EntityId, EntityId>, IdHash> edge_ends;
  IdListMap edges_at_vertex;
  std::unordered_map<VertexPair, std::vector<EntityId>, VertexPairHash> edges_between;

  // Edge uses.
  std::uint8_t uses_valid = 0;
  std::vector<EntityId> uses_pending;
  std::unordered_map<EntityId, EntityId, IdHash> use_edge;
  IdListMap uses_of_edge;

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

  /// Records the edge's ends and lists it under each end and under the vertex pair.
  void IndexEdge(EntityId edge, EntityId start, EntityId end);
  void IndexEdgeUse(EntityId edgeUse, EntityId edge);
  /// Every part becomes invalid with nothing pending; the maps are cleared on rebuild.
  void Invalidate();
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
