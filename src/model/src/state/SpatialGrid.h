// The uniform hash grid of id boxes, stored flat: a cell or item lookup touches one slot of an
// array (open addressing, linear probing) instead of a bucket and a node.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/Id.h"
#include "model/src/state/FlatSlots.h"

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

/// Where an item is listed: under the cells of a range, in the oversized list, or nowhere
/// (an empty box).
enum class Placement : std::uint8_t { None, Cells, Oversized };

/// An item's cells, kept small: the lowest cell and how many more follow on each axis (a
/// listed range spans at most 64 cells, so at most 63 more on an axis).
struct ItemCells {
  std::array<std::int64_t, 3> low{};
  std::array<std::uint8_t, 3> more{};
  Placement placement = Placement::None;

  [[nodiscard]] CellRange Range() const {
    return {low, {low[0] + more[0], low[1] + more[1], low[2] + more[2]}};
  }
};

struct ItemSlot {
  EntityId id;  // invalid when free
  ItemCells cells;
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

/// The ids of one cell, unordered and without repeats: the first few in place, so that most
/// cells need no block of their own, all of them in a block once they outgrow that.
class CellIds {
 public:
  static constexpr std::uint32_t kInPlace = 5;

  CellIds() = default;
  CellIds(const CellIds& other) { CopyFrom(other); }
  CellIds(CellIds&& other) noexcept = default;
  CellIds& operator=(const CellIds& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  CellIds& operator=(CellIds&& other) noexcept = default;
  ~CellIds() = default;

  [[nodiscard]] std::span<const EntityId> Ids() const { return {Data(), size_}; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  void push_back(EntityId id) {
    if (size_ == Capacity()) Grow();
    Data()[size_++] = id;
  }
  /// Drops `id` (the last id takes its place).
  void Erase(EntityId id) {
    EntityId* ids = Data();
    for (std::uint32_t i = 0; i < size_; ++i) {
      if (ids[i] != id) continue;
      ids[i] = ids[--size_];
      return;
    }
  }

 private:
  [[nodiscard]] std::uint32_t Capacity() const { return block_ ? block_capacity_ : kInPlace; }
  [[nodiscard]] EntityId* Data() { return block_ ? block_.get() : in_place_.data(); }
  [[nodiscard]] const EntityId* Data() const { return block_ ? block_.get() : in_place_.data(); }
  void Grow() {
    const std::uint32_t capacity = 2 * Capacity();
    auto block = std::make_unique<EntityId[]>(capacity);
    std::copy(Data(), Data() + size_, block.get());
    block_ = std::move(block);
    block_capacity_ = capacity;
  }
  void CopyFrom(const CellIds& other) {
    block_.reset();
    size_ = 0;
    if (other.size_ > kInPlace) {
      block_ = std::make_unique<EntityId[]>(other.size_);
      block_capacity_ = other.size_;
    }
    std::copy(other.Data(), other.Data() + other.size_, Data());
    size_ = other.size_;
  }

  std::uint32_t size_ = 0;
  std::uint32_t block_capacity_ = 0;
  std::array<EntityId, kInPlace> in_place_;
  std::unique_ptr<EntityId[]> block_;
};

struct CellSlot {
  CellKey key{kFreeCell, 0, 0};
  CellIds ids;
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

/// One bit per cell key (hashed, so keys share bits), set for every cell that has held an item
/// since the bits were laid out: a clear bit says the cell holds nothing, without a look into
/// the cell table, whose slots are many times larger and seldom in cache. Bits are not cleared
/// when cells empty; laying the bits out again from the live cells drops the stale ones.
class CellBits {
 public:
  /// Bits per cell when laid out; they are laid out again once a quarter of that is left.
  static constexpr std::size_t kBitsPerCell = 16;
  static constexpr std::size_t kMinWords = 8;

  /// Nothing laid out: every cell may hold items.
  [[nodiscard]] bool Empty() const { return words_.empty(); }
  /// Whether `cells` live cells need the bits laid out again: fewer than four bits each.
  [[nodiscard]] bool Crowded(std::size_t cells) const { return cells * 4 > words_.size() * 64; }
  /// Clears every bit, with room for `cells` cells.
  void Layout(std::size_t cells) {
    const std::size_t words = std::bit_ceil(std::max(kMinWords, cells * kBitsPerCell / 64 + 1));
    words_.assign(words, 0);
    shift_ = 64 - std::countr_zero(static_cast<std::uint64_t>(words) * 64);
  }
  void Set(const CellKey& cell) {
    const std::uint64_t bit = BitOf(cell);
    words_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
  /// Set from threads that may share a word.
  void SetShared(const CellKey& cell);
  [[nodiscard]] bool MayHold(const CellKey& cell) const {
    if (words_.empty()) return true;
    const std::uint64_t bit = BitOf(cell);
    return (words_[bit >> 6] >> (bit & 63) & 1U) != 0;
  }

 private:
  [[nodiscard]] std::uint64_t BitOf(const CellKey& cell) const {
    // The high bits of another mix than the cell table's, so that cells sharing a bit do not
    // also share a probe run.
    return (Mix(static_cast<std::uint64_t>(cell.x) ^ kHashMix * static_cast<std::uint64_t>(cell.y) ^
                Mix(static_cast<std::uint64_t>(cell.z))) *
            kHashMix) >>
           shift_;
  }

  std::vector<std::uint64_t> words_;
  int shift_ = 64;
};

using ItemTable = FlatSlots<ItemSlot, ItemTraits>;
using CellTable = FlatSlots<CellSlot, CellTraits>;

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
  /// Insert of every item in turn, with the item table grown once and the slots of the items
  /// ahead asked for early.
  void InsertMany(std::span<const Item> items);
  /// InsertMany into an empty grid, on threads for many items; the same grid up to where
  /// table slots lie. A grid that holds items already, or ids that repeat, take InsertMany.
  void Build(std::span<const Item> items);
  /// Drops `id`; nothing happens for an id not held.
  void Remove(EntityId id);
  /// Remove of every id in turn, asking early for the slots ahead; per id whether it was held
  /// when its turn came.
  std::vector<std::uint8_t> RemoveMany(std::span<const EntityId> ids);
  [[nodiscard]] bool Contains(EntityId id) const { return items_.Find(id) != nullptr; }
  [[nodiscard]] std::size_t ItemCount() const { return items_.size(); }
  /// Cells holding at least one item.
  [[nodiscard]] std::size_t CellCount() const { return cells_.size(); }
  /// Listings under cells: each item listed under cells counts once per cell.
  [[nodiscard]] std::uint64_t ListingCount() const { return listings_; }
  /// Not handled when the box spans more cells than the grid holds items plus 64; the caller
  /// then scans its lists.
  [[nodiscard]] QueryResult Query(const cgmath::BBox3<double>& box) const;

  double cell_size = 1.0;
  std::vector<EntityId> oversized;
  /// How many items were oversized when the grid was built.
  std::size_t oversized_at_build = 0;
  /// How many items and listings the grid held when it was built.
  std::size_t items_at_build = 0;
  std::uint64_t listings_at_build = 0;
  /// Union of every box inserted since the grid was made; removals do not shrink it.
  cgmath::BBox3<double> bounds;

 private:
  [[nodiscard]] static grid_detail::ItemCells CellsOf(const CellRange& range);
  void List(EntityId id, const grid_detail::ItemCells& cells);
  void Unlist(EntityId id, const grid_detail::ItemCells& cells);

  /// Lays the cell bits out again once the live cells crowd them.
  void KeepCellBits();

  grid_detail::ItemTable items_;
  grid_detail::CellTable cells_;
  grid_detail::CellBits cell_bits_;
  std::uint64_t listings_ = 0;
};

}  // namespace model::detail
