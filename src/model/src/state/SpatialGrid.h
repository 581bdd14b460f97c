// The uniform hash grid of id boxes, stored flat: a cell or item lookup touches one slot of an
// array (open addressing, linear probing) instead of a bucket and a node.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/Id.h"
#include "model/src/state/DeferredIdSet.h"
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
/// (an empty box). A removed item may stay listed under its cells for a while (Removed):
/// answers and counts leave it out until it is dropped from them or inserted again.
enum class Placement : std::uint8_t { None, Cells, Oversized, Removed };

/// An item's cells, kept small: the lowest cell and how many more follow on each axis (a
/// listed range spans at most 64 cells, so at most 63 more on an axis), and the level whose
/// cells list the item (0: these cells themselves).
struct ItemCells {
  std::array<std::int64_t, 3> low{};
  std::array<std::uint8_t, 3> more{};
  Placement placement = Placement::None;
  std::uint8_t level = 0;

  friend bool operator==(const ItemCells&, const ItemCells&) = default;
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

/// The entries of one cell, unordered and without repeats: the first `InPlace` in place, so
/// that most cells need no block of their own, all of them in a block once they outgrow that.
/// The block's address takes the room of the entries in place.
template <typename Entry, std::uint32_t InPlace>
class CellList {
  static_assert(std::is_trivially_copyable_v<Entry> && std::is_trivially_destructible_v<Entry>,
                "entries are kept in raw room");

 public:
  static constexpr std::uint32_t kInPlace = InPlace;

