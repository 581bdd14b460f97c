// Ids mapped to ids in one contiguous table: entries appended in ascending key order, found by
// bisection.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/Id.h"

namespace model::detail {

class SortedIdMap {
 public:
  using Entry = std::pair<EntityId, EntityId>;

  void Reserve(std::size_t count) { entries_.reserve(count); }
  /// `key` must be above every key appended before.
  void Append(EntityId key, EntityId value) { entries_.emplace_back(key, value); }

  [[nodiscard]] const Entry* Find(EntityId key) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& entry, EntityId id) { return entry.first < id; });
    return it != entries_.end() && it->first == key ? &*it : nullptr;
  }
  [[nodiscard]] bool Contains(EntityId key) const { return Find(key) != nullptr; }
  /// Throws std::out_of_range for a key that is not there, as std::map::at does.
  [[nodiscard]] EntityId At(EntityId key) const {
    const Entry* entry = Find(key);
    if (entry == nullptr) throw std::out_of_range("id is not in the map");
    return entry->second;
  }

  [[nodiscard]] std::size_t Size() const { return entries_.size(); }
  [[nodiscard]] auto begin() const { return entries_.begin(); }
  [[nodiscard]] auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

/// Sorts `ids` ascending and drops repeats.
inline void SortUniqueIds(std::vector<EntityId>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

/// Whether the ascending `ids` hold `id`.
[[nodiscard]] inline bool SortedHas(const std::vector<EntityId>& ids, EntityId id) {
  return std::binary_search(ids.begin(), ids.end(), id);
}

}  // namespace model::detail
