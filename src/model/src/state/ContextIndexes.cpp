// Change hooks and lazy lookups of the per-context topology indexes and the spatial grid.
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/EdgesBetweenPairs.h"
#include "model/src/state/FaceCache.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <variant>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/ParallelFor.h"
#include "model/src/state/RecordPrefetch.h"
#include "model/src/state/SortedIdMap.h"

namespace model::detail {
namespace {

constexpr std::uint64_t kPendingSlack = 64;

// Pending ids from which a patch spreads its table work over threads: below, a loop on the
// caller that asks for the slots ahead finishes sooner than threads woken on a busy machine.
constexpr std::size_t kThreadedPatchMinIds = kParallelMinItems;

// How many ids ahead the index walks ask for the table slots, half as many for the list a slot
// holds and a quarter for that list's block: on a large context the tables are far larger
// than the cache.
constexpr std::size_t kSlotAhead = 16;
constexpr std::size_t kListAhead = kSlotAhead / 2;
constexpr std::size_t kBlockAhead = kSlotAhead / 4;

const IdList& EmptyList() {
  static const IdList empty;
  return empty;
}

// The context's list, or an empty one for a context the model does not have.
const IdList& ListOf(const ModelState& state, std::uint64_t context, IdList DrawingContextData::*member) {
  if (context >= state.contexts.size()) return EmptyList();
  return state.contexts[context].*member;
}

bool SortedContains(const IdList& list, EntityId id) { return list.Contains(id); }

// Pending ids mostly come in runs of new ids noted more than once: SortUniqueIds takes a dense
// range by its bits.
void SortUnique(std::vector<EntityId>& ids) { SortUniqueIds(ids); }

// Appends `ids` to a valid part's pending list, or invalidates the part once the pending ids
// would outnumber what it has indexed by more than the slack: as appending them one by one
// invalidates at the first id past the bound.
void Note(std::uint8_t& valid, std::vector<EntityId>& pending, std::size_t indexed, std::span<const EntityId> ids) {
  if (!valid || ids.empty()) return;
  if (!FitsUnderBound(pending.size(), ids.size(), indexed + kPendingSlack)) {
    valid = 0;
    pending.clear();
    return;
  }
  pending.insert(pending.end(), ids.begin(), ids.end());
}

// A live record of `kind` at `id`, or null.
ConstRecordPtr LiveRecord(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted()) return nullptr;
  return record;
}

const cgmath::Point3<double>& PositionOf(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<VertexData>().position;
}

cgmath::BBox3<double> EdgeBoxOf(const ModelState& state, const EdgeData& edge) {
  return EdgeBox(PositionOf(state, edge.start), PositionOf(state, edge.end));
}

// `read(id, record)` of every live record the list holds, in list order; the records are
// read on threads for a long list.
template <typename T, typename Read>
std::vector<T> ReadLive(const ModelState& state, const IdList& list, const Read& read) {
  const detail::IdSlots slots = list.Slots();
  std::vector<T> values(slots.size());
  std::vector<std::uint8_t> live(slots.size(), 0);
  ParallelFor(slots.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t k = begin; k < end; ++k) {
      if (list.IsRemovedSlot(k)) continue;
      if (ConstRecordPtr record = LiveRecord(state, slots[k])) {
        values[k] = read(slots[k], *record);
        live[k] = 1;
      }
    }
  });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (live[k]) values[kept++] = values[k];
  }
  values.resize(kept);
  return values;
}

struct EdgeEnds {
  EntityId edge;
  EntityId start;
  EntityId end;
};

// The grid items of the live vertices, then of the live edges, in list order, with the count
// and the summed length of the edges: read on threads for long lists, summed in list order,
// so that the cell size does not hang on how the reads were split.
void ReadSpatialItems(const ModelState& state, const IdList& vertices, const IdList& edges,
                      std::vector<SpatialGrid::Item>& items, std::uint64_t& edgeCount, double& lengthSum) {
  const detail::IdSlots vertexSlots = vertices.Slots();
  const detail::IdSlots edgeSlots = edges.Slots();
  const std::uint64_t vertexCount = vertexSlots.size();
  items.resize(vertexCount + edgeSlots.size());
  std::vector<double> lengths(edgeSlots.size(), 0.0);
  std::vector<std::uint8_t> live(items.size(), 0);
  ParallelFor(items.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t k = begin; k < end; ++k) {
      if (k < vertexCount) {
        if (vertices.IsRemovedSlot(k)) continue;
        if (ConstRecordPtr record = LiveRecord(state, vertexSlots[k])) {
          const cgmath::Point3<double>& at = record->As<VertexData>().position;
          items[k] = {vertexSlots[k], cgmath::BBox3<double>::FromPoint(at)};
          live[k] = 1;
        }
        continue;
      }
      const std::uint64_t e = k - vertexCount;
      if (edges.IsRemovedSlot(e)) continue;
      if (ConstRecordPtr record = LiveRecord(state, edgeSlots[e])) {
        const EdgeData& edge = record->As<EdgeData>();
        const cgmath::Point3<double>& start = PositionOf(state, edge.start);
        const cgmath::Point3<double>& finish = PositionOf(state, edge.end);
        items[k] = {edgeSlots[e], EdgeBox(start, finish)};
        lengths[e] = cgmath::Distance(start, finish);
        live[k] = 1;
      }
    }
  });
  std::size_t kept = 0;
  edgeCount = 0;
  lengthSum = 0.0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (!live[k]) continue;
    if (k >= vertexCount) {
      ++edgeCount;
      lengthSum += lengths[k - vertexCount];
    }
    items[kept++] = items[k];
  }
  items.resize(kept);
}

}  // namespace

// --- Boxes ------------------------------------------------------------------------------------

cgmath::BBox3<double> EdgeBox(const cgmath::Point3<double>& start, const cgmath::Point3<double>& end) {
  return {{std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z)},
          {std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z)}};
}

cgmath::BBox3<double> PaddedBox(const cgmath::BBox3<double>& box, double tolerance) {
  const cgmath::Vector3<double> pad{2.0 * tolerance, 2.0 * tolerance, 2.0 * tolerance};
  const cgmath::Point3<double> low = box.min - pad;
  const cgmath::Point3<double> high = box.max + pad;
  return {{std::min(low.x, high.x), std::min(low.y, high.y), std::min(low.z, high.z)},
          {std::max(low.x, high.x), std::max(low.y, high.y), std::max(low.z, high.z)}};
}