  CellList() = default;
  CellList(const CellList& other) { CopyFrom(other); }
  CellList(CellList&& other) noexcept { TakeFrom(other); }
  CellList& operator=(const CellList& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  CellList& operator=(CellList&& other) noexcept {
    if (this != &other) {
      FreeBlock();
      TakeFrom(other);
    }
    return *this;
  }
  ~CellList() { FreeBlock(); }

  [[nodiscard]] std::span<const Entry> Ids() const { return {Data(), size_}; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  void push_back(const Entry& entry) {
    if (size_ == capacity_) Grow();
    Data()[size_++] = entry;
  }
  /// Drops `entry` (the last entry takes its place).
  void Erase(const Entry& entry) {
    Entry* entries = Data();
    for (std::uint32_t i = 0; i < size_; ++i) {
      if (!(entries[i] == entry)) continue;
      entries[i] = entries[--size_];
      return;
    }
  }

 private:
  [[nodiscard]] bool OnBlock() const { return capacity_ > kInPlace; }
  [[nodiscard]] Entry* Block() const {
    Entry* block = nullptr;
    std::memcpy(&block, room_, sizeof block);
    return block;
  }
  void SetBlock(Entry* block) { std::memcpy(room_, &block, sizeof block); }
  [[nodiscard]] Entry* Data() { return OnBlock() ? Block() : std::launder(reinterpret_cast<Entry*>(room_)); }
  [[nodiscard]] const Entry* Data() const {
    return OnBlock() ? Block() : std::launder(reinterpret_cast<const Entry*>(room_));
  }
  void FreeBlock() {
    if (OnBlock()) std::allocator<Entry>().deallocate(Block(), capacity_);
    size_ = 0;
    capacity_ = kInPlace;
  }
  // Moves the entries to a block of `capacity` (more than kInPlace, at least size_).
  void MoveTo(std::uint32_t capacity) {
    Entry* block = std::allocator<Entry>().allocate(capacity);
    std::uninitialized_copy_n(Data(), size_, block);
    if (OnBlock()) std::allocator<Entry>().deallocate(Block(), capacity_);
    SetBlock(block);
    capacity_ = capacity;
  }
  void Grow() { MoveTo(2 * capacity_); }
  void CopyFrom(const CellList& other) {
    FreeBlock();
    if (other.size_ > kInPlace) MoveTo(other.size_);
    std::uninitialized_copy_n(other.Data(), other.size_, Data());
    size_ = other.size_;
  }
  // From an empty list: takes `other`'s entries and leaves it empty.
  void TakeFrom(CellList& other) {
    std::memcpy(room_, other.room_, sizeof room_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.size_ = 0;
    other.capacity_ = kInPlace;
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInPlace;
  alignas(Entry) alignas(Entry*) std::byte room_[std::max(sizeof(Entry) * kInPlace, sizeof(Entry*))];
};

/// The ids of one cell of the finest level.
using CellIds = CellList<EntityId, 5>;

/// An item listed in a coarser level, with its cells at the finest level: a query keeps it
/// only where those meet the query's, as if it were listed there.
struct CoarseEntry {
  EntityId id;
  ItemCells cells;
  friend bool operator==(const CoarseEntry&, const CoarseEntry&) = default;
};

template <typename List>
struct CellSlotOf {
  CellKey key{kFreeCell, 0, 0};
  List ids;
};

template <typename List>
struct CellTraitsOf {
  using Key = CellKey;
  using Slot = CellSlotOf<List>;
  static std::uint64_t Hash(const CellKey& cell) {
    return Mix(Mix(Mix(static_cast<std::uint64_t>(cell.x)) + static_cast<std::uint64_t>(cell.y)) +
               static_cast<std::uint64_t>(cell.z));
  }
  static bool IsFree(const Slot& slot) { return slot.key.x == kFreeCell; }
  static const CellKey& KeyOf(const Slot& slot) { return slot.key; }
  static Slot Make(const CellKey& cell) { return {cell, {}}; }
  static Slot Free() { return {}; }
};

using CellSlot = CellSlotOf<CellIds>;
using CellTraits = CellTraitsOf<CellIds>;
using CoarseList = CellList<CoarseEntry, 1>;
using CoarseSlot = CellSlotOf<CoarseList>;
using CoarseTraits = CellTraitsOf<CoarseList>;

/// One bit per cell key, set for every cell that has held an item since the bits were laid
/// out: a clear bit says the cell holds nothing, without a look into the cell table, whose
/// slots are many times larger and seldom in cache. The cells of a block of 4 × 4 × 4 share a
/// word (blocks are hashed, so blocks share words), so that a query over many cells reads a
/// word per block and looks only at the cells whose bits are set. Each block's bits are
/// rotated within its word by an amount hashed from the block: the items of a model often lie
/// in one plane, which fills one layer of every block (a quarter of its bits), and unrotated
/// the blocks sharing a word would all fill the same quarter of it. Bits are not cleared when
/// cells empty; laying the bits out again from the live cells drops the stale ones.
class CellBits {
 public:
  /// Bits per cell when laid out; they are laid out again once a quarter of that is left.
  static constexpr std::size_t kBitsPerCell = 16;
  static constexpr std::size_t kMinWords = 8;
  /// Cells on each axis of a block: log2.
  static constexpr int kBlockShift = 2;

  /// Nothing laid out: every cell may hold items.
  [[nodiscard]] bool Empty() const { return words_.empty(); }
  /// Whether `cells` live cells need the bits laid out again: fewer than four bits each.
  [[nodiscard]] bool Crowded(std::size_t cells) const { return cells * 4 > words_.size() * 64; }
  /// Clears every bit, with room for `cells` cells.
  void Layout(std::size_t cells) {
    const std::size_t words = std::bit_ceil(std::max(kMinWords, cells * kBitsPerCell / 64 + 1));
    words_.assign(words, 0);
    shift_ = 64 - std::countr_zero(static_cast<std::uint64_t>(words));
  }
  void Set(const CellKey& cell) {
    const Place place = PlaceOf(BlockOf(cell));
    words_[place.word] |= std::rotl(BitOf(cell), place.turn);
  }
  /// Set from threads that may share a word.
  void SetShared(const CellKey& cell);
  [[nodiscard]] bool MayHold(const CellKey& cell) const { return (BlockWord(BlockOf(cell)) & BitOf(cell)) != 0; }
  /// The bits of the cells of `block` (a cell key whose coordinates are those of a cell
  /// shifted right by kBlockShift), laid out as BitOf lays them (the word's other blocks'
  /// bits among them); every bit when nothing is laid out.
  [[nodiscard]] std::uint64_t BlockWord(const CellKey& block) const {
    if (words_.empty()) return ~std::uint64_t{0};
    const Place place = PlaceOf(block);
    return std::rotr(words_[place.word], place.turn);
  }
  [[nodiscard]] static CellKey BlockOf(const CellKey& cell) {
    return {cell.x >> kBlockShift, cell.y >> kBlockShift, cell.z >> kBlockShift};
  }
  /// The bit of `cell` within its block's word: x lowest, then y, then z.
  [[nodiscard]] static std::uint64_t BitOf(const CellKey& cell) {
    constexpr std::int64_t kMask = (1 << kBlockShift) - 1;
    return std::uint64_t{1} << ((cell.x & kMask) | (cell.y & kMask) << kBlockShift | (cell.z & kMask) << (2 * kBlockShift));
  }

 private:
  /// A block's word, and how far its bits turn left within it.
  struct Place {
    std::size_t word;
    int turn;
  };
  [[nodiscard]] Place PlaceOf(const CellKey& block) const {
    // The high bits of another mix than the cell table's, so that blocks sharing a word do
    // not also share a probe run; the turn from the six bits below the word's, so that the
    // blocks sharing a word turn apart (a table of 2^58 words or more is never laid out).
    const std::uint64_t hash = (Mix(static_cast<std::uint64_t>(block.x) ^ kHashMix * static_cast<std::uint64_t>(block.y) ^
                                    Mix(static_cast<std::uint64_t>(block.z))) *
                                kHashMix);
    return {static_cast<std::size_t>(hash >> shift_), static_cast<int>((hash >> (shift_ - 6)) & 63U)};
  }

  std::vector<std::uint64_t> words_;
  int shift_ = 64;
};

using ItemTable = FlatSlots<ItemSlot, ItemTraits>;
using CellTable = FlatSlots<CellSlot, CellTraits>;
using CoarseTable = FlatSlots<CoarseSlot, CoarseTraits>;

/// The ids of one cell of the fine index, where most cells list one or two items.
using FineCellIds = CellList<EntityId, 2>;
using FineCellSlot = CellSlotOf<FineCellIds>;
using FineCellTraits = CellTraitsOf<FineCellIds>;
using FineCellTable = FlatSlots<FineCellSlot, FineCellTraits>;

/// The cells of one coarser level: each twice as wide as the level's below.
struct CoarseLevel {
  CoarseTable cells;
  CellBits bits;
  std::size_t items = 0;
};

/// An item of the fine index: its box, and the finest fine level it fits (0: none).
struct FineItemSlot {
  EntityId id;  // invalid when free
  cgmath::BBox3<double> box;
  std::uint8_t level = 0;
  /// For an oversized item, the coarse level it fits, past kHugeLevels when none (0 else).
  std::uint8_t huge = 0;
};

struct FineItemTraits {
  using Key = EntityId;
  static std::uint64_t Hash(EntityId id) { return id.GetValue() * kHashMix; }
  static bool IsFree(const FineItemSlot& slot) { return !slot.id.IsValid(); }
  static EntityId KeyOf(const FineItemSlot& slot) { return slot.id; }
  static FineItemSlot Make(EntityId id) { return {id, {}, 0, 0}; }
  static FineItemSlot Free() { return {}; }
};

using FineItemTable = FlatSlots<FineItemSlot, FineItemTraits>;

/// One fine level: the items that fit it or a finer one, under their cells there, and those
/// whose finest level it is.
struct FineLevel {
  FineCellTable finer;
  FineCellTable own;
};

}  // namespace grid_detail

/// Hash grid of id boxes. An item is listed under the cells of `cell_size` its box covers,
/// or, when it covers more than kFineCells of them, under the cells of the first coarser
/// level (each level's cells twice as wide as the one's below) where it covers at most two
/// on each axis: a long item costs about as much as a short one to list and to drop. A query
/// answers as if every item were listed under its own cells. Items covering more than 64
/// cells are kept apart as oversized and are candidates of every query.
///
/// With fine levels (for items of sizes far apart) the items listed at level 0 are also kept
/// in a fine index: each under its cells at the finest fine level it fits (at most two cells
/// on each axis; a point fits the finest) and at every level above down to it. QueryNear
/// looks at the finest level the query's box fits, where much smaller items lie in cells of
/// their own instead of crowding the query's level 0 cells. Oversized items are kept there
/// too, under the cells of coarse levels (2^kFineShift times wider each), so that QueryNear
/// finds those about the box instead of every one.
///
/// Removing an item listed under cells only marks it: its cells keep it until DropRemoved,
/// until the marked items pass a quarter of the live ones (then all are dropped at once), or
/// until it is inserted again (under the same cells it is simply live again). Every answer
/// and count is that of a grid holding the live items alone.
class SpatialGrid {
 public:
  static constexpr std::uint64_t kMaxItemCells = 64;
  /// The most cells an item is listed under at the finest level.
  static constexpr std::uint64_t kFineCells = 8;
  /// The finest level and the coarser ones: 64 cells on an axis meet at most two of the
  /// coarsest level's.
  static constexpr int kLevels = 7;
  /// Cell coordinates are clamped to ±2^61 so that cell counts and their products stay exact
  /// and finite whatever the coordinates (huge, infinite or NaN).
  static constexpr std::int64_t kCellLimit = std::int64_t{1} << 61;

  /// Fine levels at most; each one's cells are 2^kFineShift times narrower than the one's
  /// above, the first's than `cell_size`.
  static constexpr int kMaxFineLevels = 12;
  static constexpr int kFineShift = 4;
  /// Levels of the fine index for oversized items, each one's cells 2^kFineShift times wider
  /// than the one's below, the first's than `cell_size`.
  static constexpr int kHugeLevels = 12;

  struct QueryResult {
    bool handled = false;
    std::vector<EntityId> candidates;  // ascending, no duplicates
    /// Ids gathered from the lists before repeats were dropped: what the query cost.
    std::size_t gathered = 0;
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
  /// The level whose cells list an item covering `range` (neither empty nor oversized).
  [[nodiscard]] static int LevelOf(const CellRange& range);

  /// Holds `id` under `box`; an id held already moves to the new box.
  void Insert(EntityId id, const cgmath::BBox3<double>& box);
  /// Insert of every item in turn, with the item table grown once and the slots of the items
  /// ahead asked for early.
  void InsertMany(std::span<const Item> items);
  /// InsertMany into an empty grid, on threads for many items; the same grid up to where
  /// table slots lie. A grid that holds items already, or ids that repeat, take InsertMany.
  void Build(std::span<const Item> items);
  /// Room for `items` more items and `cells` more cells of the finest level than the tables
  /// hold, without growing, and the cell bits laid out for that many cells: for a grid about
  /// to take many items. Answers and counts stay as they were.
  void Reserve(std::size_t items, std::size_t cells);
  /// Drops `id`; nothing happens for an id not held.
  void Remove(EntityId id);
  /// Remove of every id in turn, asking early for the slots ahead; per id whether it was held
  /// when its turn came.
  std::vector<std::uint8_t> RemoveMany(std::span<const EntityId> ids);
  /// Takes up to `most` of the removed items still listed out of their cells.
  void DropRemoved(std::size_t most);
  /// Removed items still listed under their cells.
  [[nodiscard]] std::size_t RemovedCount() const { return removed_.size(); }
  [[nodiscard]] bool Contains(EntityId id) const {
    const grid_detail::ItemSlot* slot = items_.Find(id);
    return slot != nullptr && slot->cells.placement != grid_detail::Placement::Removed;
  }
  [[nodiscard]] std::size_t ItemCount() const { return items_.size() - removed_.size(); }
  /// Cells of every level holding at least one item (a pass over the cells while removed
  /// items are still listed).
  [[nodiscard]] std::size_t CellCount() const;
  /// Cells covered by the items not oversized: each counts once per cell of `cell_size` its
  /// box covers, whichever level lists it.
  [[nodiscard]] std::uint64_t ListingCount() const { return listings_; }
  /// Not handled when the box spans more cells than the grid holds items plus 64; the caller
  /// then scans its lists.
  [[nodiscard]] QueryResult Query(const cgmath::BBox3<double>& box) const;
  /// Handled as Query is; the candidates are some of Query's (ascending, no duplicates), with
  /// every item whose box meets `box` among them. With fine levels, an item listed at level 0
  /// is left out when its cells miss the box's at the finest fine level both fit, and an
  /// oversized one when its cells miss the box's at its coarse level: much smaller items near
  /// the box, and long ones far from it, do not crowd its answer.
  [[nodiscard]] QueryResult QueryNear(const cgmath::BBox3<double>& box) const;

  /// The fine levels a grid of `items` with cells of `cellSize` is worth: none unless many of
  /// the items that are not points are far smaller than the cells, else enough for nearly
  /// all of them to fit one.
  [[nodiscard]] static int FineLevelsFor(std::span<const Item> items, double cellSize);
  /// Takes `levels` fine levels (clamped to kMaxFineLevels); refused (false) once the grid has
  /// held an item, as the items held would be missing from them.
  [[nodiscard]] bool SetFineLevels(int levels);
  [[nodiscard]] int FineLevels() const { return static_cast<int>(fine_.size()); }
  /// Items every QueryNear gathers, whatever its box: the oversized, or with fine levels
  /// those too long for every coarse level of the fine index.
  [[nodiscard]] std::size_t EverywhereCount() const {
    return fine_.empty() ? oversized.size() : fine_everywhere_.size();
  }

  /// One cell of the fine index: its table (FineTableCount of them), the cell, and its ids in
  /// the order listed.
  struct FineCell {
    int table = 0;
    CellKey cell{};
    std::vector<EntityId> ids;
    friend bool operator==(const FineCell&, const FineCell&) = default;
  };
  /// An item of the fine index and the levels it fits (FineItemSlot's).
  struct FineItem {
    EntityId id;
    std::uint8_t level = 0;
    std::uint8_t huge = 0;
    friend bool operator==(const FineItem&, const FineItem&) = default;
  };
  /// The fine index as listed, for comparing two grids: cells by table, then by cell (x, y,
  /// z ascending); items by id; those of every query in the order listed.
  struct FineListing {
    std::vector<FineCell> cells;
    std::vector<FineItem> items;
    std::vector<EntityId> everywhere;
    friend bool operator==(const FineListing&, const FineListing&) = default;
  };
  [[nodiscard]] FineListing ListFine() const;
  /// The fine index's tables: level 0's, each fine level's two, each coarse level's.
  [[nodiscard]] int FineTableCount() const { return 1 + 2 * FineLevels() + kHugeLevels; }

  double cell_size = 1.0;
  std::vector<EntityId> oversized;
  /// EverywhereCount when the grid was built.
  std::size_t everywhere_at_build = 0;
  /// How many items and listings the grid held when it was built.
  std::size_t items_at_build = 0;
  std::uint64_t listings_at_build = 0;
  /// Union of every box inserted since the grid was made; removals do not shrink it.
  cgmath::BBox3<double> bounds;

 private:
  [[nodiscard]] static grid_detail::ItemCells CellsOf(const CellRange& range);
  void List(EntityId id, const grid_detail::ItemCells& cells);
  /// Takes the item out of where `cells` list it; a removed item's listings were uncounted
  /// when it was removed.
  void Unlist(EntityId id, const grid_detail::ItemCells& cells);
  /// Takes removed items (each held once) out of the item table and their cells.
  void Drop(std::span<const EntityId> ids);
  [[nodiscard]] bool IsRemoved(EntityId id) const { return removed_.Contains(id); }

  /// Lays the cell bits of each level out again once the live cells crowd them.
  void KeepCellBits();
  /// The coarser levels' items whose cells meet `range` at the finest level.
  void AppendCoarse(const CellRange& range, std::vector<EntityId>& candidates) const;
  /// The fine index: an item listed under cells of the finest level taken in (level 0 cells
  /// only) goes in; an item in it leaves.
  void FineList(EntityId id, const cgmath::BBox3<double>& box, const grid_detail::ItemCells& cells);
  void FineUnlist(EntityId id);
  /// Where the fine index lists an item with these cells (no id: nowhere).
  [[nodiscard]] grid_detail::FineItemSlot FinePlaceOf(EntityId id, const cgmath::BBox3<double>& box,
                                                      const grid_detail::ItemCells& cells) const;
  /// The tables of the fine index listing `place`, in the order its cells are listed there
  /// (none for an item of every query, or for no item).
  struct FineTables {
    std::array<std::uint8_t, kMaxFineLevels + 1> at{};
    int count = 0;
    /// Bit t set for table t.
    [[nodiscard]] std::uint64_t Mask() const {
      std::uint64_t mask = 0;
      for (int k = 0; k < count; ++k) mask |= std::uint64_t{1} << at[static_cast<std::size_t>(k)];
      return mask;
    }
  };
  static_assert(1 + 2 * kMaxFineLevels + kHugeLevels <= 64, "a table mask holds every fine table");
  [[nodiscard]] FineTables FineTablesOf(const grid_detail::FineItemSlot& place) const;
  /// `visit(table, range)` for each of FineTablesOf(place), with the item's cells there.
  template <typename Visit>
  void ForEachFineTable(const grid_detail::FineItemSlot& place, Visit&& visit) const;
  [[nodiscard]] grid_detail::FineCellTable& FineTable(int table);
  [[nodiscard]] const grid_detail::FineCellTable& FineTable(int table) const;
  [[nodiscard]] double FineTableCellSize(int table) const;
  /// Fills the empty fine index with the items of Build, on threads: the index that listing
  /// them one by one in item order gives, up to where table slots lie.
  void BuildFine(std::span<const Item> items, std::span<const grid_detail::ItemCells> cellsOf);
  [[nodiscard]] double FineCellSize(int level) const;
  [[nodiscard]] double HugeCellSize(int level) const;
  /// The oversized items, or with fine levels those whose cells meet the box's at the coarse
  /// level of the fine index they fit (every one fitting none).
  void AppendOversizedNear(const cgmath::BBox3<double>& box, std::vector<EntityId>& candidates) const;
  [[nodiscard]] QueryResult QueryWith(const cgmath::BBox3<double>& box, bool nearOversized) const;

  grid_detail::ItemTable items_;
  grid_detail::CellTable cells_;
  grid_detail::CellBits cell_bits_;
  /// Levels 1 and up.
  std::array<grid_detail::CoarseLevel, kLevels - 1> coarse_;
  /// Listings of the live items.
  std::uint64_t listings_ = 0;
  /// The removed items still listed under their cells.
  DeferredIdSet removed_;
  /// The fine index, kept only with fine levels: items listed at level 0 that fit no fine
  /// level, under their level 0 cells, and the levels. Removals leave it at once.
  grid_detail::FineItemTable fine_items_;
  grid_detail::FineCellTable fine_base_;
  std::vector<grid_detail::FineLevel> fine_;
  /// Oversized items under their cells at the coarse level they fit, and those fitting none.
  std::array<grid_detail::FineCellTable, kHugeLevels> fine_huge_;
  std::vector<EntityId> fine_everywhere_;
};

}  // namespace model::detail
