// A map from an entity id to a small value kept in its slot: open addressing (FlatSlots), one
// block for the whole table and nothing allocated per entry.
#pragma once

#include <cstdint>

#include "model/Id.h"
#include "model/src/state/FlatSlots.h"

namespace model::detail {

/// Entity id → `Value`. Iteration order is not offered. Entries move when others come and
/// go: a pointer from Find stays valid only until the next insertion or erasure.
template <typename Value>
class FlatIdMap {
 public:
  /// The value under `key`, or null.
  [[nodiscard]] Value* Find(EntityId key) {
    Slot* slot = slots_.Find(key);
    return slot == nullptr ? nullptr : &slot->value;
  }
  [[nodiscard]] const Value* Find(EntityId key) const { return const_cast<FlatIdMap*>(this)->Find(key); }
  /// The value under `key`, value-initialised when there was none. `key` must be a valid id.
  Value& operator[](EntityId key) {
    bool added = false;
    return slots_.FindOrAdd(key, added).value;
  }
  void Erase(EntityId key) {
    if (Slot* slot = slots_.Find(key)) slots_.Erase(slot);
  }
  /// `map[keyAt(i)] = valueAt(i)` for every i below `count`, on threads for many entries
  /// into an empty map; the last entry of a key wins, as one by one (FlatSlots::FillParallel).
  template <typename KeyAt, typename ValueAt>
  void FillParallel(std::uint64_t count, const KeyAt& keyAt, const ValueAt& valueAt) {
    slots_.FillParallel(count, keyAt, [&](Slot& slot, std::uint64_t i, bool, bool) {
      slot.value = valueAt(i);
      return true;
    }, true);
  }
  /// FlatSlots::ApplyInShards: `apply(i)` for every i below `count`, on threads by the shard
  /// of `keyAt(i)` for many entries of a map filled in parallel; `apply(i)` may change only
  /// the entry under `keyAt(i)`.
  template <typename KeyAt, typename Apply>
  void ApplyInShards(std::uint64_t count, const KeyAt& keyAt, const Apply& apply) {
    slots_.ApplyInShards(count, keyAt, apply);
  }
  [[nodiscard]] bool AppliesOnThreads(std::uint64_t count) const { return slots_.AppliesOnThreads(count); }
  /// Asks the processor for the slot where a lookup of `key` starts; reads nothing itself.
  [[gnu::always_inline]] void PrefetchHome(EntityId key) const { slots_.PrefetchHome(key); }
  /// Room for `count` keys without growing again.
  void reserve(std::size_t count) { slots_.Reserve(count); }
  void clear() { slots_ = {}; }
  [[nodiscard]] std::size_t size() const { return slots_.size(); }

 private:
  struct Slot {
    EntityId key;  // invalid when free
    Value value{};
  };
  struct Traits {
    using Key = EntityId;
    static std::uint64_t Hash(EntityId id) { return id.GetValue() * 0x9e3779b97f4a7c15ULL; }
    static bool IsFree(const Slot& slot) { return !slot.key.IsValid(); }
    static EntityId KeyOf(const Slot& slot) { return slot.key; }
    static Slot Make(EntityId id) { return {id, Value{}}; }
    static Slot Free() { return {}; }
  };

  FlatSlots<Slot, Traits> slots_;
};

}  // namespace model::detail
