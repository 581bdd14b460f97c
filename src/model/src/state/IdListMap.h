// A map from an entity id to an ascending list of ids, stored flat: open addressing with
// linear probing (FlatSlots), so that a lookup in a large context touches the slot and the list's block
// instead of a bucket, a node and the list's block.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "model/Id.h"
#include "model/src/state/FlatSlots.h"

namespace model::detail {

/// Entity id → id list. Iteration order is not offered: nothing may depend on it. A list's
/// block stays where it is while other keys come and go (slots move, blocks do not), so a
/// span over one list stays valid until that list itself changes.
class IdListMap {
 public:
  /// The list under `key`, or null.
  [[nodiscard]] std::vector<EntityId>* Find(EntityId key) {
    Slot* slot = slots_.Find(key);
    return slot == nullptr ? nullptr : &slot->list;
  }
  [[nodiscard]] const std::vector<EntityId>* Find(EntityId key) const {
    return const_cast<IdListMap*>(this)->Find(key);
  }
  /// The list under `key`, made empty when there was none. `key` must be a valid id.
  std::vector<EntityId>& operator[](EntityId key) {
    bool added = false;
    return slots_.FindOrAdd(key, added).list;
  }
  /// Removes `key` and its list; later slots of its probe run move back into the gap.
  void Erase(EntityId key) {
    if (Slot* slot = slots_.Find(key)) slots_.Erase(slot);
  }
  /// `append(list, i)` on the list under `keyAt(i)` (made empty when there was none) for
  /// every i below `count`, on threads for many entries: each list gets its entries in
  /// ascending i (FlatSlots::FillParallel).
  template <typename KeyAt, typename Append>
  void FillParallel(std::uint64_t count, const KeyAt& keyAt, const Append& append) {
    slots_.FillParallel(count, keyAt, [&](Slot& slot, std::uint64_t i, bool, bool) {
      append(slot.list, i);
      return true;
    });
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
  void reserve(std::size_t count) { slots_.Reserve(count + 1); }
  void clear() { slots_ = {}; }
  [[nodiscard]] std::size_t size() const { return slots_.size(); }

 private:
  struct Slot {
    EntityId key;  // invalid when free
    std::vector<EntityId> list;
  };
  struct Traits {
    using Key = EntityId;
    static std::uint64_t Hash(EntityId id) { return id.GetValue() * 0x9e3779b97f4a7c15ULL; }
    static bool IsFree(const Slot& slot) { return !slot.key.IsValid(); }
    static EntityId KeyOf(const Slot& slot) { return slot.key; }
    static Slot Make(EntityId id) { return {id, {}}; }
    static Slot Free() { return {}; }
  };

  FlatSlots<Slot, Traits> slots_;
};

}  // namespace model::detail
