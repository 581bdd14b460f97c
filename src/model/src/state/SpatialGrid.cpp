// The uniform hash grid of id boxes: cell ranges, insertion, removal and box queries.
#include "model/src/state/SpatialGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <tuple>

#include "model/src/state/ParallelFor.h"
#include "model/src/state/SortedIdMap.h"

namespace model::detail {
namespace {

// A query spanning more than an eighth as many cells as the table has slots reads the table.
constexpr double kScanFactor = 8.0;

std::int64_t ToCell(double coordinate, double cellSize, bool isHigh) {
  const double cell = std::floor(coordinate / cellSize);
  constexpr double kLimit = static_cast<double>(SpatialGrid::kCellLimit);
  if (std::isnan(cell)) return isHigh ? SpatialGrid::kCellLimit : -SpatialGrid::kCellLimit;
  if (cell <= -kLimit) return -SpatialGrid::kCellLimit;
  if (cell >= kLimit) return SpatialGrid::kCellLimit;
  return static_cast<std::int64_t>(cell);
}

bool IsEmptyRange(const CellRange& range) {
  for (int axis = 0; axis < 3; ++axis) {
    if (range.high[axis] < range.low[axis]) return true;
  }
  return false;
}

bool RangesMeet(const CellRange& a, const CellRange& b) {
  for (int axis = 0; axis < 3; ++axis) {
    if (a.high[axis] < b.low[axis] || b.high[axis] < a.low[axis]) return false;
  }
  return true;
}

// The cells of `level` that hold the finest level's cells of `range`: a cell's coordinates
// halved (rounding down) once per level. A box's cells at a level are so those of its finest
// cells, as floor(x / (c · 2^l)) = floor(floor(x / c) / 2^l).
CellRange AtLevel(const CellRange& range, int level) {
  CellRange shifted{};
  for (int axis = 0; axis < 3; ++axis) {
    shifted.low[axis] = range.low[axis] >> level;
    shifted.high[axis] = range.high[axis] >> level;
  }
  return shifted;
}

bool InRange(const CellKey& cell, const CellRange& range) {
  return range.low[0] <= cell.x && cell.x <= range.high[0] && range.low[1] <= cell.y &&
         cell.y <= range.high[1] && range.low[2] <= cell.z && cell.z <= range.high[2];
}

// Calls `visit` with every cell of a range that is neither empty nor oversized.
template <typename Visit>
void ForEachCell(const CellRange& range, Visit&& visit) {
  for (std::int64_t x = range.low[0]; x <= range.high[0]; ++x) {
    for (std::int64_t y = range.low[1]; y <= range.high[1]; ++y) {
      for (std::int64_t z = range.low[2]; z <= range.high[2]; ++z) visit(CellKey{x, y, z});
    }
  }
}

// Calls `visit` with every cell of a range that is neither empty nor oversized whose bit is
// set: block by block, each block's word read once and masked to the range's cells in it.
template <typename Visit>
void ForEachMarkedCell(const CellRange& range, const grid_detail::CellBits& bits, Visit&& visit) {
  constexpr int kShift = grid_detail::CellBits::kBlockShift;
  constexpr std::int64_t kSide = std::int64_t{1} << kShift;
  // The bits of cells low..high (within one block) along one axis, as the x axis lays them.
  const auto rowBits = [](std::int64_t low, std::int64_t high) {
    return ((std::uint64_t{2} << (high & (kSide - 1))) - 1) & ~((std::uint64_t{1} << (low & (kSide - 1))) - 1);
  };
  const CellKey first = grid_detail::CellBits::BlockOf({range.low[0], range.low[1], range.low[2]});
  const CellKey last = grid_detail::CellBits::BlockOf({range.high[0], range.high[1], range.high[2]});
  for (std::int64_t bx = first.x; bx <= last.x; ++bx) {
    const std::int64_t x0 = std::max(range.low[0], bx << kShift);
    const std::int64_t x1 = std::min(range.high[0], (bx << kShift) + kSide - 1);
    const std::uint64_t xRow = rowBits(x0, x1);
    for (std::int64_t by = first.y; by <= last.y; ++by) {
      const std::int64_t y0 = std::max(range.low[1], by << kShift);
      const std::int64_t y1 = std::min(range.high[1], (by << kShift) + kSide - 1);
      std::uint64_t plane = 0;
      for (std::int64_t y = y0; y <= y1; ++y) plane |= xRow << ((y & (kSide - 1)) << kShift);
      for (std::int64_t bz = first.z; bz <= last.z; ++bz) {
        const std::int64_t z0 = std::max(range.low[2], bz << kShift);
        const std::int64_t z1 = std::min(range.high[2], (bz << kShift) + kSide - 1);
        std::uint64_t mask = 0;
        for (std::int64_t z = z0; z <= z1; ++z) mask |= plane << ((z & (kSide - 1)) << (2 * kShift));
        for (std::uint64_t set = mask & bits.BlockWord({bx, by, bz}); set != 0; set &= set - 1) {
          const int bit = std::countr_zero(set);
          visit(CellKey{(bx << kShift) + (bit & (kSide - 1)), (by << kShift) + ((bit >> kShift) & (kSide - 1)),
                        (bz << kShift) + (bit >> (2 * kShift))});
        }
      }
    }
  }
}

// Whether a range covers one or two cells on each axis.
bool FitsTwoCells(const CellRange& range) {
  for (int axis = 0; axis < 3; ++axis) {
    if (range.high[axis] < range.low[axis] || range.high[axis] - range.low[axis] > 1) return false;
  }
  return true;
}

// Fine levels are taken when at least this many items that are not points, and an eighth of
// them, are far smaller than the cells; they are then enough for this share to fit one.
constexpr std::size_t kFineMinItems = 256;
constexpr std::size_t kFineMinShare = 8;
constexpr double kFineCover = 0.95;

// How many items ahead a batch asks for the table slots it will touch, and for how many of
// an item's cells.
constexpr std::size_t kAhead = 16;
constexpr int kCellsAhead = 4;

std::uint64_t ListingsOf(const grid_detail::ItemCells& cells) {
  return (cells.more[0] + 1ULL) * (cells.more[1] + 1ULL) * (cells.more[2] + 1ULL);
}

// The cell `at` of a range that is neither empty nor oversized, in ForEachCell's order.
CellKey CellAt(const CellRange& range, std::uint64_t at) {
  if (at == 0) return CellKey{range.low[0], range.low[1], range.low[2]};
  const auto ny = static_cast<std::uint64_t>(range.high[1] - range.low[1] + 1);
  const auto nz = static_cast<std::uint64_t>(range.high[2] - range.low[2] + 1);
  return CellKey{range.low[0] + static_cast<std::int64_t>(at / (ny * nz)),
                 range.low[1] + static_cast<std::int64_t>(at / nz % ny),
                 range.low[2] + static_cast<std::int64_t>(at % nz)};
}

// Which item each listing belongs to: `listedFrom` holds where each item's listings begin (and,
// last, their total), so a table filled listing by listing lists each cell's items in item
// order.
void ItemOfListings(std::span<const std::uint64_t> listedFrom, std::vector<std::uint32_t>& itemOf) {
  const std::uint64_t count = listedFrom.size() - 1;
  itemOf.assign(listedFrom[count], 0);
  ParallelFor(count, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      std::fill(itemOf.begin() + static_cast<std::ptrdiff_t>(listedFrom[i]),
                itemOf.begin() + static_cast<std::ptrdiff_t>(listedFrom[i + 1]), static_cast<std::uint32_t>(i));
    }
  });
}

