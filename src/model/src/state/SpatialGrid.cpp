// The uniform hash grid of id boxes: cell ranges, insertion, removal and box queries.
#include "model/src/state/SpatialGrid.h"

#include <atomic>
#include <cmath>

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

// How many items ahead a batch asks for the table slots it will touch, and for how many of
// an item's cells.
constexpr std::size_t kAhead = 16;
constexpr int kCellsAhead = 4;

std::uint64_t ListingsOf(const grid_detail::ItemCells& cells) {
  return (cells.more[0] + 1ULL) * (cells.more[1] + 1ULL) * (cells.more[2] + 1ULL);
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

}  // namespace

namespace grid_detail {

void CellBits::SetShared(const CellKey& cell) {
  const std::uint64_t bit = BitOf(cell);
  std::atomic_ref<std::uint64_t>(words_[bit >> 6]).fetch_or(std::uint64_t{1} << (bit & 63), std::memory_order_relaxed);
}

}  // namespace grid_detail

void SpatialGrid::KeepCellBits() {
  if (!cell_bits_.Crowded(cells_.size())) return;
  cell_bits_.Layout(cells_.size());
  cells_.ForEachSlot([&](const grid_detail::CellSlot& slot) {
    if (!grid_detail::CellTraits::IsFree(slot)) cell_bits_.Set(slot.key);
  });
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
  }
  return cells;
}

void SpatialGrid::List(EntityId id, const grid_detail::ItemCells& cells) {
  if (cells.placement == grid_detail::Placement::Oversized) {
    oversized.push_back(id);
  } else if (cells.placement == grid_detail::Placement::Cells) {
    AddToCells(cells_, cell_bits_, id, cells.Range());
    listings_ += ListingsOf(cells);
  }
}

void SpatialGrid::Unlist(EntityId id, const grid_detail::ItemCells& cells) {
  if (cells.placement == grid_detail::Placement::Oversized) {
    std::erase(oversized, id);
  } else if (cells.placement == grid_detail::Placement::Cells) {
    DropFromCells(cells_, id, cells.Range());
    listings_ -= ListingsOf(cells);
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
    if (cells.placement == grid_detail::Placement::Cells) {
      // Most items span one or two cells along one axis; the first few cells are asked for.
      const CellRange range = cells.Range();
      int asked = 0;
      ForEachCell(range, [&](const CellKey& cell) {
        if (asked++ < kCellsAhead) cells_.PrefetchHome(cell);
      });
    }
  };
  for (std::size_t i = 0; i < std::min(kAhead, items.size()); ++i) prepare(i);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const grid_detail::ItemCells cells = ahead[i % kAhead];
    if (i + kAhead < items.size()) prepare(i + kAhead);
    bool fresh = false;
    grid_detail::ItemSlot& slot = items_.FindOrAdd(item.id, fresh);
    if (!fresh) Unlist(item.id, slot.cells);
    slot.cells = cells;
    bounds.Extend(item.box.min);
    bounds.Extend(item.box.max);
    List(item.id, cells);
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
      if (cells.placement != grid_detail::Placement::Cells) continue;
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
  for (std::uint64_t i = 0; i < count; ++i) {
    bounds.Extend(items[i].box.min);
    bounds.Extend(items[i].box.max);
    if (cellsOf[i].placement == grid_detail::Placement::Oversized) oversized.push_back(items[i].id);
    listedFrom[i + 1] += listedFrom[i];
  }
  listings_ = listedFrom[count];
  // The listings in item order, so that each cell lists its items in that order.
  std::vector<std::uint32_t> itemOf(listedFrom[count]);
  ParallelFor(count, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      std::fill(itemOf.begin() + static_cast<std::ptrdiff_t>(listedFrom[i]),
                itemOf.begin() + static_cast<std::ptrdiff_t>(listedFrom[i + 1]), static_cast<std::uint32_t>(i));
    }
  });
  // The cell of listing k: its item's cells in ForEachCell's order, x outermost.
  const auto cellOf = [&](std::uint64_t k) {
    const std::uint64_t i = itemOf[k];
    const grid_detail::ItemCells& cells = cellsOf[i];
    const std::uint64_t at = k - listedFrom[i];
    if (at == 0) return CellKey{cells.low[0], cells.low[1], cells.low[2]};
    const std::uint64_t ny = cells.more[1] + 1ULL;
    const std::uint64_t nz = cells.more[2] + 1ULL;
    return CellKey{cells.low[0] + static_cast<std::int64_t>(at / (ny * nz)),
                   cells.low[1] + static_cast<std::int64_t>(at / nz % ny),
                   cells.low[2] + static_cast<std::int64_t>(at % nz)};
  };
  cells_.FillParallel(itemOf.size(), cellOf, [&](grid_detail::CellSlot& slot, std::uint64_t k, bool, bool) {
    slot.ids.push_back(items[itemOf[k]].id);
    return true;
  });
  cell_bits_.Layout(cells_.size());
  ParallelFor(itemOf.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t k = begin; k < end; ++k) cell_bits_.SetShared(cellOf(k));
  });
}

