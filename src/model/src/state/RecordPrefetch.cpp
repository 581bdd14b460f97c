// Staged record fetching for list walks.
#include "model/src/state/RecordPrefetch.h"

#include <variant>
#include <vector>

namespace model::detail {

namespace {

/// Calls `visit` with the ids a live loop (its edge uses) or face (its loops) holds, as a span
/// of compact or full ids; nothing for anything else.
template <typename Visit>
[[gnu::always_inline]] inline void VisitHeldIds(const EntityTable& table, EntityId id, Visit&& visit) {
  ConstRecordPtr record = table.Find(id);
  if (record == nullptr || record->IsDeleted()) return;
  if (const auto* loop = record->If<LoopData>()) {
    visit(std::span<const CompactEntityId>(loop->edge_uses));
  } else if (const auto* face = record->If<FaceData>()) {
    visit(std::span<const EntityId>(face->loops));
  }
}

/// Calls `visit` with each id a live loop or face holds.
template <typename Visit>
[[gnu::always_inline]] inline void ForEachHeldId(const EntityTable& table, EntityId id, Visit&& visit) {
  VisitHeldIds(table, id, [&visit](auto ids) {
    for (EntityId held : ids) visit(held);
  });
}

[[gnu::always_inline]] inline void PrefetchHeldIds(const EntityTable& table, EntityId id) {
  VisitHeldIds(table, id, [](auto ids) {
    if (!ids.empty()) __builtin_prefetch(ids.data());
  });
}

[[gnu::always_inline]] inline void PrefetchHeldRecords(const EntityTable& table, EntityId id) {
  ForEachHeldId(table, id, [&table](EntityId held) { PrefetchRecord(table, held); });
}

}  // namespace

void FetchHeldAhead(const EntityTable& table, IdSlots list, std::size_t position, std::size_t end, FetchDepth depth) {
  // Each stage halves the distance; the five stages of a face boundary start further out.
  const std::size_t furthest =
      depth == FetchDepth::FaceBoundary ? 2 * kPrefetchDistance : kPrefetchDistance;
  // The id `distance` ahead, when the walk reaches it. Written through a reference rather
  // than returned as an optional, which the compiler passes through the stack.
  EntityId id;
  const auto ahead = [&](std::size_t distance) {
    if (position + distance >= end) return false;
    id = list[position + distance];
    return true;
  };
  if (ahead(furthest)) PrefetchRecord(table, id);
  if (ahead(furthest / 2)) PrefetchHeldIds(table, id);
  if (ahead(furthest / 4)) PrefetchHeldRecords(table, id);
  if (depth == FetchDepth::LoopEdges) {
    if (ahead(furthest / 8)) {
      ForEachHeldId(table, id, [&table](EntityId use) {
        ConstRecordPtr record = table.Find(use);
        if (record == nullptr) return;
        if (const auto* data = record->If<EdgeUseData>()) PrefetchRecord(table, data->edge);
      });
    }
  } else if (depth == FetchDepth::FaceBoundary) {
    if (ahead(furthest / 8)) {
      ForEachHeldId(table, id, [&table](EntityId loop) { PrefetchHeldIds(table, loop); });
    }
    if (ahead(furthest / 16)) {
      ForEachHeldId(table, id, [&table](EntityId loop) { PrefetchHeldRecords(table, loop); });
    }
  }
}

}  // namespace model::detail
