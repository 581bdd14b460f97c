// A map from an entity id to a small value stored in the slot itself: open addressing with
// linear probing, one block for the whole table and nothing allocated per entry.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "model/Id.h"

namespace model::detail {

/// Entity id → `Value`. Iteration order is not offered. Entries move when others come and
/// go: a pointer from Find stays valid only until the next insertion or erasure.
template <typename Value>
class FlatIdMap {
 public:
  /// The value under `key`, or null.
  [[nodiscard]] Value* Find(EntityId key) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = Home(key);; i = (i + 1) & Mask()) {
      Slot& slot = slots_[i];
      if (!slot.key.IsValid()) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  [[nodiscard]] const Value* Find(EntityId key) const { return const_cast<FlatIdMap*>(this)->Find(key); }
  /// The value under `key`, value-initialised when there was none. `key` must be a valid id.
  Value& operator[](EntityId key) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Rehash(std::max<std::size_t>(16, slots_.size() * 2));
    std::size_t i = Home(key);
    while (slots_[i].key.IsValid() && slots_[i].key != key) i = (i + 1) & Mask();
    if (!slots_[i].key.IsValid()) {
      slots_[i].key = key;
      slots_[i].value = Value{};
      ++count_;
    }
    return slots_[i].value;
  }
  /// Removes `key`; later slots of its probe run move back into the gap.
  void Erase(EntityId key) {
    if (slots_.empty()) return;
    std::size_t i = Home(key);
    while (slots_[i].key != key) {
      if (!slots_[i].key.IsValid()) return;
      i = (i + 1) & Mask();
    }
    for (std::size_t j = (i + 1) & Mask();; j = (j + 1) & Mask()) {
      if (!slots_[j].key.IsValid()) break;
      const std::size_t home = Home(slots_[j].key);
      // The entry at j may fill the gap at i unless its home lies cyclically in (i, j].
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
    --count_;
  }
  /// Room for `count` keys without growing again.
  void reserve(std::size_t count) {
    std::size_t capacity = std::max<std::size_t>(16, slots_.size());
    while ((count + 1) * 4 > capacity * 3) capacity *= 2;
    if (capacity > slots_.size()) Rehash(capacity);
  }
  void clear() {
    slots_.clear();
    count_ = 0;
  }
  [[nodiscard]] std::size_t size() const { return count_; }

 private:
  struct Slot {
    EntityId key;  // invalid when free
    Value value{};
  };

  [[nodiscard]] std::size_t Mask() const { return slots_.size() - 1; }
  [[nodiscard]] std::size_t Home(EntityId key) const {
    return static_cast<std::size_t>((key.GetValue() * 0x9e3779b97f4a7c15ULL) >> shift_);
  }
  void Rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(capacity);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    for (const Slot& slot : old) {
      if (!slot.key.IsValid()) continue;
      std::size_t i = Home(slot.key);
      while (slots_[i].key.IsValid()) i = (i + 1) & Mask();
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  std::size_t count_ = 0;
  unsigned shift_ = 64;
};

}  // namespace model::detail
