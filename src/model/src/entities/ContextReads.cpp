// Bulk reads of a context's records by id: each pass over the ids runs in ranges on worker
// threads, each range writing only its own entries, and fetches records ahead of its reads.
#include "model/ContextReads.h"

#include <algorithm>
#include <atomic>

#include "model/Entities.h"
#include "model/src/entities/TypedRead.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/ParallelFor.h"
#include "model/src/state/RecordPrefetch.h"

namespace model {

namespace {

using detail::EntityTable;

/// An optional stored id as an id and a flag; no id leaves the id as it was.
void Store(const detail::OptionalEntityId& stored, EntityId& id, bool& has) {
  has = stored.has_value();
  if (has) id = *stored;
}

/// The record of `id`, or null (EntityTable::Find, inlined for the walks).
[[gnu::always_inline]] inline detail::ConstRecordPtr FindRecord(const EntityTable& table, EntityId id) {
  return table.Find(id);
}

/// Asks for the record `kPrefetchDistance` positions ahead of `i` in `ids` (before `end`).
[[gnu::always_inline]] inline void FetchAhead(const EntityTable& table, detail::IdSlots ids, std::uint64_t i,
                                              std::uint64_t end) {
  if (i + detail::kPrefetchDistance < end) {
    if (detail::ConstRecordPtr record = FindRecord(table, ids[i + detail::kPrefetchDistance])) {
      detail::PrefetchRecord(*record);
    }
  }
}

/// The payload `T` of the live record of `id`, else null.
template <typename T>
[[gnu::always_inline]] inline const T* LivePayloadOf(const EntityTable& table, EntityId id) {
  detail::ConstRecordPtr record = FindRecord(table, id);
  return record != nullptr && !record->IsDeleted() ? record->If<T>() : nullptr;
}

/// The list of ids that the live record of `id` holds: a loop's edge uses or a face's loops;
/// null for any other record.
template <typename T>
[[gnu::always_inline]] inline const auto* HeldIds(const EntityTable& table, EntityId id) {
  const T* payload = LivePayloadOf<T>(table, id);
  if constexpr (std::is_same_v<T, detail::FaceData>) {
    if (payload == nullptr) return static_cast<decltype(&payload->loops)>(nullptr);
    return &payload->loops;
  } else {
    if (payload == nullptr) return static_cast<decltype(&payload->edge_uses)>(nullptr);
    return &payload->edge_uses;
  }
}

/// For a walk over loops or faces, at position `i`: fetches the record furthest ahead, the id
/// list of a nearer one (whose record an earlier call fetched; a short loop's list sits in its
/// record), and, with `records`, the records that the list of a still nearer one names. Each step reads only what an earlier
/// one fetched. Always inlined, as prefetching functions must be (see PrefetchRecord).
template <typename T>
[[gnu::always_inline]] inline void FetchHeldAhead(const EntityTable& table, std::span<const EntityId> ids,
                                                  std::uint64_t i, std::uint64_t end, bool records) {
  constexpr std::uint64_t kFar = 2 * detail::kPrefetchDistance;
  if (i + kFar < end) {
    if (detail::ConstRecordPtr record = FindRecord(table, ids[i + kFar])) detail::PrefetchRecord(*record);
  }
  if (i + kFar / 2 < end) {
    const auto* held = HeldIds<T>(table, ids[i + kFar / 2]);
    if (held != nullptr && !held->empty()) __builtin_prefetch(held->data());
  }
  if (records && i + kFar / 4 < end) {
    if (const auto* held = HeldIds<T>(table, ids[i + kFar / 4])) {
      for (const EntityId id : *held) {
        if (detail::ConstRecordPtr record = FindRecord(table, id)) detail::PrefetchRecord(*record);
      }
    }
  }
}

/// `read(i, payload)` for every id, its record required live, of `kind` and holding `Payload`.
template <typename Payload, typename Read>
void ReadEach(const EntityTable& table, std::span<const EntityId> ids, EntityKind kind, Read read) {
  detail::ParallelFor(ids.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      FetchAhead(table, ids, i, end);
      const EntityId id = ids[i];
      read(i, detail::RequirePayload<Payload>(detail::RequireRecord(FindRecord(table, id), id, kind), id));
    }
  });
}

/// The ids of a context's list whose records are there and not deleted, in list order. Each
/// range decodes its slots straight into the result and checks their records; only where some
/// slot is removed or its record is gone does a pass close the gaps.
std::vector<EntityId> LiveIds(const detail::ModelState& state, std::uint64_t context,
                              detail::ContextList which) {
  const detail::IdList& list = state.GetList(context, which);
  const detail::IdSlots slots = list.Slots();
  const EntityTable& table = state.entity_table;
  std::vector<EntityId> ids(slots.size());
  std::vector<std::uint8_t> live(slots.size(), 0);
  const detail::IdSlots decoded(ids);
  std::atomic<bool> gaps{false};
  detail::ParallelFor(slots.size(), [&](std::uint64_t begin, std::uint64_t end) {
    slots.Read(begin, end, ids.data() + begin);
    bool all = true;
    for (std::uint64_t i = begin; i < end; ++i) {
      FetchAhead(table, decoded, i, end);
      detail::ConstRecordPtr record = list.IsRemovedSlot(i) ? nullptr : FindRecord(table, ids[i]);
      const bool kept = record != nullptr && !record->IsDeleted();
      live[i] = kept ? 1 : 0;
      all = all && kept;
    }
    if (!all) gaps.store(true, std::memory_order_relaxed);
  });
  if (gaps.load(std::memory_order_relaxed)) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (live[i] != 0) ids[kept++] = ids[i];
    }
    ids.resize(kept);
  }
  return ids;
}

