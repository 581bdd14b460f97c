// Ids mapped to ids in one contiguous table: entries appended in ascending key order, found by
// bisection.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/Id.h"
#include "model/src/state/DenseIdSet.h"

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
  // Many ids over a range at most 64 times their count sort fastest by setting their bits.
  constexpr std::size_t kDenseFrom = 256;
  if (ids.size() >= kDenseFrom) {
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    if ((high->GetValue() - low->GetValue()) / 64 < ids.size()) {
      DenseIdSet set(*low, *high);
      for (EntityId id : ids) set.Add(id);
      ids.clear();
      set.AppendTo(ids);
      return;
    }
  }
  // Long lists sort by their 11-bit digits from the lowest up, as many as the largest id has;
  // that is linear where a comparison sort grows with the logarithm of the length.
  constexpr std::size_t kRadixFrom = 4096;
  constexpr unsigned kDigitBits = 11;
  if (ids.size() < kRadixFrom) {
    std::sort(ids.begin(), ids.end());
  } else {
    std::uint64_t bits = 0;
    for (EntityId id : ids) bits |= id.GetValue();
    std::vector<EntityId> buffer(ids.size());
    for (unsigned shift = 0; shift < 64 && (bits >> shift) != 0; shift += kDigitBits) {
      std::array<std::size_t, std::size_t{1} << kDigitBits> start{};
      const auto digit = [shift](EntityId id) {
        return static_cast<std::size_t>((id.GetValue() >> shift) & ((1u << kDigitBits) - 1));
      };
      for (EntityId id : ids) ++start[digit(id)];
      std::size_t offset = 0;
      for (std::size_t& slot : start) offset += std::exchange(slot, offset);
      for (EntityId id : ids) buffer[start[digit(id)]++] = id;
      ids.swap(buffer);
    }
  }
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

/// Whether the ascending `ids` hold `id`.
[[nodiscard]] inline bool SortedHas(const std::vector<EntityId>& ids, EntityId id) {
  return std::binary_search(ids.begin(), ids.end(), id);
}

}  // namespace model::detail