cgmath::BBox3<double> ReachBox(const cgmath::BBox3<double>& box, double tolerance) {
  constexpr int kSteps = 4;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  cgmath::BBox3<double> reach = PaddedBox(box, tolerance);
  for (int axis = 0; axis < 3; ++axis) {
    for (int step = 0; step < kSteps; ++step) {
      reach.min[axis] = std::nextafter(reach.min[axis], -kInf);
      reach.max[axis] = std::nextafter(reach.max[axis], kInf);
    }
  }
  return reach;
}

bool LiesInsideSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a,
                       const cgmath::Point3<double>& b) {
  return PaddedBox(EdgeBox(a, b), cgmath::kDistanceTolerance).Contains(p) && !SamePoint(p, a) && !SamePoint(p, b) &&
         PointOnSegment(p, a, b);
}

// --- Records -----------------------------------------------------------------------------------

namespace {

// Inserts `id` at its sorted place in the list under `key`. A new list starts with room for
// three ids: the smallest block the allocator hands out holds that many.
void InsertListed(IdListMap& map, EntityId key, EntityId id) {
  std::vector<EntityId>& list = map[key];
  if (list.capacity() == 0) list.reserve(3);
  InsertSorted(list, id);
}

}  // namespace

void ContextIndex::IndexEdge(EntityId edge, EntityId start, EntityId end) {
  edge_ends[edge] = {start, end};
  InsertListed(edges_at_vertex, start, edge);
  if (end != start) InsertListed(edges_at_vertex, end, edge);
  edges_between.Insert({std::min(start, end), std::max(start, end)}, edge);
}

void ContextIndex::IndexEdgeUse(EntityId edgeUse, EntityId edge) {
  use_edge[edgeUse] = edge;
  InsertListed(uses_of_edge, edge, edgeUse);
}

void ContextIndex::UnlistParkedUses(EntityId edge) {
  if (uses_parked.empty()) return;
  std::vector<EntityId>* listed = uses_of_edge.Find(edge);
  if (listed == nullptr) return;
  const auto parked = [this](EntityId use) { return IsParkedUse(use); };
  if (std::none_of(listed->begin(), listed->end(), parked)) return;
  // A use is listed under one edge only, the one its slot names.
  for (EntityId use : *listed) {
    if (parked(use)) use_edge.Erase(use);
  }
  std::erase_if(*listed, parked);
  if (listed->empty()) uses_of_edge.Erase(edge);
}

std::uint64_t NextEdgeStamp() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void EdgeEndPages::Drop() {
  valid = false;
  std::vector<Range>().swap(pages);
  std::vector<EntityId>().swap(changed);
  work = 0;
  budget = 0;
  answered_changes = 0;
  at_vertex.clear();
  between.clear();
}

void EdgeEndPages::NoteChanged(std::span<const EntityId> edges) {
  if (!valid || edges.empty()) return;
  if (edges.size() > kMostChanged - changed.size()) {
    Drop();
    return;
  }
  changed.insert(changed.end(), edges.begin(), edges.end());
}

void ContextIndex::Invalidate() {
  ++generation;
  end_pages.Drop();
  edge_stamp = NextEdgeStamp();
  edges_valid = 0;
  edges_pending.clear();
  uses_valid = 0;
  uses_pending.clear();
  spatial_valid = 0;
  spatial_pending.clear();
  inside_valid = 0;
  inside_pending.clear();
  id_boxes_valid = 0;
  id_boxes_pending.clear();
}

ContextIndex& ContextIndexStore::At(std::uint64_t context) {
  if (context >= indexes.size()) indexes.resize(context + 1);
  return indexes[context];
}

// --- Change hooks ------------------------------------------------------------------------------

void ModelState::OnEdgeListChanged(std::uint64_t context, EntityId edge) {
  OnEdgeListChanged(context, std::span<const EntityId>(&edge, 1));
}

void ModelState::OnVertexListChanged(std::uint64_t context, EntityId vertex) {
  OnVertexListChanged(context, std::span<const EntityId>(&vertex, 1));
}

void ModelState::OnEdgeUseListChanged(std::uint64_t context, EntityId edgeUse) {
  OnEdgeUseListChanged(context, std::span<const EntityId>(&edgeUse, 1));
}

void ModelState::OnFaceListChanged(std::uint64_t context) { ++context_indexes.At(context).generation; }

void ModelState::OnEdgeListChanged(std::uint64_t context, std::span<const EntityId> edges) {
  if (edges.empty()) return;
  ContextIndex& index = context_indexes.At(context);
  index.generation += edges.size();
  index.edge_stamp = NextEdgeStamp();
  index.end_pages.NoteChanged(edges);
  Note(index.edges_valid, index.edges_pending, index.edge_ends.size(), edges);
  Note(index.spatial_valid, index.spatial_pending, index.grid.ItemCount(), edges);
  Note(index.inside_valid, index.inside_pending, index.inside_built_size, edges);
  Note(index.id_boxes_valid, index.id_boxes_pending, index.id_boxes_built_size, edges);
}

void ModelState::OnVertexListChanged(std::uint64_t context, std::span<const EntityId> vertices) {
  if (vertices.empty()) return;
  ContextIndex& index = context_indexes.At(context);
  index.generation += vertices.size();
  index.edge_stamp = NextEdgeStamp();
  Note(index.spatial_valid, index.spatial_pending, index.grid.ItemCount(), vertices);
  Note(index.inside_valid, index.inside_pending, index.inside_built_size, vertices);
  Note(index.id_boxes_valid, index.id_boxes_pending, index.id_boxes_built_size, vertices);
}

void ModelState::OnEdgeUseListChanged(std::uint64_t context, std::span<const EntityId> edgeUses) {
  if (edgeUses.empty()) return;
  ContextIndex& index = context_indexes.At(context);
  index.generation += edgeUses.size();
  Note(index.uses_valid, index.uses_pending, index.use_edge.size(), edgeUses);
}

