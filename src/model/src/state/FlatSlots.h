// Open-addressing slot tables with linear probing, and the hash mix their keys go through.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace model::detail {

/// Open-addressing slots with linear probing; `Traits` gives the key of a slot, the hash of a
/// key and whether a slot is free. Erasing moves later entries of the probe run back, so there
/// are no tombstones. The load stays at most three quarters.
template <typename Slot, typename Traits>
class FlatSlots {
 public:
  using Key = typename Traits::Key;

  [[nodiscard]] Slot* Find(const Key& key) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = Home(key);; i = Next(i)) {
      Slot& slot = slots_[i];
      if (Traits::IsFree(slot)) return nullptr;
      if (Traits::KeyOf(slot) == key) return &slot;
    }
  }
  [[nodiscard]] const Slot* Find(const Key& key) const { return const_cast<FlatSlots*>(this)->Find(key); }

  /// The slot of `key`, made with `Traits::Make(key)` when there was none; `added` says which.
  Slot& FindOrAdd(const Key& key, bool& added) {
    Reserve(count_ + 1);
    std::size_t i = Home(key);
    while (!Traits::IsFree(slots_[i])) {
      if (Traits::KeyOf(slots_[i]) == key) {
        added = false;
        return slots_[i];
      }
      i = Next(i);
    }
    slots_[i] = Traits::Make(key);
    ++count_;
    added = true;
    return slots_[i];
  }

  /// Removes the entry at `slot` (from Find or FindOrAdd); pointers to other slots may move.
  void Erase(Slot* slot) {
    std::size_t i = static_cast<std::size_t>(slot - slots_.data());
    for (std::size_t j = Next(i);; j = Next(j)) {
      if (Traits::IsFree(slots_[j])) break;
      const std::size_t home = Home(Traits::KeyOf(slots_[j]));
      // The entry at j may fill the gap at i unless its home lies cyclically in (i, j].
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = std::move(slots_[j]);
      i = j;
    }
    slots_[i] = Traits::Free();
    --count_;
  }

  /// Asks the processor for the slot where a lookup of `key` starts; reads nothing itself.
  void PrefetchHome(const Key& key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
  }

  /// Room for `count` entries without growing.
  void Reserve(std::size_t count) {
    if (count * 4 <= slots_.size() * 3) return;
    std::size_t capacity = std::max<std::size_t>(16, slots_.size());
    while (count * 4 > capacity * 3) capacity *= 2;
    Rehash(capacity);
  }

  [[nodiscard]] std::size_t size() const { return count_; }
  /// Every slot, free ones included (Traits::IsFree tells them apart), in table order.
  [[nodiscard]] std::span<const Slot> Slots() const { return slots_; }

 private:
  [[nodiscard]] std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
  [[nodiscard]] std::size_t Home(const Key& key) const {
    return static_cast<std::size_t>(Traits::Hash(key) >> shift_);
  }
  void Rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Traits::Free());
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    for (Slot& slot : old) {
      if (Traits::IsFree(slot)) continue;
      std::size_t i = Home(Traits::KeyOf(slot));
      while (!Traits::IsFree(slots_[i])) i = Next(i);
      slots_[i] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  std::size_t count_ = 0;
  unsigned shift_ = 64;
};

/// The final mix of MurmurHash3: every input bit reaches every output bit.
constexpr std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace model::detail