void AddToCells(grid_detail::CellTable& cells, grid_detail::CellBits& bits, EntityId id, const CellRange& range) {
  ForEachCell(range, [&](const CellKey& cell) {
    bool added = false;
    cells.FindOrAdd(cell, added).ids.push_back(id);
    if (added && !bits.Empty()) bits.Set(cell);
  });
}

void DropFromCells(grid_detail::CellTable& cells, EntityId id, const CellRange& range) {
  ForEachCell(range, [&](const CellKey& cell) {
    grid_detail::CellSlot* slot = cells.Find(cell);
    if (slot == nullptr) return;
    slot->ids.Erase(id);
    if (slot->ids.empty()) cells.Erase(slot);
  });
}

void AddToLevel(grid_detail::CoarseLevel& level, EntityId id, const grid_detail::ItemCells& cells) {
  const grid_detail::CoarseEntry entry{id, cells};
  ForEachCell(AtLevel(cells.Range(), cells.level), [&](const CellKey& cell) {
    bool added = false;
    level.cells.FindOrAdd(cell, added).ids.push_back(entry);
    if (added && !level.bits.Empty()) level.bits.Set(cell);
  });
  ++level.items;
}

// The cells as listed: a removed item's entries were made while it was live.
grid_detail::ItemCells AsListed(grid_detail::ItemCells cells) {
  if (cells.placement == grid_detail::Placement::Removed) cells.placement = grid_detail::Placement::Cells;
  return cells;
}

void DropFromLevel(grid_detail::CoarseLevel& level, EntityId id, const grid_detail::ItemCells& cells) {
  const grid_detail::CoarseEntry entry{id, AsListed(cells)};
  ForEachCell(AtLevel(cells.Range(), cells.level), [&](const CellKey& cell) {
    grid_detail::CoarseSlot* slot = level.cells.Find(cell);
    if (slot == nullptr) return;
    slot->ids.Erase(entry);
    if (slot->ids.empty()) level.cells.Erase(slot);
  });
  --level.items;
}

// Lays the bits out again for `room` cells, from the live cells, once that many would crowd
// them.
template <typename Table>
void KeepBits(grid_detail::CellBits& bits, const Table& cells, std::size_t room) {
  if (!bits.Crowded(room)) return;
  bits.Layout(room);
  cells.ForEachSlot([&](const auto& slot) {
    if (slot.key.x != grid_detail::kFreeCell) bits.Set(slot.key);
  });
}

template <typename Table>
void KeepBits(grid_detail::CellBits& bits, const Table& cells) {
  KeepBits(bits, cells, cells.size());
}

}  // namespace

namespace grid_detail {

void CellBits::SetShared(const CellKey& cell) {
  const Place place = PlaceOf(BlockOf(cell));
  std::atomic_ref<std::uint64_t>(words_[place.word]).fetch_or(std::rotl(BitOf(cell), place.turn), std::memory_order_relaxed);
}

}  // namespace grid_detail