void ModelState::OnRecordChanged(EntityId id, EntityKind kind) {
  if (kind == EntityKind::ComponentInstance || kind == EntityKind::Group) {
    if (const std::optional<std::uint64_t> owner = FindOwnerContext(id)) {
      NoteDerivedChange(*owner, id, DerivedChangeKind::Container);
    }
    ContextIndexStore& store = context_indexes;
    ++store.instance_generation;
    if (store.instance_map_built) {
      // Past the number of listed containers a rebuild is cheaper than patching.
      if (store.instances_pending.size() > store.instance_definition.size() + kPendingSlack) {
        store.instance_map_built = false;
        store.instances_pending.clear();
      } else {
        store.instances_pending.push_back(id);
      }
    }
    return;
  }
  const std::optional<std::uint64_t> owner = FindOwnerContext(id);
  if (!owner) return;
  if (ToIndex(kind) <= ToIndex(EntityKind::Face)) NoteDerivedChange(*owner, id, DerivedChangeKind::Geometry);
  switch (kind) {
    case EntityKind::Vertex:
      OnVertexListChanged(*owner, id);
      break;
    case EntityKind::Edge:
      OnEdgeListChanged(*owner, id);
      break;
    case EntityKind::EdgeUse:
      OnEdgeUseListChanged(*owner, id);
      break;
    case EntityKind::Loop:
    case EntityKind::Face:
      OnFaceListChanged(*owner);
      break;
    case EntityKind::Curve:
    case EntityKind::ArcCurve:
    case EntityKind::ComponentDefinition:
    case EntityKind::ComponentInstance:
    case EntityKind::Group:
    case EntityKind::Material:
    case EntityKind::Guide:
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::Layer:
    case EntityKind::SectionPlane:
      return;
  }
  // Each hook above raised the generation by one.
  NoteFaceCacheChanges(*this, *owner, std::span<const EntityId>(&id, 1), 1);
}

void ModelState::InvalidateContextIndex(std::uint64_t context) {
  context_indexes.At(context).Invalidate();
  DerivedContextChanges& changes = DerivedChangesOf(context);
  changes.whole = true;
  changes.containers_whole = true;
}

// --- Bringing the parts up to date -------------------------------------------------------------

namespace {

// The edge part of an empty index from the live edges of `edges`, on threads: the same
// tables as indexing the edges one by one in list order.
void BuildEdgeTopology(const ModelState& state, ContextIndex& index, const IdList& edges) {
  const std::vector<EdgeEnds> live = ReadLive<EdgeEnds>(state, edges, [](EntityId id, ConstRecordRef record) {
    const EdgeData& edge = record.As<EdgeData>();
    return EdgeEnds{id, edge.start, edge.end};
  });
  index.edge_ends.FillParallel(
      live.size(), [&](std::uint64_t i) { return live[i].edge; },
      [&](std::uint64_t i) { return std::pair{live[i].start, live[i].end}; });
  // Entry 2i is edge i's start, 2i + 1 its end (left out when it is the start): ascending
  // edges under every vertex.
  index.edges_at_vertex.FillParallel(
      2 * live.size(), [&](std::uint64_t k) { return k % 2 == 0 ? live[k / 2].start : live[k / 2].end; },
      [&](std::vector<EntityId>& list, std::uint64_t k) {
        const EdgeEnds& edge = live[k / 2];
        if (k % 2 == 1 && edge.end == edge.start) return;
        if (list.capacity() == 0) list.reserve(3);
        list.push_back(edge.edge);
      });
  index.edges_between.FillParallel(
      live.size(),
      [&](std::uint64_t i) { return VertexPair{std::min(live[i].start, live[i].end), std::max(live[i].start, live[i].end)}; },
      [&](std::uint64_t i) { return live[i].edge; });
}

// The removals of the pending ids from a part read a slot, then slots found from it, then
// lists' blocks: each is asked for that many steps ahead, from what the step before brought
// in.

// An edge's removal reads its ends' slot, then the slots of both ends, then their lists.
[[gnu::always_inline]] inline void AskEdgeRemovalAhead(const ContextIndex& index, std::span<const EntityId> pending,
                                                       std::size_t i) {
  const std::size_t n = pending.size();
  if (i + kSlotAhead < n) index.edge_ends.PrefetchHome(pending[i + kSlotAhead]);
  if (i + kListAhead < n) {
    if (const std::pair<EntityId, EntityId>* ends = index.edge_ends.Find(pending[i + kListAhead])) {
      index.edges_at_vertex.PrefetchHome(ends->first);
      index.edges_at_vertex.PrefetchHome(ends->second);
    }
  }
  if (i + kBlockAhead < n) {
    if (const std::pair<EntityId, EntityId>* ends = index.edge_ends.Find(pending[i + kBlockAhead])) {
      for (const EntityId end : {ends->first, ends->second}) {
        if (const std::vector<EntityId>* list = index.edges_at_vertex.Find(end)) __builtin_prefetch(list->data());
      }
    }
  }
}

// A use's removal reads its slot, then its edge's slot, then that edge's list.
[[gnu::always_inline]] inline void AskUseRemovalAhead(const ContextIndex& index, std::span<const EntityId> pending,
                                                      std::size_t i) {
  const std::size_t n = pending.size();
  if (i + kSlotAhead < n) index.use_edge.PrefetchHome(pending[i + kSlotAhead]);
  if (i + kListAhead < n) {
    if (const EntityId* edge = index.use_edge.Find(pending[i + kListAhead])) index.uses_of_edge.PrefetchHome(*edge);
  }
  if (i + kBlockAhead < n) {
    if (const EntityId* edge = index.use_edge.Find(pending[i + kBlockAhead])) {
      if (const std::vector<EntityId>* list = index.uses_of_edge.Find(*edge)) __builtin_prefetch(list->data());
    }
  }
}

}  // namespace

namespace {

bool IsVertexId(const ModelState& state, EntityId id) {
  return id.GetValue() < state.EntityCount() && state.RecordAt(id).Kind() == EntityKind::Vertex;
}

// The ids split into vertices and the rest, each in their order, the records read on threads
// for many ids.
void SplitVerticesOnThreads(const ModelState& state, std::span<const EntityId> ids, std::vector<EntityId>& vertices,
                            std::vector<EntityId>& others) {
  std::vector<std::uint8_t> isVertex(ids.size(), 0);
  ParallelFor(ids.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) isVertex[i] = IsVertexId(state, ids[i]) ? 1 : 0;
  });
  for (std::size_t i = 0; i < ids.size(); ++i) (isVertex[i] ? vertices : others).push_back(ids[i]);
}

// Per id in `ids` that `take[i]` selects, the edges at it in an up-to-date topology part,
// appended to `to` in the order of `ids`; the lists are looked up on threads for many ids.
void AppendEdgesAtOnThreads(const ContextIndex& index, std::span<const EntityId> ids,
                            const std::vector<std::uint8_t>& take, std::vector<EntityId>& to) {
  std::vector<const std::vector<EntityId>*> lists(ids.size(), nullptr);
  ParallelFor(ids.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      if (i + kSlotAhead < end && take[i + kSlotAhead]) index.edges_at_vertex.PrefetchHome(ids[i + kSlotAhead]);
      if (take[i]) lists[i] = index.edges_at_vertex.Find(ids[i]);
    }
  });
  for (const std::vector<EntityId>* list : lists) {
    if (list != nullptr) to.insert(to.end(), list->begin(), list->end());
  }
}

