// A map from a vertex pair to an ascending list of edge ids, stored flat: open addressing
// with linear probing, a pair's only edge kept in its slot and only longer lists in blocks of
// their own.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "model/Id.h"

namespace model::detail {

/// Two vertices ordered (lower id, higher id).
using VertexPair = std::pair<EntityId, EntityId>;

/// Vertex pair → ascending ids. Iteration order is not offered. Slots move when keys come
/// and go, so a span from Find stays valid only until the next insertion or erasure.
class VertexPairLists {
 public:
  /// The ids under `key`; empty for none.
  [[nodiscard]] std::span<const EntityId> Find(const VertexPair& key) const {
    const Slot* slot = FindSlot(key);
    if (slot == nullptr) return {};
    if (slot->more == kNone) return {&slot->one, 1};
    return overflow_[slot->more];
  }
  /// Adds `id` at its sorted place under `key` (no duplicate check: each id is indexed once).
  /// The key's first id must be valid.
  void Insert(const VertexPair& key, EntityId id) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Rehash(std::max<std::size_t>(16, slots_.size() * 2));
    std::size_t i = Home(key);
    while (slots_[i].first.IsValid() && !Holds(slots_[i], key)) i = (i + 1) & Mask();
    Slot& slot = slots_[i];
    if (!slot.first.IsValid()) {
      slot = Slot{key.first, key.second, id, kNone};
      ++count_;
      return;
    }
    if (slot.more == kNone) {
      slot.more = TakeOverflow();
      std::vector<EntityId>& list = overflow_[slot.more];
      list.push_back(std::min(slot.one, id));
      list.push_back(std::max(slot.one, id));
      return;
    }
    std::vector<EntityId>& list = overflow_[slot.more];
    list.insert(std::lower_bound(list.begin(), list.end(), id), id);
  }
  /// Removes `id` from the list under `key`, and the key when its list empties.
  void Erase(const VertexPair& key, EntityId id) {
    if (slots_.empty()) return;
    std::size_t i = Home(key);
    while (!Holds(slots_[i], key)) {
      if (!slots_[i].first.IsValid()) return;
      i = (i + 1) & Mask();
    }
    Slot& slot = slots_[i];
    if (slot.more != kNone) {
      std::vector<EntityId>& list = overflow_[slot.more];
      const auto [first, last] = std::equal_range(list.begin(), list.end(), id);
      list.erase(first, last);
      if (list.size() >= 2) return;
      const bool empty = list.empty();
      if (!empty) slot.one = list.front();
      ReleaseOverflow(slot.more);
      slot.more = kNone;
      if (!empty) return;
    } else if (slot.one != id) {
      return;
    }
    RemoveSlot(i);
  }
  /// Room for `count` keys without growing again.
  void reserve(std::size_t count) {
    std::size_t capacity = std::max<std::size_t>(16, slots_.size());
    while ((count + 1) * 4 > capacity * 3) capacity *= 2;
    if (capacity > slots_.size()) Rehash(capacity);
  }
  void clear() {
    slots_.clear();
    overflow_.clear();
    freeOverflow_.clear();
    count_ = 0;
  }
  /// The number of keys.
  [[nodiscard]] std::size_t size() const { return count_; }

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;

  struct Slot {
    EntityId first;  // invalid when free
    EntityId second;
    /// The only id, while `more` is kNone.
    EntityId one;
    /// The block in `overflow_` that holds the list when it has two ids or more.
    std::uint32_t more = kNone;
  };

  [[nodiscard]] static bool Holds(const Slot& slot, const VertexPair& key) {
    return slot.first == key.first && slot.second == key.second;
  }
  [[nodiscard]] std::size_t Mask() const { return slots_.size() - 1; }
  [[nodiscard]] std::size_t Home(const VertexPair& key) const {
    const std::uint64_t h = key.first.GetValue() * 0x9e3779b97f4a7c15ULL + key.second.GetValue() * 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::size_t>((h * 0x94d049bb133111ebULL) >> shift_);
  }
  [[nodiscard]] const Slot* FindSlot(const VertexPair& key) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = Home(key);; i = (i + 1) & Mask()) {
      const Slot& slot = slots_[i];
      if (!slot.first.IsValid()) return nullptr;
      if (Holds(slot, key)) return &slot;
    }
  }
  // Frees slot i; later slots of its probe run move back into the gap.
  void RemoveSlot(std::size_t i) {
    for (std::size_t j = (i + 1) & Mask();; j = (j + 1) & Mask()) {
      if (!slots_[j].first.IsValid()) break;
      const std::size_t home = Home({slots_[j].first, slots_[j].second});
      // The entry at j may fill the gap at i unless its home lies cyclically in (i, j].
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
    --count_;
  }
  std::uint32_t TakeOverflow() {
    if (!freeOverflow_.empty()) {
      const std::uint32_t k = freeOverflow_.back();
      freeOverflow_.pop_back();
      return k;
    }
    overflow_.emplace_back();
    return static_cast<std::uint32_t>(overflow_.size() - 1);
  }
  void ReleaseOverflow(std::uint32_t k) {
    overflow_[k].clear();
    freeOverflow_.push_back(k);
  }
  void Rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(capacity);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    for (const Slot& slot : old) {
      if (!slot.first.IsValid()) continue;
      std::size_t i = Home({slot.first, slot.second});
      while (slots_[i].first.IsValid()) i = (i + 1) & Mask();
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  std::vector<std::vector<EntityId>> overflow_;
  std::vector<std::uint32_t> freeOverflow_;
  std::size_t count_ = 0;
  unsigned shift_ = 64;
};

}  // namespace model::detail