void SpatialGrid::KeepCellBits() {
  KeepBits(cell_bits_, cells_);
  for (grid_detail::CoarseLevel& level : coarse_) KeepBits(level.bits, level.cells);
}

std::size_t SpatialGrid::CellCount() const {
  std::size_t count = cells_.size();
  for (const grid_detail::CoarseLevel& level : coarse_) count += level.cells.size();
  if (removed_.empty()) return count;
  // Cells listing removed items alone do not count.
  cells_.ForEachSlot([&](const grid_detail::CellSlot& slot) {
    if (grid_detail::CellTraits::IsFree(slot)) return;
    const std::span<const EntityId> ids = slot.ids.Ids();
    count -= std::all_of(ids.begin(), ids.end(), [&](EntityId id) { return IsRemoved(id); });
  });
  for (const grid_detail::CoarseLevel& level : coarse_) {
    level.cells.ForEachSlot([&](const grid_detail::CoarseSlot& slot) {
      if (grid_detail::CoarseTraits::IsFree(slot)) return;
      const std::span<const grid_detail::CoarseEntry> entries = slot.ids.Ids();
      count -= std::all_of(entries.begin(), entries.end(),
                           [&](const grid_detail::CoarseEntry& entry) { return IsRemoved(entry.id); });
    });
  }
  return count;
}

int SpatialGrid::LevelOf(const CellRange& range) {
  const auto [x, y, z] = CellCounts(range);
  if (x * y * z <= static_cast<double>(kFineCells)) return 0;
  for (int level = 1; level < kLevels - 1; ++level) {
    const CellRange shifted = AtLevel(range, level);
    bool fits = true;
    for (int axis = 0; axis < 3; ++axis) fits = fits && shifted.high[axis] - shifted.low[axis] <= 1;
    if (fits) return level;
  }
  return kLevels - 1;
}

CellRange SpatialGrid::RangeOf(const cgmath::BBox3<double>& box, double cellSize) {
  CellRange range{};
  for (int axis = 0; axis < 3; ++axis) {
    range.low[axis] = ToCell(box.min[axis], cellSize, false);
    range.high[axis] = ToCell(box.max[axis], cellSize, true);
  }
  return range;
}

std::array<double, 3> SpatialGrid::CellCounts(const CellRange& range) {
  std::array<double, 3> counts{};
  for (int axis = 0; axis < 3; ++axis) {
    // Both ends lie within ±2^61, so the difference cannot overflow.
    const std::int64_t count = range.high[axis] - range.low[axis] + 1;
    counts[axis] = count > 0 ? static_cast<double>(count) : 0.0;
  }
  return counts;
}

bool SpatialGrid::IsOversized(const CellRange& range) {
  const auto [x, y, z] = CellCounts(range);
  constexpr double kMax = static_cast<double>(kMaxItemCells);
  return x > kMax || x * y > kMax || x * y * z > kMax;
}

grid_detail::ItemCells SpatialGrid::CellsOf(const CellRange& range) {
  grid_detail::ItemCells cells;
  if (IsOversized(range)) {
    cells.placement = grid_detail::Placement::Oversized;
  } else if (!IsEmptyRange(range)) {
    cells.placement = grid_detail::Placement::Cells;
    cells.low = range.low;
    for (int axis = 0; axis < 3; ++axis) {
      cells.more[axis] = static_cast<std::uint8_t>(range.high[axis] - range.low[axis]);
    }
    cells.level = static_cast<std::uint8_t>(LevelOf(range));
  }
  return cells;
}

void SpatialGrid::List(EntityId id, const grid_detail::ItemCells& cells) {
  if (cells.placement == grid_detail::Placement::Oversized) {
    oversized.push_back(id);
  } else if (cells.placement == grid_detail::Placement::Cells) {
    if (cells.level == 0) {
      AddToCells(cells_, cell_bits_, id, cells.Range());
    } else {
      AddToLevel(coarse_[cells.level - 1], id, cells);
    }
    listings_ += ListingsOf(cells);
  }
}

void SpatialGrid::Unlist(EntityId id, const grid_detail::ItemCells& cells) {
  if (cells.placement == grid_detail::Placement::Oversized) {
    std::erase(oversized, id);
  } else if (cells.placement == grid_detail::Placement::Cells || cells.placement == grid_detail::Placement::Removed) {
    if (cells.level == 0) {
      DropFromCells(cells_, id, cells.Range());
    } else {
      DropFromLevel(coarse_[cells.level - 1], id, cells);
    }
    if (cells.placement == grid_detail::Placement::Cells) listings_ -= ListingsOf(cells);
  }
}

void SpatialGrid::Insert(EntityId id, const cgmath::BBox3<double>& box) {
  const Item item{id, box};
  InsertMany(std::span(&item, 1));
}

