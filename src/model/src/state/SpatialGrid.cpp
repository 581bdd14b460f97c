// The uniform hash grid of id boxes: cell ranges, insertion, removal and box queries.
#include "model/src/state/SpatialGrid.h"

#include <cmath>

namespace model::detail {
namespace {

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

}  // namespace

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

void SpatialGrid::AddToCells(EntityId id, const CellRange& range) {
  if (IsOversized(range)) {
    oversized.push_back(id);
    return;
  }
  if (IsEmptyRange(range)) return;
  ForEachCell(range, [&](const CellKey& cell) {
    bool added = false;
    cells_.FindOrAdd(cell, added).ids.push_back(id);
  });
}

void SpatialGrid::RemoveFromCells(EntityId id, const CellRange& range) {
  if (IsOversized(range)) {
    std::erase(oversized, id);
    return;
  }
  if (IsEmptyRange(range)) return;
  ForEachCell(range, [&](const CellKey& cell) {
    grid_detail::CellSlot* slot = cells_.Find(cell);
    if (slot == nullptr) return;
    std::erase(slot->ids, id);
    if (slot->ids.empty()) cells_.Erase(slot);
  });
}

void SpatialGrid::Insert(EntityId id, const cgmath::BBox3<double>& box) {
  const CellRange range = RangeOf(box, cell_size);
  bool added = false;
  grid_detail::ItemSlot& item = items_.FindOrAdd(id, added);
  if (!added) RemoveFromCells(id, item.range);
  item.range = range;
  bounds.Extend(box.min);
  bounds.Extend(box.max);
  AddToCells(id, range);
}

void SpatialGrid::InsertMany(std::span<const Item> items) {
  items_.Reserve(items_.size() + items.size());
  for (const Item& item : items) Insert(item.id, item.box);
}

void SpatialGrid::Remove(EntityId id) {
  grid_detail::ItemSlot* item = items_.Find(id);
  if (item == nullptr) return;
  const CellRange range = item->range;
  items_.Erase(item);
  RemoveFromCells(id, range);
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
    candidates.insert(candidates.end(), slot.ids.begin(), slot.ids.end());
  };
  if (cellCount == 0.0) {
    // No cell to visit.
  } else if (cellCount > static_cast<double>(cells_.Slots().size())) {
    // More cells in the range than slots in the table: one pass over the table is cheaper.
    for (const grid_detail::CellSlot& slot : cells_.Slots()) {
      if (!grid_detail::CellTraits::IsFree(slot) && InRange(slot.key, range)) append(slot);
    }
  } else {
    ForEachCell(range, [&](const CellKey& cell) {
      if (const grid_detail::CellSlot* slot = cells_.Find(cell)) append(*slot);
    });
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return result;
}

}  // namespace model::detail
