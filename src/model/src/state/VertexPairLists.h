// A map from a vertex pair to an ascending list of edge ids, stored flat: open addressing
// (FlatSlots), a pair's only edge kept in its slot and only longer lists in blocks of their
// own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "model/Id.h"
#include "model/src/state/FlatSlots.h"

namespace model::detail {

/// Two vertices ordered (lower id, higher id).
using VertexPair = std::pair<EntityId, EntityId>;

/// Vertex pair → ascending ids. Iteration order is not offered. Slots move when keys come
/// and go, so a span from Find stays valid only until the next insertion or erasure.
class VertexPairLists {
 public:
  /// The ids under `key`; empty for none.
  [[nodiscard]] std::span<const EntityId> Find(const VertexPair& key) const {
    const Slot* slot = slots_.Find(key);
    if (slot == nullptr) return {};
    if (slot->more == kNone) return {&slot->one, 1};
    return overflow_[slot->more];
  }
  /// Adds `id` at its sorted place under `key` (no duplicate check: each id is indexed once).
  /// The key's first id must be valid.
  void Insert(const VertexPair& key, EntityId id) {
    bool added = false;
    Slot& slot = slots_.FindOrAdd(key, added);
    if (added) {
      slot.one = id;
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
  /// Insert(keyAt(i), idAt(i)) for every i below `count`, on threads for many entries: a
  /// key's first id is placed on a thread, a second one on the caller afterwards.
  template <typename KeyAt, typename IdAt>
  void FillParallel(std::uint64_t count, const KeyAt& keyAt, const IdAt& idAt) {
    slots_.FillParallel(count, keyAt, [&](Slot& slot, std::uint64_t i, bool added, bool onCaller) {
      if (added) {
        slot.one = idAt(i);
        return true;
      }
      if (!onCaller) return false;  // the list blocks are shared: grown on the caller only
      Insert(keyAt(i), idAt(i));
      return true;
    }, true);
  }
  /// Removes `id` from the list under `key`, and the key when its list empties.
  void Erase(const VertexPair& key, EntityId id) {
    Slot* slot = slots_.Find(key);
    if (slot == nullptr) return;
    if (slot->more != kNone) {
      std::vector<EntityId>& list = overflow_[slot->more];
      const auto [first, last] = std::equal_range(list.begin(), list.end(), id);
      list.erase(first, last);
      if (list.size() >= 2) return;
      const bool empty = list.empty();
      if (!empty) slot->one = list.front();
      list.clear();
      freeOverflow_.push_back(slot->more);
      slot->more = kNone;
      if (!empty) return;
    } else if (slot->one != id) {
      return;
    }
    slots_.Erase(slot);
  }
  /// Room for `count` keys without growing again.
  void reserve(std::size_t count) { slots_.Reserve(count); }
  void clear() {
    slots_ = {};
    overflow_.clear();
    freeOverflow_.clear();
  }
  /// The number of keys.
  [[nodiscard]] std::size_t size() const { return slots_.size(); }

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;

  struct Slot {
    VertexPair key;  // first id invalid when free
    /// The only id, while `more` is kNone.
    EntityId one;
    /// The block in `overflow_` that holds the list when it has two ids or more.
    std::uint32_t more = kNone;
  };
  struct Traits {
    using Key = VertexPair;
    static std::uint64_t Hash(const VertexPair& key) {
      return Mix(Mix(key.first.GetValue()) + key.second.GetValue());
    }
    static bool IsFree(const Slot& slot) { return !slot.key.first.IsValid(); }
    static const VertexPair& KeyOf(const Slot& slot) { return slot.key; }
    static Slot Make(const VertexPair& key) { return {key, EntityId::Invalid(), kNone}; }
    static Slot Free() { return {}; }
  };

  std::uint32_t TakeOverflow() {
    if (!freeOverflow_.empty()) {
      const std::uint32_t k = freeOverflow_.back();
      freeOverflow_.pop_back();
      return k;
    }
    overflow_.emplace_back();
    return static_cast<std::uint32_t>(overflow_.size() - 1);
  }

  FlatSlots<Slot, Traits> slots_;
  std::vector<std::vector<EntityId>> overflow_;
  std::vector<std::uint32_t> freeOverflow_;
};

}  // namespace model::detail