// The vertex part of the spatial patch below, its reads on threads for many ids: the grid
// items of the live listed vertices of `vertexQueue` join `inserts`, the edges at the vertices
// the grid held join `edgeQueue`, both in the order of `vertexQueue`.
void ReadMovedVerticesOnThreads(const ModelState& state, const ContextIndex& index, const IdList& vertices,
                                std::span<const EntityId> vertexQueue, const std::vector<std::uint8_t>& wasIndexed,
                                std::vector<SpatialGrid::Item>& inserts, std::vector<EntityId>& edgeQueue) {
  std::vector<SpatialGrid::Item> items(vertexQueue.size());
  std::vector<std::uint8_t> live(vertexQueue.size(), 0);
  ParallelFor(vertexQueue.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      const EntityId id = vertexQueue[i];
      if (state.RecordAt(id).IsDeleted() || !SortedContains(vertices, id)) continue;
      items[i] = {id, cgmath::BBox3<double>::FromPoint(PositionOf(state, id))};
      live[i] = 1;
    }
  });
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (live[i]) inserts.push_back(items[i]);
  }
  AppendEdgesAtOnThreads(index, vertexQueue, wasIndexed, edgeQueue);
}

// The grid items of the live listed edges of `edgeQueue`, appended to `inserts` in its order;
// the records are read on threads for many ids.
void ReadEdgeItemsOnThreads(const ModelState& state, const IdList& edges, std::span<const EntityId> edgeQueue,
                            std::vector<SpatialGrid::Item>& inserts) {
  std::vector<SpatialGrid::Item> items(edgeQueue.size());
  std::vector<std::uint8_t> live(edgeQueue.size(), 0);
  ParallelFor(edgeQueue.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      const EntityId id = edgeQueue[i];
      ConstRecordPtr record = LiveRecord(state, id);
      if (record == nullptr || !SortedContains(edges, id)) continue;
      items[i] = {id, EdgeBoxOf(state, record->As<EdgeData>())};
      live[i] = 1;
    }
  });
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (live[i]) inserts.push_back(items[i]);
  }
}

}  // namespace

ContextIndex& ModelState::GetContextIndex(std::uint64_t context) {
  ContextIndex& index = context_indexes.At(context);
  const IdList& edges = ListOf(*this, context, &DrawingContextData::edges);
  auto indexEdge = [&](EntityId id) {
    const EdgeData& edge = RecordAt(id).As<EdgeData>();
    index.IndexEdge(id, edge.start, edge.end);
  };

  if (!index.edges_valid) {
    ++index_rebuild_count;
    // Built, the part answers every lookup: the end pages are not needed again.
    index.end_pages.Drop();
    index.edge_ends.clear();
    index.edges_at_vertex.clear();
    index.edges_between.clear();
    if (edges.size() < kParallelMinItems) {
      index.edge_ends.reserve(edges.size());
      index.edges_between.reserve(edges.size());
      index.edges_at_vertex.reserve(ListOf(*this, context, &DrawingContextData::vertices).size());
      for (EntityId id : edges) {
        if (LiveRecord(*this, id) != nullptr) indexEdge(id);
      }
    } else {
      BuildEdgeTopology(*this, index, edges);
    }
    index.edges_valid = 1;
    index.edges_pending.clear();
    return index;
  }
  if (index.edges_pending.empty()) return index;

  std::vector<EntityId> pending = std::move(index.edges_pending);
  index.edges_pending.clear();
  SortUnique(pending);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    AskEdgeRemovalAhead(index, pending, i);
    const EntityId id = pending[i];
    if (const std::pair<EntityId, EntityId>* ends = index.edge_ends.Find(id)) {
      const auto [a, b] = *ends;
      EraseFromIdList(index.edges_at_vertex, a, id);
      if (b != a) EraseFromIdList(index.edges_at_vertex, b, id);
      index.edges_between.Erase(VertexPair{std::min(a, b), std::max(a, b)}, id);
      index.edge_ends.Erase(id);
    }
    if (LiveRecord(*this, id) != nullptr && SortedContains(edges, id)) indexEdge(id);
  }
  return index;
}

namespace {

// The cell size of a grid over edges of `lengthSum` in all, `edgeCount` of them: their mean
// length, or 1 when there is none to take.
double GridCellSize(std::uint64_t edgeCount, double lengthSum) {
  if (edgeCount == 0 || !(lengthSum > 0.0)) return 1.0;
  const double mean = lengthSum / static_cast<double>(edgeCount);
  // A mean that underflows to 0 or overflows would make every item one cell or none.
  return mean > 0.0 && std::isfinite(mean) ? mean : 1.0;
}

}  // namespace

void ModelState::RebuildSpatialGrid(std::uint64_t context, ContextIndex& index, const ExpectedGeometry& expected) {
  ++index_rebuild_count;
  const IdList& vertices = ListOf(*this, context, &DrawingContextData::vertices);
  const IdList& edges = ListOf(*this, context, &DrawingContextData::edges);
  // The items are gathered before the cell size is known, so that each edge and its ends
  // are read once: the grid places nothing until InsertMany.
  SpatialGrid grid;
  std::vector<SpatialGrid::Item> items;
  std::uint64_t edgeCount = 0;
  double lengthSum = 0.0;
  ReadSpatialItems(*this, vertices, edges, items, edgeCount, lengthSum);
  // Expected edges of no usable total length leave the size to the live ones.
  if (expected.edges > 0 && expected.edge_length >= 0.0 && std::isfinite(expected.edge_length)) {
    edgeCount += expected.edges;
    lengthSum += expected.edge_length;
  }
  grid.cell_size = GridCellSize(edgeCount, lengthSum);
  // Edges of sizes far apart (copies scaled many times over) also get finer cells.
  (void)grid.SetFineLevels(SpatialGrid::FineLevelsFor(items, grid.cell_size));
  grid.Build(items);
  grid.everywhere_at_build = grid.EverywhereCount();
  grid.items_at_build = grid.ItemCount();
  grid.listings_at_build = grid.ListingCount();
  index.grid = std::move(grid);
  index.spatial_valid = 1;
  index.spatial_pending.clear();
}

void ModelState::PrepareIndexesFor(std::uint64_t context, const ExpectedGeometry& expected) {
  ContextIndex& index = GetContextIndex(context);
  index.edge_ends.reserve(index.edge_ends.size() + expected.edges);
  index.edges_between.reserve(index.edges_between.size() + expected.edges);
  index.edges_at_vertex.reserve(index.edges_at_vertex.size() + expected.vertices);
  if (!index.spatial_valid) RebuildSpatialGrid(context, index, expected);
  // About a cell for each item: a new edge takes a cell or two, which its ends mostly share.
  const std::uint64_t items = expected.edges + expected.vertices;
  index.grid.Reserve(items, items);
}