bool HasPluginData(const detail::SharedPluginData& data) { return data != nullptr && !data->empty(); }

/// Stops unless the output has an entry per id.
void CheckEntryCount(std::size_t ids, std::size_t entries) {
  CHECK(entries == ids, "a bulk read needs one output entry per id");
}

/// `starts` from the counts it holds in its entries 1 to n: each becomes the sum before it.
void SumCounts(std::vector<std::uint64_t>& starts) {
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
}

}  // namespace

std::optional<ContextReads> ContextReads::Of(const Entities& context) {
  std::shared_ptr<const detail::ModelState> state = context.State().lock();
  if (!state || context.Context() >= state->contexts.size()) return std::nullopt;
  return ContextReads(std::move(state), context.Context());
}

std::vector<EntityId> ContextReads::VertexIds() const {
  return LiveIds(*state_, context_, detail::ContextList::Vertices);
}
std::vector<EntityId> ContextReads::EdgeIds() const {
  return LiveIds(*state_, context_, detail::ContextList::Edges);
}
std::vector<EntityId> ContextReads::LoopIds() const {
  return LiveIds(*state_, context_, detail::ContextList::Loops);
}
std::vector<EntityId> ContextReads::FaceIds() const {
  return LiveIds(*state_, context_, detail::ContextList::Faces);
}

void ContextReads::ReadVertexPositions(std::span<const EntityId> vertices,
                                       std::span<cgmath::Point3<double>> out) const {
  CheckEntryCount(vertices.size(), out.size());
  ReadEach<detail::VertexData>(state_->entity_table, vertices, EntityKind::Vertex,
                               [&](std::uint64_t i, const detail::VertexData& data) {
                                 out[i] = data.position;
                               });
}

void ContextReads::ReadEdges(std::span<const EntityId> edges, std::span<EdgeFields> out) const {
  CheckEntryCount(edges.size(), out.size());
  ReadEach<detail::EdgeData>(state_->entity_table, edges, EntityKind::Edge,
                             [&](std::uint64_t i, const detail::EdgeData& data) {
                               EdgeFields& fields = out[i];
                               fields.start = data.start;
                               fields.end = data.end;
                               Store(data.Material(), fields.material, fields.has_material);
                               Store(data.Layer(), fields.layer, fields.has_layer);
                               Store(data.Curve(), fields.curve, fields.has_curve);
                               fields.soft = data.soft;
                               fields.smooth = data.smooth;
                               fields.hidden = data.hidden;
                               fields.has_plugin_data = HasPluginData(data.PluginData());
                             });
}

void ContextReads::ReadLoopUses(std::span<const EntityId> loops,
                                ConcatenatedLists<EdgeUseFields>& out) const {
  const EntityTable& table = state_->entity_table;
  out.starts.assign(loops.size() + 1, 0);
  ReadEach<detail::LoopData>(table, loops, EntityKind::Loop,
                             [&](std::uint64_t i, const detail::LoopData& data) {
                               out.starts[i + 1] = data.edge_uses.size();
                             });
  SumCounts(out.starts);
  out.items.resize(out.starts.back());
  detail::ParallelFor(loops.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      FetchHeldAhead<detail::LoopData>(table, loops, i, end, true);
      const auto& loop = detail::RequirePayload<detail::LoopData>(table.At(loops[i]), loops[i]);
      EdgeUseFields* use = out.items.data() + out.starts[i];
      for (const EntityId useId : loop.edge_uses) {
        const auto& data = detail::RequirePayload<detail::EdgeUseData>(
            detail::RequireRecord(FindRecord(table, useId), useId, EntityKind::EdgeUse), useId);
        *use++ = {data.edge, data.reversed};
      }
    }
  });
}

void ContextReads::ReadFaceLoops(std::span<const EntityId> faces,
                                 ConcatenatedLists<EntityId>& out) const {
  const EntityTable& table = state_->entity_table;
  out.starts.assign(faces.size() + 1, 0);
  ReadEach<detail::FaceData>(table, faces, EntityKind::Face,
                             [&](std::uint64_t i, const detail::FaceData& data) {
                               out.starts[i + 1] = data.loops.size();
                             });
  SumCounts(out.starts);
  out.items.resize(out.starts.back());
  detail::ParallelFor(faces.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      FetchHeldAhead<detail::FaceData>(table, faces, i, end, false);
      const auto& face = detail::RequirePayload<detail::FaceData>(table.At(faces[i]), faces[i]);
      std::copy(face.loops.begin(), face.loops.end(),
                out.items.begin() + static_cast<std::ptrdiff_t>(out.starts[i]));
    }
  });
}

void ContextReads::ReadFaces(std::span<const EntityId> faces, std::span<FaceFields> out) const {
  CheckEntryCount(faces.size(), out.size());
  ReadEach<detail::FaceData>(state_->entity_table, faces, EntityKind::Face,
                             [&](std::uint64_t i, const detail::FaceData& data) {
                               FaceFields& fields = out[i];
                               Store(data.Material(), fields.material, fields.has_material);
                               Store(data.Layer(), fields.layer, fields.has_layer);
                               fields.hidden = data.hidden;
                               fields.has_texture_placement = data.TexturePlacement().has_value();
                               fields.has_plugin_data = HasPluginData(data.PluginData());
                             });
}

}  // namespace model