void SpatialGrid::Remove(EntityId id) { (void)RemoveMany(std::span(&id, 1)); }

std::vector<std::uint8_t> SpatialGrid::RemoveMany(std::span<const EntityId> ids) {
  std::vector<std::uint8_t> held(ids.size(), 0);
  if (items_.AppliesOnThreads(ids.size())) {
    // The same steps as below, table by table, each table's shards on threads: the items
    // leave their table, then their cells lose them in the order of the loop below.
    std::vector<grid_detail::ItemCells> cellsOf(ids.size());
    items_.ApplyInShards(
        ids.size(), [&](std::uint64_t i) { return ids[i]; },
        [&](std::uint64_t i) {
          grid_detail::ItemSlot* slot = items_.Find(ids[i]);
          if (slot == nullptr) return;
          held[i] = 1;
          cellsOf[i] = slot->cells;
          items_.Erase(slot);
        });
    struct Drop {
      CellKey cell;
      EntityId id;
    };
    std::vector<Drop> drops;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (!held[i]) continue;
      if (cellsOf[i].placement == grid_detail::Placement::Oversized) {
        std::erase(oversized, ids[i]);
      } else if (cellsOf[i].placement == grid_detail::Placement::Cells) {
        ForEachCell(cellsOf[i].Range(), [&](const CellKey& cell) { drops.push_back({cell, ids[i]}); });
        listings_ -= ListingsOf(cellsOf[i]);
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
    return held;
  }
  for (std::size_t i = 0; i < std::min(kAhead, ids.size()); ++i) items_.PrefetchHome(ids[i]);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i + kAhead < ids.size()) items_.PrefetchHome(ids[i + kAhead]);
    // The slot of the item half as far ahead is in by now: its first cells are asked for.
    if (i + kAhead / 2 < ids.size()) {
      if (const grid_detail::ItemSlot* ahead = items_.Find(ids[i + kAhead / 2])) {
        if (ahead->cells.placement == grid_detail::Placement::Cells) {
          int asked = 0;
          ForEachCell(ahead->cells.Range(), [&](const CellKey& cell) {
            if (asked++ < kCellsAhead) cells_.PrefetchHome(cell);
          });
        }
      }
    }
    grid_detail::ItemSlot* slot = items_.Find(ids[i]);
    if (slot == nullptr) continue;
    held[i] = 1;
    const grid_detail::ItemCells cells = slot->cells;
    items_.Erase(slot);
    Unlist(ids[i], cells);
  }
  return held;
}

SpatialGrid::QueryResult SpatialGrid::Query(const cgmath::BBox3<double>& box) const {
  QueryResult result;
  const CellRange range = RangeOf(box, cell_size);
  const auto [x, y, z] = CellCounts(range);
  const double cellCount = x * y * z;
  if (cellCount > static_cast<double>(items_.size()) + 64.0) return result;
  result.handled = true;
  std::vector<EntityId>& candidates = result.candidates;
  candidates = oversized;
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
    ForEachCell(range, [&](const CellKey& cell) {
      if (!cell_bits_.MayHold(cell)) return;
      if (const grid_detail::CellSlot* slot = cells_.Find(cell)) append(*slot);
    });
  }
  SortUniqueIds(candidates);
  return result;
}

}  // namespace model::detail