ContextIndex& ModelState::GetSpatialIndex(std::uint64_t context) {
  ContextIndex& index = context_indexes.At(context);
  const IdList& vertices = ListOf(*this, context, &DrawingContextData::vertices);
  const IdList& edges = ListOf(*this, context, &DrawingContextData::edges);

  if (!index.spatial_valid) {
    RebuildSpatialGrid(context, index, {});
    return index;
  }
  if (index.spatial_pending.empty()) return index;

  // Items removed by earlier patches leave their cells a few at a time, so that no one edit
  // pays for dropping many.
  index.grid.DropRemoved(DeferredIdSet::kDropsPerPatch);
  std::vector<EntityId> pending = std::move(index.spatial_pending);
  index.spatial_pending.clear();
  SortUnique(pending);
  // The grid leaves the pending ids (and the edges of moved vertices) in sweeps, then takes
  // back the live ones listed in the context in one more.
  std::vector<EntityId> vertexQueue;
  std::vector<EntityId> edgeQueue;
  const bool onThreads = index.edges_valid && index.edges_at_vertex.AppliesOnThreads(pending.size());
  if (onThreads) {
    // The reads below, for many ids of a large context, on threads: the topology part is
    // brought up to date first, so that they only read it.
    (void)GetContextIndex(context);
    SplitVerticesOnThreads(*this, pending, vertexQueue, edgeQueue);
    const std::vector<std::uint8_t> wasIndexed = index.grid.RemoveMany(vertexQueue);
    std::vector<SpatialGrid::Item> inserts;
    ReadMovedVerticesOnThreads(*this, index, vertices, vertexQueue, wasIndexed, inserts, edgeQueue);
    SortUnique(edgeQueue);
    (void)index.grid.RemoveMany(edgeQueue);
    ReadEdgeItemsOnThreads(*this, edges, edgeQueue, inserts);
    index.grid.InsertMany(inserts);
    if (index.grid.EverywhereCount() > 2 * index.grid.everywhere_at_build + kPendingSlack) {
      index.spatial_valid = 0;
      return GetSpatialIndex(context);
    }
    return index;
  }
  for (EntityId id : pending) {
    if (id.GetValue() < EntityCount() && RecordAt(id).Kind() == EntityKind::Vertex) {
      vertexQueue.push_back(id);
    } else {
      edgeQueue.push_back(id);
    }
  }
  std::vector<SpatialGrid::Item> inserts;
  const std::vector<std::uint8_t> wasIndexed = index.grid.RemoveMany(vertexQueue);
  for (std::size_t i = 0; i < vertexQueue.size(); ++i) {
    if (i + kSlotAhead < vertexQueue.size() && wasIndexed[i + kSlotAhead]) {
      index.edges_at_vertex.PrefetchHome(vertexQueue[i + kSlotAhead]);
    }
    const EntityId id = vertexQueue[i];
    if (!RecordAt(id).IsDeleted() && SortedContains(vertices, id)) {
      inserts.push_back({id, cgmath::BBox3<double>::FromPoint(PositionOf(*this, id))});
    }
    // A vertex that moved moves its edges. An edge can end at a vertex the grid did not hold
    // only through a change of its own record, which put the edge in the pending list.
    if (!wasIndexed[i]) continue;
    // The topology part lives in the same record, so `index` stays valid.
    const std::span<const EntityId> atVertex = EdgesAtVertex(context, id);
    edgeQueue.insert(edgeQueue.end(), atVertex.begin(), atVertex.end());
  }
  SortUnique(edgeQueue);
  (void)index.grid.RemoveMany(edgeQueue);
  for (EntityId id : edgeQueue) {
    if (LiveRecord(*this, id) != nullptr && SortedContains(edges, id)) {
      inserts.push_back({id, EdgeBoxOf(*this, RecordAt(id).As<EdgeData>())});
    }
  }
  index.grid.InsertMany(inserts);
  // Every query returns the oversized items (with fine levels, only those too long for the
  // fine index's coarse levels): when edges much longer than the cells the grid was sized for
  // pile up there, the grid is sized again (doubling keeps rebuilds amortised).
  // So too when the items are listed under twice as many cells each as at the build (edges
  // grown long against the cells), which every insert and query pays for: the new cells are
  // sized as a fresh build of the context would size them.
  const SpatialGrid& grid = index.grid;
  const double listedPerItem = std::max(1.0, static_cast<double>(grid.listings_at_build) /
                                                 static_cast<double>(std::max<std::size_t>(grid.items_at_build, 1)));
  const bool listedLong = static_cast<double>(grid.ListingCount()) >
                          2.0 * listedPerItem * static_cast<double>(grid.ItemCount()) + static_cast<double>(kPendingSlack);
  if (grid.EverywhereCount() > 2 * grid.everywhere_at_build + kPendingSlack || listedLong) {
    index.spatial_valid = 0;
    return GetSpatialIndex(context);
  }
  return index;
}

