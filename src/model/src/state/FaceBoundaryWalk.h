// One walk down many faces' boundary records (face, its loops, their edge uses), fetching
// what the faces ahead will read in stages, so that its reads do not wait on memory one after
// another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/Id.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/RecordPrefetch.h"

namespace model::detail {

/// Whether the walk also fetches ahead the edge of each edge use: for visitors that read the
/// edges' records rather than ends gathered beforehand.
enum class EdgeFetch { Skip, Records };

namespace face_walk {

// EntityTable::Find inline: the pages below the count always exist, and the invalid id lies
// beyond it.
[[gnu::always_inline]] inline ConstRecordPtr RecordOf(const EntityTable& table, EntityId id) {
  return id.GetValue() < table.entity_count ? ConstRecordPtr(table.At(id)) : nullptr;
}

template <typename Payload>
[[gnu::always_inline]] inline const Payload* PayloadAt(const EntityTable& table, EntityId id) {
  ConstRecordPtr record = RecordOf(table, id);
  return record == nullptr ? nullptr : record->If<Payload>();
}

[[gnu::always_inline]] inline void Fetch(const EntityTable& table, EntityId id) {
  if (ConstRecordPtr record = RecordOf(table, id)) PrefetchRecord(*record);
}

// How many faces ahead each stage works: the face record and the records after it up to the
// next face (a face's loop and uses usually follow it, so that later stages find them
// fetched), then the face's loop ids, then the loops' use ids, then (for EdgeFetch::Records)
// the uses' edges. Each stage reads only what an earlier one fetched, where the records lie
// in that usual order, and passes by anything that is not what a face holds.
inline constexpr std::size_t kRecords = 16;
inline constexpr std::size_t kLoopIds = 8;
inline constexpr std::size_t kUseIds = 4;
inline constexpr std::size_t kEdgeRecords = 2;
inline constexpr std::uint64_t kFollowing = 8;

// Always inlined: the compiler takes a function that only prefetches for one without effects
// and drops its calls.
[[gnu::always_inline]] inline void FetchAhead(const EntityTable& table, IdSlots faces, std::size_t i, EdgeFetch edges) {
  const std::size_t n = faces.size();
  if (i + kRecords < n) {
    const std::uint64_t first = faces[i + kRecords].GetValue();
    const std::uint64_t next = i + kRecords + 1 < n ? faces[i + kRecords + 1].GetValue() : first + 1;
    const std::uint64_t last = std::min({std::max(next, first + 1), first + kFollowing, table.entity_count});
    for (std::uint64_t id = first; id < last; ++id) PrefetchRecord(table.At(EntityId(id)));
  }
  if (i + kLoopIds < n) {
    const FaceData* face = PayloadAt<FaceData>(table, faces[i + kLoopIds]);
    if (face != nullptr && !face->loops.empty()) {
      __builtin_prefetch(face->loops.data());
    }
  }
  if (i + kUseIds < n) {
    if (const FaceData* face = PayloadAt<FaceData>(table, faces[i + kUseIds])) {
      for (const EntityId loopId : face->loops) {
        const LoopData* loop = PayloadAt<LoopData>(table, loopId);
        if (loop != nullptr && !loop->edge_uses.empty()) __builtin_prefetch(loop->edge_uses.data());
      }
    }
  }
  if (edges == EdgeFetch::Records && i + kEdgeRecords < n) {
    if (const FaceData* face = PayloadAt<FaceData>(table, faces[i + kEdgeRecords])) {
      for (const EntityId loopId : face->loops) {
        if (const LoopData* loop = PayloadAt<LoopData>(table, loopId)) {
          for (const EntityId useId : loop->edge_uses) {
            if (const EdgeUseData* use = PayloadAt<EdgeUseData>(table, useId)) Fetch(table, use->edge);
          }
        }
      }
    }
  }
}

}  // namespace face_walk

/// Walks `faces` in order. At each position `i`, `visitor.Take(i, record)` (the record null
/// for an id without one) decides whether the face is read; a taken face's record must be a
/// face. It is handed to `visitor.Face(face)`, then each of its loops, outer first:
/// `visitor.Use(use)` for each edge use in loop order, then `visitor.EndLoop()`; then
/// `visitor.EndFace()`. Returns false, with the visitor left partway, at the first taken
/// record, loop or use that is missing or of another kind than the reference to it names,
/// or when `Use` returns false.
template <typename Visitor>
[[nodiscard]] bool WalkFaceBoundaries(const EntityTable& table, IdSlots faces, EdgeFetch edges, Visitor& visitor) {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    face_walk::FetchAhead(table, faces, i, edges);
    ConstRecordPtr record = face_walk::RecordOf(table, faces[i]);
    if (!visitor.Take(i, record)) continue;
    const FaceData* face = record == nullptr ? nullptr : record->If<FaceData>();
    if (face == nullptr) return false;
    visitor.Face(*face);
    for (const EntityId loopId : face->loops) {
      const LoopData* loop = face_walk::PayloadAt<LoopData>(table, loopId);
      if (loop == nullptr) return false;
      for (const EntityId useId : loop->edge_uses) {
        const EdgeUseData* use = face_walk::PayloadAt<EdgeUseData>(table, useId);
        if (use == nullptr || !visitor.Use(*use)) return false;
      }
      visitor.EndLoop();
    }
    visitor.EndFace();
  }
  return true;
}

}  // namespace model::detail
