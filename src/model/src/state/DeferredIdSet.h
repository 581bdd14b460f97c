// A sorted set of ids whose removal from a table waits, and when they should leave it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "model/Id.h"

namespace model::detail {

/// The ids a table keeps though they are gone, ascending without repeats: the table's reads
/// pass over them until they are dropped from it. Ids join and leave in ascending batches,
/// membership is a bisection, and they are dropped highest first: a few at each patch of the
/// table, and all of them once they pass a share of the table's items (PastShare).
class DeferredIdSet {
 public:
  /// How many of the highest ids a patch of the table drops.
  static constexpr std::size_t kDropsPerPatch = 32;

  [[nodiscard]] bool empty() const noexcept { return ids_.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return ids_.size(); }
  /// Inlined: the readers that ask pass over many ids, mostly while the set is empty.
  [[nodiscard]] [[gnu::always_inline]] bool Contains(EntityId id) const {
    return !ids_.empty() && std::binary_search(ids_.begin(), ids_.end(), id);
  }
  void clear() noexcept { ids_.clear(); }

  /// The ascending, repeat-free `ids` join the set; those it holds already stay once.
  void Merge(std::span<const EntityId> ids) {
    if (ids.empty()) return;
    const std::size_t before = ids_.size();
    ids_.insert(ids_.end(), ids.begin(), ids.end());
    if (before == 0 || ids_[before - 1] < ids.front()) return;
    // Only the held ids from the batch's first one up meet the batch.
    const auto held = ids_.begin() + static_cast<std::ptrdiff_t>(before);
    const auto from = std::lower_bound(ids_.begin(), held, ids.front());
    std::inplace_merge(from, held, ids_.end());
    ids_.erase(std::unique(from, ids_.end()), ids_.end());
  }

  /// The ascending `ids` leave the set; those it does not hold are passed over.
  void Erase(std::span<const EntityId> ids) {
    if (ids_.empty()) return;
    // The batch's ids ahead of its first held one are not held, so no held id below that
    // one leaves.
    auto next = std::find_if(ids.begin(), ids.end(), [&](EntityId id) { return Contains(id); });
    if (next == ids.end()) return;
    auto kept = std::lower_bound(ids_.begin(), ids_.end(), *next);
    for (auto at = kept; at != ids_.end(); ++at) {
      while (next != ids.end() && *next < *at) ++next;
      if (next != ids.end() && *next == *at) continue;
      *kept++ = *at;
    }
    ids_.erase(kept, ids_.end());
  }

  /// Whether the set has outgrown a table of `items` items: past a quarter of them plus 64,
  /// every id should be dropped at once.
  [[nodiscard]] bool PastShare(std::size_t items) const { return ids_.size() > items / 4 + kShareSlack; }

  /// Hands up to `most` of the highest ids, ascending, to `drop(std::span<const EntityId>)`
  /// (the set still holds them while it runs), then takes them out of the set.
  template <typename Drop>
  void DropHighest(std::size_t most, Drop&& drop) {
    const std::size_t count = std::min(most, ids_.size());
    if (count == 0) return;
    drop(std::span<const EntityId>(ids_).last(count));
    ids_.resize(ids_.size() - count);
  }

 private:
  static constexpr std::size_t kShareSlack = 64;

  std::vector<EntityId> ids_;
};

}  // namespace model::detail