ContextIndex& ModelState::GetEdgeIdBoxes(std::uint64_t context) {
  ContextIndex& index = context_indexes.At(context);
  const IdList& edges = ListOf(*this, context, &DrawingContextData::edges);
  const auto extend = [&](EntityId id) {
    ConstRecordPtr record = LiveRecord(*this, id);
    if (record == nullptr) return;
    if (const EdgeData* edge = record->If<EdgeData>()) {
      index.id_boxes.Extend(id, PositionOf(*this, edge->start), PositionOf(*this, edge->end));
    }
  };
  if (!index.id_boxes_valid) {
    ++index_rebuild_count;
    index.id_boxes.Clear();
    if (edges.size() < kParallelMinItems) {
      for (EntityId id : edges) extend(id);
    } else {
      // The ends are read on threads; the blocks grow in list order.
      struct Ends {
        EntityId edge;
        cgmath::Point3<double> start;
        cgmath::Point3<double> end;
      };
      const std::vector<Ends> live = ReadLive<Ends>(*this, edges, [this](EntityId id, ConstRecordRef record) {
        const EdgeData* edge = record.If<EdgeData>();
        if (edge == nullptr) return Ends{};
        return Ends{id, PositionOf(*this, edge->start), PositionOf(*this, edge->end)};
      });
      for (const Ends& ends : live) {
        if (ends.edge.IsValid()) index.id_boxes.Extend(ends.edge, ends.start, ends.end);
      }
    }
    index.id_boxes_valid = 1;
    index.id_boxes_pending.clear();
    index.id_boxes_built_size = edges.size();
    return index;
  }
  if (index.id_boxes_pending.empty()) return index;

  std::vector<EntityId> pending = std::move(index.id_boxes_pending);
  index.id_boxes_pending.clear();
  SortUnique(pending);
  // A changed edge grows its blocks over its ends as they are now; a moved vertex, over the
  // edges at it. An edge can come to end at a vertex only through a change of its own record.
  std::vector<EntityId> grown;
  if (index.edges_valid && index.edges_at_vertex.AppliesOnThreads(pending.size())) {
    // The reads of the loop below on threads, the topology part brought up to date first.
    (void)GetContextIndex(context);
    std::vector<EntityId> vertices;
    SplitVerticesOnThreads(*this, pending, vertices, grown);
    AppendEdgesAtOnThreads(index, vertices, std::vector<std::uint8_t>(vertices.size(), 1), grown);
    SortUnique(grown);
    // Deleted ids are passed over before the bisection of the list (extend would skip them).
    for (EntityId id : grown) {
      if (LiveRecord(*this, id) != nullptr && SortedContains(edges, id)) extend(id);
    }
    return index;
  }
  const auto isVertex = [&](EntityId id) { return IsVertexId(*this, id); };
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (i + kSlotAhead < pending.size() && isVertex(pending[i + kSlotAhead])) {
      index.edges_at_vertex.PrefetchHome(pending[i + kSlotAhead]);
    }
    const EntityId id = pending[i];
    if (isVertex(id)) {
      // The topology part lives in the same record, so `index` stays valid.
      const std::span<const EntityId> atVertex = EdgesAtVertex(context, id);
      grown.insert(grown.end(), atVertex.begin(), atVertex.end());
    } else {
      grown.push_back(id);
    }
  }
  SortUnique(grown);
  for (EntityId id : grown) {
    if (LiveRecord(*this, id) != nullptr && SortedContains(edges, id)) extend(id);
  }
  return index;
}

namespace {

// Indexes each (use, edge) pair in order, with the slots and lists the pairs ahead will touch
// already asked for.
void IndexEdgeUses(ContextIndex& index, std::span<const std::pair<EntityId, EntityId>> pairs) {
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + kSlotAhead < pairs.size()) {
      index.use_edge.PrefetchHome(pairs[i + kSlotAhead].first);
      index.uses_of_edge.PrefetchHome(pairs[i + kSlotAhead].second);
    }
    if (i + kListAhead < pairs.size()) {
      if (const std::vector<EntityId>* list = index.uses_of_edge.Find(pairs[i + kListAhead].second)) {
        __builtin_prefetch(list->data());
      }
    }
    index.IndexEdgeUse(pairs[i].first, pairs[i].second);
  }
}

}  // namespace

void ModelState::RebuildEdgeUses(std::uint64_t context, ContextIndex& index) {
  ++index_rebuild_count;
  const IdList& uses = ListOf(*this, context, &DrawingContextData::edge_uses);
  index.use_edge.clear();
  index.uses_of_edge.clear();
  index.uses_parked.clear();
  if (uses.size() < kParallelMinItems) {
    index.use_edge.reserve(uses.size());
    // Only edges with uses are keys: no more of them than uses or edges.
    index.uses_of_edge.reserve(std::min(uses.size(), ListOf(*this, context, &DrawingContextData::edges).size()));
    // The records are read in one walk ahead of the tables' writes, which then come in the
    // same (ascending) order of uses, so that each edge's list is built in order.
    std::vector<std::pair<EntityId, EntityId>> pairs;
    pairs.reserve(uses.size());
    auto ahead = uses.begin();
    for (std::size_t i = 0; i < kSlotAhead && ahead != uses.end(); ++i, ++ahead) PrefetchRecord(entity_table, *ahead);
    for (EntityId id : uses) {
      if (ahead != uses.end()) PrefetchRecord(entity_table, *ahead++);
      if (ConstRecordPtr record = LiveRecord(*this, id)) {
        pairs.emplace_back(id, record->As<EdgeUseData>().edge);
      }
    }
    IndexEdgeUses(index, pairs);
  } else {
    // On threads: each edge's list still gets its uses in ascending order.
    const std::vector<std::pair<EntityId, EntityId>> pairs =
        ReadLive<std::pair<EntityId, EntityId>>(*this, uses, [](EntityId id, ConstRecordRef record) {
          return std::pair{id, record.As<EdgeUseData>().edge};
        });
    index.use_edge.FillParallel(
        pairs.size(), [&](std::uint64_t i) { return pairs[i].first; }, [&](std::uint64_t i) { return pairs[i].second; });
    index.uses_of_edge.FillParallel(
        pairs.size(), [&](std::uint64_t i) { return pairs[i].second; },
        [&](std::vector<EntityId>& list, std::uint64_t i) {
          if (list.capacity() == 0) list.reserve(3);
          list.push_back(pairs[i].first);
        });
  }
  index.uses_valid = 1;
  index.uses_pending.clear();
}

namespace {

// One change of an id list under `key`: `id` leaves it or joins it at its sorted place.
struct ListChange {
  EntityId key;
  EntityId id;
  bool joins = false;
};

void ApplyListChanges(IdListMap& map, std::span<const ListChange> changes) {
  map.ApplyInShards(
      changes.size(), [&](std::uint64_t k) { return changes[k].key; },
      [&](std::uint64_t k) {
        const ListChange& change = changes[k];
        if (change.joins) {
          InsertListed(map, change.key, change.id);
        } else {
          EraseFromIdList(map, change.key, change.id);
        }
      });
}

}  // namespace

namespace {

// Takes the parked uses out of the tables (each held once by them at most).
void DropParkedUses(ContextIndex& index, std::span<const EntityId> parked) {
  for (std::size_t i = 0; i < parked.size(); ++i) {
    AskUseRemovalAhead(index, parked, i);
    const EntityId id = parked[i];
    if (const EntityId* edge = index.use_edge.Find(id)) {
      EraseFromIdList(index.uses_of_edge, *edge, id);
      index.use_edge.Erase(id);
    }
  }
}

// Up to `most` of the parked uses, the highest first, leave the tables and the parked list.
void DropParkedUses(ContextIndex& index, std::size_t most) {
  index.uses_parked.DropHighest(most, [&](std::span<const EntityId> parked) { DropParkedUses(index, parked); });
}

// The ascending `ids` join the parked list; past a quarter of the table all parked uses leave.
void ParkUses(ContextIndex& index, std::span<const EntityId> ids) {
  if (ids.empty()) return;
  index.uses_parked.Merge(ids);
  if (index.uses_parked.PastShare(index.use_edge.size())) DropParkedUses(index, index.uses_parked.size());
}

}  // namespace

