// The uniform hash grid of id boxes, stored flat: a cell or item lookup touches one slot of an
// array (open addressing, linear probing) instead of a bucket and a node.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/Id.h"

namespace model::detail {

/// 64-bit FNV-1a over the eight bytes of `value`, lowest byte first.
constexpr std::uint64_t HashId(std::uint64_t value) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (int i = 0; i < 8; ++i) {
    hash ^= (value >> (8 * i)) & 0xffU;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

inline constexpr std::uint64_t kHashMix = 0x9e3779b97f4a7c15ULL;

struct CellKey {
  std::int64_t x;
  std::int64_t y;
  std::int64_t z;
  friend bool operator==(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
  std::size_t operator()(const CellKey& cell) const noexcept {
    const auto h = [](std::int64_t v) { return HashId(static_cast<std::uint64_t>(v)); };
    return static_cast<std::size_t>(h(cell.z) ^ (kHashMix * (h(cell.y) ^ (kHashMix * h(cell.x)))));
  }
};

/// Lowest cell then highest cell on each axis, inclusive.
struct CellRange {
  std::array<std::int64_t, 3> low;
  std::array<std::int64_t, 3> high;
  friend bool operator==(const CellRange&, const CellRange&) = default;
};

namespace grid_detail {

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

struct ItemSlot {
  EntityId id;  // invalid when free
  CellRange range;
};

struct ItemTraits {
  using Key = EntityId;
  static std::uint64_t Hash(EntityId id) { return id.GetValue() * kHashMix; }
  static bool IsFree(const ItemSlot& slot) { return !slot.id.IsValid(); }
  static EntityId KeyOf(const ItemSlot& slot) { return slot.id; }
  static ItemSlot Make(EntityId id) { return {id, {}}; }
  static ItemSlot Free() { return {}; }
};

/// Below every cell coordinate (they are clamped to ±2^61): marks a free slot.
inline constexpr std::int64_t kFreeCell = std::numeric_limits<std::int64_t>::min();

struct CellSlot {
  CellKey key{kFreeCell, 0, 0};
  std::vector<EntityId> ids;  // unordered, no duplicates
};

struct CellTraits {
  using Key = CellKey;
  static std::uint64_t Hash(const CellKey& cell) {
    return Mix(Mix(Mix(static_cast<std::uint64_t>(cell.x)) + static_cast<std::uint64_t>(cell.y)) +
               static_cast<std::uint64_t>(cell.z));
  }
  static bool IsFree(const CellSlot& slot) { return slot.key.x == kFreeCell; }
  static const CellKey& KeyOf(const CellSlot& slot) { return slot.key; }
  static CellSlot Make(const CellKey& cell) { return {cell, {}}; }
  static CellSlot Free() { return {}; }
};

}  // namespace grid_detail

/// Uniform hash grid of id boxes. Items covering more than 64 cells are kept apart as
/// oversized and are candidates of every query.
class SpatialGrid {
 public:
  static constexpr std::uint64_t kMaxItemCells = 64;
  /// Cell coordinates are clamped to ±2^61 so that cell counts and their products stay exact
  /// and finite whatever the coordinates (huge, infinite or NaN).
  static constexpr std::int64_t kCellLimit = std::int64_t{1} << 61;

  struct QueryResult {
    bool handled = false;
    std::vector<EntityId> candidates;  // ascending, no duplicates
  };

  struct Item {
    EntityId id;
    cgmath::BBox3<double> box;
  };

  /// The cells a box covers at `cellSize`: floor(coordinate / cellSize) per axis, clamped;
  /// a NaN bound maps to the far end of its side, so the range covers everything.
  [[nodiscard]] static CellRange RangeOf(const cgmath::BBox3<double>& box, double cellSize);
  /// Cells on each axis (0 for an empty axis), as doubles so products cannot overflow.
  [[nodiscard]] static std::array<double, 3> CellCounts(const CellRange& range);
  [[nodiscard]] static bool IsOversized(const CellRange& range);

  /// Holds `id` under `box`; an id held already moves to the new box.
  void Insert(EntityId id, const cgmath::BBox3<double>& box);
  /// Insert of each item, with the tables grown once for all of them.
  void InsertMany(std::span<const Item> items);
  /// Drops `id`; nothing happens for an id not held.
  void Remove(EntityId id);
  [[nodiscard]] bool Contains(EntityId id) const { return items_.Find(id) != nullptr; }
  [[nodiscard]] std::size_t ItemCount() const { return items_.size(); }
  /// Cells holding at least one item.
  [[nodiscard]] std::size_t CellCount() const { return cells_.size(); }
  /// Not handled when the box spans more cells than the grid holds items plus 64; the caller
  /// then scans its lists.
  [[nodiscard]] QueryResult Query(const cgmath::BBox3<double>& box) const;

  double cell_size = 1.0;
  std::vector<EntityId> oversized;
  /// How many items were oversized when the grid was built.
  std::size_t oversized_at_build = 0;
  /// Union of every box inserted since the grid was made; removals do not shrink it.
  cgmath::BBox3<double> bounds;

 private:
  void AddToCells(EntityId id, const CellRange& range);
  void RemoveFromCells(EntityId id, const CellRange& range);

  grid_detail::FlatSlots<grid_detail::ItemSlot, grid_detail::ItemTraits> items_;
  grid_detail::FlatSlots<grid_detail::CellSlot, grid_detail::CellTraits> cells_;
};

}  // namespace model::detail
