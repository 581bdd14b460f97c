// Staged record fetching for list walks.
#include "model/src/state/RecordPrefetch.h"

#include <optional>
#include <variant>
#include <vector>

namespace model::detail {

namespace {

/// The ids a live loop (its edge uses) or face (its loops) holds; none for anything else.
std::span<const EntityId> HeldIds(const EntityTable& table, EntityId id) {
  const EntityRecord* record = table.Find(id);
  if (record == nullptr || record->IsDeleted()) return {};
  if (const auto* loop = PayloadIf<LoopData>(&record->payload)) return loop->edge_uses;
  if (const auto* face = std::get_if<FaceData>(&record->payload)) return face->loops;
  return {};
}

[[gnu::always_inline]] inline void PrefetchHeldIds(const EntityTable& table, EntityId id) {
  if (const std::span<const EntityId> ids = HeldIds(table, id); !ids.empty()) __builtin_prefetch(ids.data());
}

[[gnu::always_inline]] inline void PrefetchHeldRecords(const EntityTable& table, EntityId id) {
  for (EntityId held : HeldIds(table, id)) PrefetchRecord(table, held);
}

/// A loop keeps its uses in a box: fetches the box its (fetched) record points at.
[[gnu::always_inline]] inline void PrefetchLoopBox(const EntityTable& table, EntityId id) {
  const EntityRecord* record = table.Find(id);
  if (record == nullptr) return;
  if (const auto* loop = PayloadIf<LoopData>(&record->payload)) __builtin_prefetch(loop);
}

}  // namespace

void FetchHeldAhead(const EntityTable& table, IdSlots list, std::size_t position, std::size_t end, FetchDepth depth) {
  // Each stage halves the distance; the five stages of a face boundary start further out.
  const std::size_t furthest =
      depth == FetchDepth::FaceBoundary ? 2 * kPrefetchDistance : kPrefetchDistance;
  const auto ahead = [&](std::size_t distance) -> std::optional<EntityId> {
    if (position + distance >= end) return std::nullopt;
    return list[position + distance];
  };
  if (const auto id = ahead(furthest)) PrefetchRecord(table, *id);
  if (depth == FetchDepth::LoopEdges) {
    if (const auto id = ahead(furthest * 3 / 4)) PrefetchLoopBox(table, *id);
  }
  if (const auto id = ahead(furthest / 2)) PrefetchHeldIds(table, *id);
  if (const auto id = ahead(furthest / 4)) PrefetchHeldRecords(table, *id);
  if (depth == FetchDepth::FaceLoops || depth == FetchDepth::FaceBoundary) {
    if (const auto id = ahead(furthest * 3 / 16)) {
      for (EntityId loop : HeldIds(table, *id)) PrefetchLoopBox(table, loop);
    }
  }
  if (depth == FetchDepth::LoopEdges) {
    if (const auto id = ahead(furthest / 8)) {
      for (EntityId use : HeldIds(table, *id)) {
        const EntityRecord* record = table.Find(use);
        if (record == nullptr) continue;
        if (const auto* data = std::get_if<EdgeUseData>(&record->payload)) {
          PrefetchRecord(table, data->edge);
        }
      }
    }
  } else if (depth == FetchDepth::FaceBoundary) {
    if (const auto id = ahead(furthest / 8)) {
      for (EntityId loop : HeldIds(table, *id)) PrefetchHeldIds(table, loop);
    }
    if (const auto id = ahead(furthest / 16)) {
      for (EntityId loop : HeldIds(table, *id)) PrefetchHeldRecords(table, loop);
    }
  }
}

}  // namespace model::detail