void ModelState::PatchEdgeUses(std::uint64_t context, ContextIndex& index) {
  const IdList& uses = ListOf(*this, context, &DrawingContextData::edge_uses);
  std::vector<EntityId> all = std::move(index.uses_pending);
  index.uses_pending.clear();
  SortUnique(all);
  if (index.use_edge.AppliesOnThreads(all.size()) && all.size() >= kThreadedPatchMinIds) {
    // Patched exactly, parked ones among them.
    index.uses_parked.Erase(all);
    const std::vector<EntityId>& pending = all;
    // The same steps as below, table by table, each table's shards on threads: first every
    // pending use leaves, then the live listed ones come back in ascending order.
    const std::size_t n = pending.size();
    std::vector<EntityId> was(n);
    std::vector<EntityId> now(n);
    index.use_edge.ApplyInShards(
        n, [&](std::uint64_t i) { return pending[i]; },
        [&](std::uint64_t i) {
          const EntityId id = pending[i];
          if (const EntityId* edge = index.use_edge.Find(id)) {
            was[i] = *edge;
            index.use_edge.Erase(id);
          }
          if (LiveRecord(*this, id) != nullptr && SortedContains(uses, id)) {
            now[i] = RecordAt(id).As<EdgeUseData>().edge;
          }
        });
    std::vector<ListChange> changes;
    changes.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      if (was[i].IsValid()) changes.push_back({was[i], pending[i], false});
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (now[i].IsValid()) changes.push_back({now[i], pending[i], true});
    }
    index.use_edge.ApplyInShards(
        n, [&](std::uint64_t i) { return pending[i]; },
        [&](std::uint64_t i) {
          if (now[i].IsValid()) index.use_edge[pending[i]] = now[i];
        });
    ApplyListChanges(index.uses_of_edge, changes);
    return;
  }
  // Deleted uses stay in the tables, parked: their slots are seldom in cache, and an undone
  // operation leaves many. Uses parked earlier leave a few at a time.
  DropParkedUses(index, DeferredIdSet::kDropsPerPatch);
  std::vector<EntityId> deleted;
  std::vector<EntityId> pending;
  pending.reserve(all.size());
  for (EntityId id : all) {
    ConstRecordPtr record = entity_table.Find(id);
    (record != nullptr && record->IsDeleted() ? deleted : pending).push_back(id);
  }
  index.uses_parked.Erase(pending);
  ParkUses(index, deleted);
  // Every other pending use leaves the index first, then the live listed ones come back in
  // ascending order: each list ends as the ascending uses of its edge, as when patched one by one.
  std::vector<std::pair<EntityId, EntityId>> back;
  back.reserve(pending.size());
  for (std::size_t i = 0; i < pending.size(); ++i) {
    AskUseRemovalAhead(index, pending, i);
    const EntityId id = pending[i];
    if (const EntityId* edge = index.use_edge.Find(id)) {
      EraseFromIdList(index.uses_of_edge, *edge, id);
      index.use_edge.Erase(id);
    }
    if (LiveRecord(*this, id) != nullptr && SortedContains(uses, id)) {
      back.emplace_back(id, RecordAt(id).As<EdgeUseData>().edge);
    }
  }
  IndexEdgeUses(index, back);
}

// --- End pages -----------------------------------------------------------------------------------

EdgeEndPages ModelState::TakeEdgeEndPages(std::uint64_t context) const {
  EdgeEndPages taken;
  taken.valid = true;
  const IdList& edges = ListOf(*this, context, &DrawingContextData::edges);
  if (!edges.empty()) taken.pages.resize((edges.back().GetValue() >> EdgeEndPages::kPageShift) + 1);
  const detail::IdSlots slots = edges.Slots();
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    FetchAhead(entity_table, slots, slot, slots.size(), FetchDepth::Record);
    if (edges.IsRemovedSlot(slot)) continue;
    const EntityId id = slots[slot];
    ConstRecordPtr record = LiveRecord(*this, id);
    if (record == nullptr) continue;
    const EdgeData& edge = record->As<EdgeData>();
    EdgeEndPages::Range& range = taken.pages[id.GetValue() >> EdgeEndPages::kPageShift];
    range.low = std::min({range.low, edge.start.GetValue(), edge.end.GetValue()});
    range.high = std::max({range.high, edge.start.GetValue(), edge.end.GetValue()});
  }
  // The lookups may read, all told, what building the topology part reads twice over.
  taken.budget = 2 * (edges.size() + taken.pages.size()) + kPendingSlack;
  return taken;
}

namespace {

// The end pages' answer for the edges at `vertex`, ascending, as the topology part would list
// them; null when the pages do not answer (not kept, or their lookups spent their budget), and
// then the part is to be built.
const std::vector<EntityId>* EdgesAtFromPages(const ModelState& state, ContextIndex& index, const IdList& edges,
                                              EntityId vertex) {
  EdgeEndPages& pages = index.end_pages;
  if (index.edges_valid || !pages.valid) return nullptr;
  if (pages.changed.size() != pages.answered_changes) {
    pages.at_vertex.clear();
    pages.between.clear();
    pages.answered_changes = pages.changed.size();
  }
  if (const auto it = pages.at_vertex.find(vertex); it != pages.at_vertex.end()) return &it->second;
  if (pages.work >= pages.budget) return nullptr;

  std::uint64_t work = 1 + pages.pages.size() + pages.changed.size();
  std::vector<EntityId> found;
  const auto take = [&](EntityId id) {
    ConstRecordPtr record = LiveRecord(state, id);
    if (record == nullptr) return;
    const EdgeData& edge = record->As<EdgeData>();
    if (edge.start == vertex || edge.end == vertex) found.push_back(id);
  };
  const std::uint64_t value = vertex.GetValue();
  for (std::uint64_t page = 0; page < pages.pages.size(); ++page) {
    if (!pages.pages[page].Holds(value)) continue;
    const EntityId last((page + 1) << EdgeEndPages::kPageShift);
    for (auto it = edges.LowerBound(EntityId(page << EdgeEndPages::kPageShift)); it != edges.end() && *it < last;
         ++it) {
      take(*it);
      ++work;
    }
  }
  // A changed edge may end at the vertex now whatever its page says.
  for (EntityId id : pages.changed) {
    if (SortedContains(edges, id)) take(id);
  }
  SortUnique(found);
  pages.work += work;
  return &pages.at_vertex.emplace(vertex, std::move(found)).first->second;
}

}  // namespace

// --- Lookups -------------------------------------------------------------------------------------