void SpatialGrid::InsertMany(std::span<const Item> items) {
  items_.Reserve(items_.size() + items.size());
  // The cells of the next few items, worked out when their slots are asked for.
  std::array<grid_detail::ItemCells, kAhead> ahead;
  const auto prepare = [&](std::size_t i) {
    grid_detail::ItemCells& cells = ahead[i % kAhead];
    cells = CellsOf(RangeOf(items[i].box, cell_size));
    items_.PrefetchHome(items[i].id);
    if (cells.placement == grid_detail::Placement::Cells && cells.level == 0) {
      // Most items span one or two cells along one axis; the first few cells are asked for.
      const CellRange range = cells.Range();
      int asked = 0;
      ForEachCell(range, [&](const CellKey& cell) {
        if (asked++ < kCellsAhead) cells_.PrefetchHome(cell);
      });
    }
  };
  // Removed items inserted again: live once more, under their old cells or new ones.
  std::vector<EntityId> revived;
  for (std::size_t i = 0; i < std::min(kAhead, items.size()); ++i) prepare(i);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const grid_detail::ItemCells cells = ahead[i % kAhead];
    if (i + kAhead < items.size()) prepare(i + kAhead);
    bool fresh = false;
    grid_detail::ItemSlot& slot = items_.FindOrAdd(item.id, fresh);
    bounds.Extend(item.box.min);
    bounds.Extend(item.box.max);
    if (!fine_.empty()) {
      // A new item, or a removed one (which left the fine index then), is not in it.
      if (!fresh && slot.cells.placement != grid_detail::Placement::Removed) FineUnlist(item.id);
      FineList(item.id, item.box, cells);
    }
    if (!fresh && slot.cells.placement == grid_detail::Placement::Removed) {
      revived.push_back(item.id);
      if (AsListed(slot.cells) == cells) {
        // Still listed under these cells.
        slot.cells = cells;
        listings_ += ListingsOf(cells);
        continue;
      }
    }
    if (!fresh) Unlist(item.id, slot.cells);
    slot.cells = cells;
    List(item.id, cells);
  }
  if (!revived.empty()) {
    std::sort(revived.begin(), revived.end());
    removed_.Erase(revived);
  }
  KeepCellBits();
}

void SpatialGrid::Build(std::span<const Item> items) {
  if (items_.size() != 0 || !oversized.empty() || items.size() < kParallelMinItems ||
      items.size() > std::numeric_limits<std::uint32_t>::max()) {
    InsertMany(items);
    return;
  }
  // What is kept per listing is small: each listing's item; its cell is worked out again
  // from the item's cells when asked for.
  const std::uint64_t count = items.size();
  std::vector<grid_detail::ItemCells> cellsOf(count);
  std::vector<std::uint64_t> listedFrom(count + 1, 0);
  ParallelFor(count, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      const grid_detail::ItemCells& cells = cellsOf[i] = CellsOf(RangeOf(items[i].box, cell_size));
      if (cells.placement != grid_detail::Placement::Cells || cells.level != 0) continue;
      listedFrom[i + 1] = ListingsOf(cells);
    }
  });
  items_.FillParallel(
      count, [&](std::uint64_t i) { return items[i].id; },
      [&](grid_detail::ItemSlot& slot, std::uint64_t i, bool, bool) {
        slot.cells = cellsOf[i];
        return true;
      },
      true);
  if (items_.size() != count) {
    // A repeated id: one by one, each repeat moves the item.
    items_ = {};
    InsertMany(items);
    return;
  }
  // The finest level is filled on threads below; the coarser ones, which list fewer items,
  // here in item order.
  std::uint64_t coarseListings = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    bounds.Extend(items[i].box.min);
    bounds.Extend(items[i].box.max);
    const grid_detail::ItemCells& cells = cellsOf[i];
    if (cells.placement == grid_detail::Placement::Oversized) oversized.push_back(items[i].id);
    if (cells.placement == grid_detail::Placement::Cells && cells.level != 0) {
      AddToLevel(coarse_[cells.level - 1], items[i].id, cells);
      coarseListings += ListingsOf(cells);
    }
    listedFrom[i + 1] += listedFrom[i];
  }
  listings_ = listedFrom[count] + coarseListings;
  // The listings in item order, so that each cell lists its items in that order.
  std::vector<std::uint32_t> itemOf;
  ItemOfListings(listedFrom, itemOf);
  // The cell of listing k: its item's cells in ForEachCell's order, x outermost.
  const auto cellOf = [&](std::uint64_t k) {
    const std::uint64_t i = itemOf[k];
    return CellAt(cellsOf[i].Range(), k - listedFrom[i]);
  };
  cells_.FillParallel(itemOf.size(), cellOf, [&](grid_detail::CellSlot& slot, std::uint64_t k, bool, bool) {
    slot.ids.push_back(items[itemOf[k]].id);
    return true;
  });
  cell_bits_.Layout(cells_.size());
  ParallelFor(itemOf.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t k = begin; k < end; ++k) cell_bits_.SetShared(cellOf(k));
  });
  for (grid_detail::CoarseLevel& level : coarse_) KeepBits(level.bits, level.cells);
  if (!fine_.empty()) BuildFine(items, cellsOf);
}

void SpatialGrid::Reserve(std::size_t items, std::size_t cells) {
  items_.Reserve(items_.size() + items);
  const std::size_t room = cells_.size() + cells;
  cells_.Reserve(room);
  KeepBits(cell_bits_, cells_, room);
}

void SpatialGrid::Remove(EntityId id) { (void)RemoveMany(std::span(&id, 1)); }

