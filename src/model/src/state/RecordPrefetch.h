// Fetching entity records ahead of a walk over a list of ids, so that the walk's reads find
// them in the cache instead of waiting for memory one record at a time.
#pragma once

#include <cstddef>
#include <span>

#include "model/Id.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

/// How many list positions ahead a walk asks for the record it will read.
inline constexpr std::size_t kPrefetchDistance = 16;

/// Asks the processor to fetch every cache line of a record: the first (kind, deleted flag and
/// the start of the payload), the next, and the one of its last bytes, where the payload's
/// alternative index sits, which every typed read of the payload checks. A record of at most
/// 128 bytes spans two or three lines, so these three cover it (the second repeats one of the
/// others when it spans two). Reads nothing itself. Always inlined: the compiler takes a
/// function that only prefetches for one without effects and drops calls it does not inline.
[[gnu::always_inline]] inline void PrefetchRecord(ConstRecordRef record) {
  static_assert(sizeof(EntityRecord) <= 128, "three fetches cover every line of a record");
  const char* bytes = static_cast<const char*>(record.Address());
  __builtin_prefetch(bytes);
  __builtin_prefetch(bytes + 64);
  __builtin_prefetch(bytes + sizeof(EntityRecord) - 1);
}

/// The same for `id`'s record; nothing for an id without one.
[[gnu::always_inline]] inline void PrefetchRecord(const EntityTable& table, EntityId id) {
  if (ConstRecordPtr record = table.Find(id)) PrefetchRecord(*record);
}

/// What a walk reads besides each listed record: nothing more; a loop's edge uses and their
/// edges; a face's loops; or a face's loops and their edge uses.
enum class FetchDepth { Record, LoopEdges, FaceLoops, FaceBoundary };

/// The stages of FetchAhead after the listed record's own, for the deeper depths.
void FetchHeldAhead(const EntityTable& table, IdSlots list, std::size_t position, std::size_t end, FetchDepth depth);

/// Called at each `position` of a walk over `list` (up to `end`): fetches, in stages, what
/// the positions ahead will read, the listed record furthest ahead, then the ids it holds,
/// then the records they name. Each stage reads only what an earlier call fetched, and
/// anything that is not what `depth` expects is passed over.
inline void FetchAhead(const EntityTable& table, IdSlots list, std::size_t position, std::size_t end,
                       FetchDepth depth) {
  if (depth != FetchDepth::Record) {
    FetchHeldAhead(table, list, position, end, depth);
  } else if (position + kPrefetchDistance < end) {
    PrefetchRecord(table, list[position + kPrefetchDistance]);
  }
}

}  // namespace model::detail