std::span<const EntityId> ModelState::EdgesAtVertex(std::uint64_t context, EntityId vertex) {
  const IdList& listed = ListOf(*this, context, &DrawingContextData::edges);
  if (const std::vector<EntityId>* found = EdgesAtFromPages(*this, context_indexes.At(context), listed, vertex)) {
    return *found;
  }
  const ContextIndex& index = GetContextIndex(context);
  const std::vector<EntityId>* edges = index.edges_at_vertex.Find(vertex);
  if (edges == nullptr) return {};
  return *edges;
}

std::span<const EntityId> ModelState::EdgesBetween(std::uint64_t context, EntityId a, EntityId b) {
  const VertexPair key{std::min(a, b), std::max(a, b)};
  ContextIndex& pagesIndex = context_indexes.At(context);
  const IdList& listed = ListOf(*this, context, &DrawingContextData::edges);
  if (const std::vector<EntityId>* atFirst = EdgesAtFromPages(*this, pagesIndex, listed, key.first)) {
    EdgeEndPages& pages = pagesIndex.end_pages;
    if (const auto it = pages.between.find(key); it != pages.between.end()) return it->second;
    std::vector<EntityId> found;
    for (EntityId id : *atFirst) {
      const EdgeData& edge = RecordAt(id).As<EdgeData>();
      if (std::min(edge.start, edge.end) == key.first && std::max(edge.start, edge.end) == key.second) {
        found.push_back(id);
      }
    }
    return pages.between.emplace(key, std::move(found)).first->second;
  }
  const ContextIndex& index = GetContextIndex(context);
  return index.edges_between.Find(key);
}

VertexPairLists EdgesBetweenPairs(ModelState& state, std::uint64_t context, std::span<const VertexPair> pairs) {
  VertexPairLists found;
  const IdList& listed = ListOf(state, context, &DrawingContextData::edges);
  if (!state.context_indexes.At(context).edges_valid && pairs.size() * kEdgesPerPairScan >= listed.size()) {
    // The lists the part would hold, without its other tables: ascending, as it lists them.
    found.reserve(listed.size());
    for (EntityId id : listed) {
      ConstRecordPtr record = LiveRecord(state, id);
      if (record == nullptr) continue;
      const EdgeData& edge = record->As<EdgeData>();
      found.Insert({std::min(edge.start, edge.end), std::max(edge.start, edge.end)}, id);
    }
    return found;
  }
  found.reserve(pairs.size());
  for (const auto& [a, b] : pairs) {
    const VertexPair key{std::min(a, b), std::max(a, b)};
    if (!found.Find(key).empty()) continue;
    for (EntityId id : state.EdgesBetween(context, a, b)) found.Insert(key, id);
  }
  return found;
}

std::span<const EntityId> ModelState::EdgeUsesOfEdge(std::uint64_t context, EntityId edge) {
  ContextIndex& index = context_indexes.At(context);
  if (!index.uses_valid) {
    RebuildEdgeUses(context, index);
  } else if (!index.uses_pending.empty()) {
    PatchEdgeUses(context, index);
  }
  index.UnlistParkedUses(edge);
  const std::vector<EntityId>* found = index.uses_of_edge.Find(edge);
  if (found == nullptr) return {};
  return *found;
}

std::vector<EntityId> ModelState::VerticesInBox(std::uint64_t context, const cgmath::BBox3<double>& box) {
  SpatialGrid::QueryResult query = GetSpatialIndex(context).grid.QueryNear(box);
  if (!query.handled) {
    ++box_scan_count;
    query.candidates = ListOf(*this, context, &DrawingContextData::vertices).ToVector();
  }
  std::vector<EntityId> found;
  for (EntityId id : query.candidates) {
    ConstRecordPtr record = LiveRecord(*this, id);
    if (record == nullptr || record->Kind() != EntityKind::Vertex) continue;
    if (box.Contains(record->As<VertexData>().position)) found.push_back(id);
  }
  return found;
}

std::vector<EntityId> ModelState::EdgesInBox(std::uint64_t context, const cgmath::BBox3<double>& box) {
  SpatialGrid::QueryResult query = GetSpatialIndex(context).grid.QueryNear(box);
  if (!query.handled) {
    ++box_scan_count;
    query.candidates = ListOf(*this, context, &DrawingContextData::edges).ToVector();
  }
  std::vector<EntityId> found;
  for (EntityId id : query.candidates) {
    ConstRecordPtr record = LiveRecord(*this, id);
    if (record == nullptr || record->Kind() != EntityKind::Edge) continue;
    if (box.Overlaps(EdgeBoxOf(*this, record->As<EdgeData>()))) found.push_back(id);
  }
  return found;
}

cgmath::BBox3<double> ModelState::ContextBoxOf(std::uint64_t context) { return GetSpatialIndex(context).grid.bounds; }

std::span<const EntityId> ModelState::InstancesOfDefinition(EntityId definition) {
  ContextIndexStore& store = context_indexes;
  auto listedContainer = [this](EntityId id) -> const ContainerData* {
    ConstRecordPtr record = LiveRecord(*this, id);
    if (record == nullptr) return nullptr;
    if (record->Kind() != EntityKind::ComponentInstance && record->Kind() != EntityKind::Group) return nullptr;
    return &record->As<ContainerData>();
  };
  if (store.instance_generation != store.instance_map_generation) {
    // Counts every refresh of the map, whether rebuilt or patched.
    ++instance_map_rebuild_count;
    if (!store.instance_map_built) {
      store.definition_instances.clear();
      store.instance_definition.clear();
      const std::uint64_t count = EntityCount();
      for (std::uint64_t i = 0; i < count; ++i) {
        const EntityId id(i);
        if (const ContainerData* container = listedContainer(id)) {
          store.definition_instances[container->definition].push_back(id);
          store.instance_definition.emplace(id, container->definition);
        }
      }
      store.instance_map_built = true;
    } else {
      std::vector<EntityId> pending = std::move(store.instances_pending);
      SortUnique(pending);
      for (EntityId id : pending) {
        if (const auto it = store.instance_definition.find(id); it != store.instance_definition.end()) {
          EraseFromIdList(store.definition_instances, it->second, id);
          store.instance_definition.erase(it);
        }
        if (const ContainerData* container = listedContainer(id)) {
          InsertSorted(store.definition_instances[container->definition], id);
          store.instance_definition.emplace(id, container->definition);
        }
      }
    }
    store.instances_pending.clear();
    store.instance_map_generation = store.instance_generation;
  }
  const auto it = store.definition_instances.find(definition);
  if (it == store.definition_instances.end()) return {};
  return it->second;
}

}  // namespace model::detail