std::vector<std::uint8_t> SpatialGrid::RemoveMany(std::span<const EntityId> ids) {
  std::vector<std::uint8_t> held(ids.size(), 0);
  // Per held id its cells as they were: an item listed under cells stays there, marked
  // removed; any other leaves the table.
  std::vector<grid_detail::ItemCells> cellsOf(ids.size());
  const auto take = [&](std::size_t i) {
    grid_detail::ItemSlot* slot = items_.Find(ids[i]);
    if (slot == nullptr || slot->cells.placement == grid_detail::Placement::Removed) return;
    held[i] = 1;
    cellsOf[i] = slot->cells;
    if (slot->cells.placement == grid_detail::Placement::Cells) {
      slot->cells.placement = grid_detail::Placement::Removed;
    } else {
      items_.Erase(slot);
    }
  };
  // One slot an id, asked for ahead: cheaper on the caller than waking threads.
  for (std::size_t i = 0; i < std::min(kAhead, ids.size()); ++i) items_.PrefetchHome(ids[i]);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i + kAhead < ids.size()) items_.PrefetchHome(ids[i + kAhead]);
    take(i);
  }
  std::vector<EntityId> removed;
  std::vector<EntityId> leaving;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!held[i]) continue;
    if (!fine_.empty()) FineUnlist(ids[i]);
    const grid_detail::ItemCells& cells = cellsOf[i];
    if (cells.placement == grid_detail::Placement::Oversized) {
      leaving.push_back(ids[i]);
    } else if (cells.placement == grid_detail::Placement::Cells) {
      listings_ -= ListingsOf(cells);
      removed.push_back(ids[i]);
    }
  }
  // The oversized items leave in one pass; the rest keep their order.
  if (leaving.size() == 1) {
    std::erase(oversized, leaving.front());
  } else if (!leaving.empty()) {
    std::sort(leaving.begin(), leaving.end());
    std::erase_if(oversized, [&](EntityId id) { return std::binary_search(leaving.begin(), leaving.end(), id); });
  }
  if (removed.empty()) return held;
  std::sort(removed.begin(), removed.end());
  removed_.Merge(removed);
  // The cells keep removed items up to a share of the live ones.
  if (removed_.PastShare(ItemCount())) DropRemoved(removed_.size());
  return held;
}

void SpatialGrid::DropRemoved(std::size_t most) {
  removed_.DropHighest(most, [this](std::span<const EntityId> ids) { Drop(ids); });
}

void SpatialGrid::Drop(std::span<const EntityId> ids) {
  if (items_.AppliesOnThreads(ids.size())) {
    // The same steps as below, table by table, each table's shards on threads: the items
    // leave their table, then their cells lose them in the order of the loop below.
    std::vector<grid_detail::ItemCells> cellsOf(ids.size());
    items_.ApplyInShards(
        ids.size(), [&](std::uint64_t i) { return ids[i]; },
        [&](std::uint64_t i) {
          grid_detail::ItemSlot* slot = items_.Find(ids[i]);
          if (slot == nullptr) return;
          cellsOf[i] = slot->cells;
          items_.Erase(slot);
        });
    struct CellDrop {
      CellKey cell;
      EntityId id;
    };
    std::vector<CellDrop> drops;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const grid_detail::ItemCells& cells = cellsOf[i];
      if (cells.placement != grid_detail::Placement::Removed) continue;
      if (cells.level == 0) {
        ForEachCell(cells.Range(), [&](const CellKey& cell) { drops.push_back({cell, ids[i]}); });
      } else {
        DropFromLevel(coarse_[cells.level - 1], ids[i], cells);
      }
    }
    cells_.ApplyInShards(
        drops.size(), [&](std::uint64_t k) { return drops[k].cell; },
        [&](std::uint64_t k) {
          grid_detail::CellSlot* slot = cells_.Find(drops[k].cell);
          if (slot == nullptr) return;
          slot->ids.Erase(drops[k].id);
          if (slot->ids.empty()) cells_.Erase(slot);
        });
    return;
  }
  for (std::size_t i = 0; i < std::min(kAhead, ids.size()); ++i) items_.PrefetchHome(ids[i]);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i + kAhead < ids.size()) items_.PrefetchHome(ids[i + kAhead]);
    // The slot of the item half as far ahead is in by now: its first cells are asked for.
    if (i + kAhead / 2 < ids.size()) {
      if (const grid_detail::ItemSlot* ahead = items_.Find(ids[i + kAhead / 2])) {
        if (ahead->cells.placement == grid_detail::Placement::Removed && ahead->cells.level == 0) {
          int asked = 0;
          ForEachCell(ahead->cells.Range(), [&](const CellKey& cell) {
            if (asked++ < kCellsAhead) cells_.PrefetchHome(cell);
          });
        }
      }
    }
    grid_detail::ItemSlot* slot = items_.Find(ids[i]);
    if (slot == nullptr) continue;
    const grid_detail::ItemCells cells = slot->cells;
    items_.Erase(slot);
    Unlist(ids[i], cells);
  }
}

SpatialGrid::QueryResult SpatialGrid::Query(const cgmath::BBox3<double>& box) const { return QueryWith(box, false); }

SpatialGrid::QueryResult SpatialGrid::QueryWith(const cgmath::BBox3<double>& box, bool nearOversized) const {
  QueryResult result;
  const CellRange range = RangeOf(box, cell_size);
  const auto [x, y, z] = CellCounts(range);
  const double cellCount = x * y * z;
  if (cellCount > static_cast<double>(ItemCount()) + 64.0) return result;
  result.handled = true;
  std::vector<EntityId>& candidates = result.candidates;
  if (nearOversized) {
    AppendOversizedNear(box, candidates);
  } else {
    candidates = oversized;
  }
  const auto append = [&candidates](const grid_detail::CellSlot& slot) {
    const std::span<const EntityId> ids = slot.ids.Ids();
    candidates.insert(candidates.end(), ids.begin(), ids.end());
  };
  if (cellCount == 0.0) {
    // No cell to visit.
  } else if (cellCount * kScanFactor > static_cast<double>(cells_.SlotCount())) {
    // One pass in memory order over the table beats probing a slot for each of so many cells.
    cells_.ForEachSlot([&](const grid_detail::CellSlot& slot) {
      if (!grid_detail::CellTraits::IsFree(slot) && InRange(slot.key, range)) append(slot);
    });
  } else {
    ForEachMarkedCell(range, cell_bits_, [&](const CellKey& cell) {
      if (const grid_detail::CellSlot* slot = cells_.Find(cell)) append(*slot);
    });
  }
  if (cellCount != 0.0) AppendCoarse(range, candidates);
  result.gathered = candidates.size();
  SortUniqueIds(candidates);
  if (!removed_.empty()) std::erase_if(candidates, [&](EntityId id) { return IsRemoved(id); });
  return result;
}

void SpatialGrid::AppendCoarse(const CellRange& range, std::vector<EntityId>& candidates) const {
  // An item is kept where its own cells meet the query's.
  const auto keep = [&](const grid_detail::CoarseSlot& slot) {
    for (const grid_detail::CoarseEntry& entry : slot.ids.Ids()) {
      if (RangesMeet(entry.cells.Range(), range)) candidates.push_back(entry.id);
    }
  };
  for (int l = 1; l < kLevels; ++l) {
    const grid_detail::CoarseLevel& level = coarse_[l - 1];
    if (level.items == 0) continue;
    const CellRange shifted = AtLevel(range, l);
    const auto [sx, sy, sz] = CellCounts(shifted);
    if (sx * sy * sz * kScanFactor > static_cast<double>(level.cells.SlotCount())) {
      level.cells.ForEachSlot([&](const grid_detail::CoarseSlot& slot) {
        if (!grid_detail::CoarseTraits::IsFree(slot) && InRange(slot.key, shifted)) keep(slot);
      });
    } else {
      ForEachMarkedCell(shifted, level.bits, [&](const CellKey& cell) {
        if (const grid_detail::CoarseSlot* slot = level.cells.Find(cell)) keep(*slot);
      });
    }
  }
}

double SpatialGrid::FineCellSize(int level) const { return std::ldexp(cell_size, -kFineShift * level); }

int SpatialGrid::FineLevelsFor(std::span<const Item> items, double cellSize) {
  // Per item that is not a point, the fine levels it would fit, about: log16(cell / extent).
  std::array<std::size_t, kMaxFineLevels + 1> byLevel{};
  std::size_t sized = 0;
  for (const Item& item : items) {
    double extent = 0.0;
    for (int axis = 0; axis < 3; ++axis) extent = std::max(extent, item.box.max[axis] - item.box.min[axis]);
    if (!(extent > 0.0) || !std::isfinite(extent)) continue;
    ++sized;
    const double fits = std::floor(std::log2(cellSize / extent) / kFineShift);
    ++byLevel[fits >= kMaxFineLevels ? kMaxFineLevels : fits >= 1.0 ? static_cast<std::size_t>(fits) : 0];
  }
  const std::size_t small = sized - byLevel[0];
  if (small < kFineMinItems || small * kFineMinShare < sized) return 0;
  // Enough levels for all but a few of the smallest to fit one.
  std::size_t fitting = byLevel[0];
  int levels = 1;
  for (; levels < kMaxFineLevels; ++levels) {
    fitting += byLevel[static_cast<std::size_t>(levels)];
    if (static_cast<double>(fitting) >= kFineCover * static_cast<double>(sized)) break;
  }
  return levels;
}

bool SpatialGrid::SetFineLevels(int levels) {
  if (items_.size() != 0) return false;
  fine_.assign(static_cast<std::size_t>(std::clamp(levels, 0, kMaxFineLevels)), {});
  fine_items_ = {};
  fine_base_ = {};
  fine_huge_ = {};
  fine_everywhere_.clear();
  return true;
}

void SpatialGrid::AppendOversizedNear(const cgmath::BBox3<double>& box, std::vector<EntityId>& candidates) const {
  candidates.insert(candidates.end(), fine_everywhere_.begin(), fine_everywhere_.end());
  for (int level = 1; level <= kHugeLevels; ++level) {
    const grid_detail::FineCellTable& table = fine_huge_[level - 1];
    if (table.size() == 0) continue;
    const auto append = [&candidates](const grid_detail::FineCellSlot& slot) {
      const std::span<const EntityId> ids = slot.ids.Ids();
      candidates.insert(candidates.end(), ids.begin(), ids.end());
    };
    const CellRange range = RangeOf(box, HugeCellSize(level));
    const auto [x, y, z] = CellCounts(range);
    if (x * y * z > static_cast<double>(kMaxItemCells)) {
      table.ForEachSlot([&](const grid_detail::FineCellSlot& slot) {
        if (!grid_detail::FineCellTraits::IsFree(slot) && InRange(slot.key, range)) append(slot);
      });
    } else {
      ForEachCell(range, [&](const CellKey& cell) {
        if (const grid_detail::FineCellSlot* slot = table.Find(cell)) append(*slot);
      });
    }
  }
}

double SpatialGrid::HugeCellSize(int level) const { return std::ldexp(cell_size, kFineShift * level); }

grid_detail::FineItemSlot SpatialGrid::FinePlaceOf(EntityId id, const cgmath::BBox3<double>& box,
                                                   const grid_detail::ItemCells& cells) const {
  if (cells.placement == grid_detail::Placement::Oversized) {
    int huge = 1;
    while (huge <= kHugeLevels && !FitsTwoCells(RangeOf(box, HugeCellSize(huge)))) ++huge;
    return {id, box, 0, static_cast<std::uint8_t>(huge)};
  }
  if (cells.placement != grid_detail::Placement::Cells || cells.level != 0) return {};
  const int levels = FineLevels();
  int fits = 0;
  while (fits < levels && FitsTwoCells(RangeOf(box, FineCellSize(fits + 1)))) ++fits;
  return {id, box, static_cast<std::uint8_t>(fits), 0};
}

SpatialGrid::FineTables SpatialGrid::FineTablesOf(const grid_detail::FineItemSlot& place) const {
  FineTables tables;
  if (!place.id.IsValid() || place.huge > kHugeLevels) return tables;
  const auto add = [&tables](int table) {
    tables.at[static_cast<std::size_t>(tables.count++)] = static_cast<std::uint8_t>(table);
  };
  const int levels = FineLevels();
  if (place.huge != 0) {
    add(2 * levels + place.huge);
  } else if (place.level == 0) {
    add(0);
  } else {
    // Every level down to the finest it fits, and that level's own.
    for (int level = 1; level <= place.level; ++level) add(level);
    if (place.level < levels) add(levels + place.level);
  }
  return tables;
}

template <typename Visit>
void SpatialGrid::ForEachFineTable(const grid_detail::FineItemSlot& place, Visit&& visit) const {
  const FineTables tables = FineTablesOf(place);
  // Every table's first cell is asked for before any is visited: the tables are large, and
  // their slots seldom in cache.
  std::array<CellRange, kMaxFineLevels + 1> ranges;
  for (std::size_t k = 0; k < static_cast<std::size_t>(tables.count); ++k) {
    ranges[k] = RangeOf(place.box, FineTableCellSize(tables.at[k]));
    FineTable(tables.at[k]).PrefetchHome(CellKey{ranges[k].low[0], ranges[k].low[1], ranges[k].low[2]});
  }
  for (std::size_t k = 0; k < static_cast<std::size_t>(tables.count); ++k) visit(tables.at[k], ranges[k]);
}

grid_detail::FineCellTable& SpatialGrid::FineTable(int table) {
  const int levels = FineLevels();
  if (table == 0) return fine_base_;
  if (table <= levels) return fine_[static_cast<std::size_t>(table - 1)].finer;
  if (table <= 2 * levels) return fine_[static_cast<std::size_t>(table - levels - 1)].own;
  return fine_huge_[static_cast<std::size_t>(table - 2 * levels - 1)];
}

double SpatialGrid::FineTableCellSize(int table) const {
  const int levels = FineLevels();
  if (table == 0) return cell_size;
  if (table <= levels) return FineCellSize(table);
  if (table <= 2 * levels) return FineCellSize(table - levels);
  return HugeCellSize(table - 2 * levels);
}

const grid_detail::FineCellTable& SpatialGrid::FineTable(int table) const {
  return const_cast<SpatialGrid*>(this)->FineTable(table);
}

void SpatialGrid::FineList(EntityId id, const cgmath::BBox3<double>& box, const grid_detail::ItemCells& cells) {
  const grid_detail::FineItemSlot place = FinePlaceOf(id, box, cells);
  if (!place.id.IsValid()) return;
  // The item's slot is asked for first, and taken once its cells are in.
  fine_items_.PrefetchHome(id);
  if (place.huge > kHugeLevels) fine_everywhere_.push_back(id);
  ForEachFineTable(place, [&](int table, const CellRange& range) {
    grid_detail::FineCellTable& cellTable = FineTable(table);
    ForEachCell(range, [&](const CellKey& cell) {
      bool fresh = false;
      cellTable.FindOrAdd(cell, fresh).ids.push_back(id);
    });
  });
  bool added = false;
  fine_items_.FindOrAdd(id, added) = place;
}

void SpatialGrid::FineUnlist(EntityId id) {
  grid_detail::FineItemSlot* slot = fine_items_.Find(id);
  if (slot == nullptr) return;
  const grid_detail::FineItemSlot place = *slot;
  fine_items_.Erase(slot);
  if (place.huge > kHugeLevels) {
    std::erase(fine_everywhere_, id);
    return;
  }
  ForEachFineTable(place, [&](int table, const CellRange& range) {
    grid_detail::FineCellTable& cellTable = FineTable(table);
    ForEachCell(range, [&](const CellKey& cell) {
      grid_detail::FineCellSlot* found = cellTable.Find(cell);
      if (found == nullptr) return;
      found->ids.Erase(id);
      if (found->ids.empty()) cellTable.Erase(found);
    });
  });
}

void SpatialGrid::BuildFine(std::span<const Item> items, std::span<const grid_detail::ItemCells> cellsOf) {
  const std::uint64_t count = items.size();
  std::vector<grid_detail::FineItemSlot> places(count);
  std::vector<std::uint64_t> tablesOf(count);
  ParallelFor(count, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      places[i] = FinePlaceOf(items[i].id, items[i].box, cellsOf[i]);
      tablesOf[i] = FineTablesOf(places[i]).Mask();
    }
  });
  std::vector<std::uint32_t> listed;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!places[i].id.IsValid()) continue;
    listed.push_back(static_cast<std::uint32_t>(i));
    if (places[i].huge > kHugeLevels) fine_everywhere_.push_back(items[i].id);
  }
  fine_items_.FillParallel(
      listed.size(), [&](std::uint64_t k) { return places[listed[k]].id; },
      [&](grid_detail::FineItemSlot& slot, std::uint64_t k, bool, bool) {
        slot = places[listed[k]];
        return true;
      },
      true);
  // Table by table: each item's listings there in item order, then its cells in ForEachCell's
  // order, as FineList lists them.
  std::vector<std::uint64_t> listedFrom(count + 1);
  std::vector<std::uint32_t> itemOf;
  for (int table = 0; table < FineTableCount(); ++table) {
    const double cellSize = FineTableCellSize(table);
    listedFrom[0] = 0;
    ParallelFor(count, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) {
        std::uint64_t listings = 0;
        if ((tablesOf[i] >> table & 1U) != 0) {
          const auto [x, y, z] = CellCounts(RangeOf(places[i].box, cellSize));
          listings = static_cast<std::uint64_t>(x * y * z);
        }
        listedFrom[i + 1] = listings;
      }
    });
    for (std::uint64_t i = 0; i < count; ++i) listedFrom[i + 1] += listedFrom[i];
    if (listedFrom[count] == 0) continue;
    ItemOfListings(listedFrom, itemOf);
    const auto cellOf = [&](std::uint64_t k) {
      const std::uint64_t i = itemOf[k];
      return CellAt(RangeOf(places[i].box, cellSize), k - listedFrom[i]);
    };
    FineTable(table).FillParallel(itemOf.size(), cellOf,
                                  [&](grid_detail::FineCellSlot& slot, std::uint64_t k, bool, bool) {
                                    slot.ids.push_back(items[itemOf[k]].id);
                                    return true;
                                  });
  }
}

SpatialGrid::FineListing SpatialGrid::ListFine() const {
  FineListing listing;
  const auto before = [](const CellKey& a, const CellKey& b) {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  };
  for (int table = 0; table < FineTableCount(); ++table) {
    const std::size_t first = listing.cells.size();
    FineTable(table).ForEachSlot([&](const grid_detail::FineCellSlot& slot) {
      if (grid_detail::FineCellTraits::IsFree(slot)) return;
      const std::span<const EntityId> ids = slot.ids.Ids();
      listing.cells.push_back({table, slot.key, {ids.begin(), ids.end()}});
    });
    std::sort(listing.cells.begin() + static_cast<std::ptrdiff_t>(first), listing.cells.end(),
              [&](const FineCell& a, const FineCell& b) { return before(a.cell, b.cell); });
  }
  fine_items_.ForEachSlot([&](const grid_detail::FineItemSlot& slot) {
    if (slot.id.IsValid()) listing.items.push_back({slot.id, slot.level, slot.huge});
  });
  std::sort(listing.items.begin(), listing.items.end(), [](const FineItem& a, const FineItem& b) { return a.id < b.id; });
  listing.everywhere = fine_everywhere_;
  return listing;
}

SpatialGrid::QueryResult SpatialGrid::QueryNear(const cgmath::BBox3<double>& box) const {
  // The finest fine level the box fits; none leaves the answer to Query.
  int level = 0;
  while (level < FineLevels() && FitsTwoCells(RangeOf(box, FineCellSize(level + 1)))) ++level;
  if (level == 0) return QueryWith(box, !fine_.empty());
  // The box covers at most two cells on each axis of every level from here up, level 0 too.
  QueryResult result;
  result.handled = true;
  std::vector<EntityId>& candidates = result.candidates;
  AppendOversizedNear(box, candidates);
  const auto append = [&candidates](const grid_detail::FineCellTable& table, const CellRange& range) {
    ForEachCell(range, [&](const CellKey& cell) {
      if (const grid_detail::FineCellSlot* slot = table.Find(cell)) {
        const std::span<const EntityId> ids = slot->ids.Ids();
        candidates.insert(candidates.end(), ids.begin(), ids.end());
      }
    });
  };
  const CellRange range = RangeOf(box, cell_size);
  AppendCoarse(range, candidates);
  append(fine_base_, range);
  // Items fitting a coarser fine level than the box's at their own; the rest at the box's.
  for (int l = 1; l < level; ++l) append(fine_[l - 1].own, RangeOf(box, FineCellSize(l)));
  append(fine_[level - 1].finer, RangeOf(box, FineCellSize(level)));
  result.gathered = candidates.size();
  SortUniqueIds(candidates);
  if (!removed_.empty()) std::erase_if(candidates, [&](EntityId id) { return IsRemoved(id); });
  return result;
}

}  // namespace model::detail
