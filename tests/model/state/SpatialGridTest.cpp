// The flat spatial grid against a brute-force scan of the boxes it holds: random inserts,
// moves and removals interleaved with queries, bulk inserts, oversized and empty items.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "model/src/state/SpatialGrid.h"

namespace model::detail {
namespace {

using Box = cgmath::BBox3<double>;
using Point = cgmath::Point3<double>;

bool RangesMeet(const CellRange& a, const CellRange& b) {
  for (int axis = 0; axis < 3; ++axis) {
    if (a.high[axis] < b.low[axis] || b.high[axis] < a.low[axis]) return false;
  }
  return true;
}

bool IsEmptyRange(const CellRange& range) {
  for (int axis = 0; axis < 3; ++axis) {
    if (range.high[axis] < range.low[axis]) return true;
  }
  return false;
}

/// What the grid must answer, computed from the held boxes alone.
class BruteGrid {
 public:
  explicit BruteGrid(double cellSize) : cell_size_(cellSize) {}

  void Insert(EntityId id, const Box& box) { boxes_[id] = box; }
  void Remove(EntityId id) { boxes_.erase(id); }

  [[nodiscard]] SpatialGrid::QueryResult Query(const Box& box) const {
    SpatialGrid::QueryResult result;
    const CellRange range = SpatialGrid::RangeOf(box, cell_size_);
    const auto [x, y, z] = SpatialGrid::CellCounts(range);
    if (x * y * z > static_cast<double>(boxes_.size()) + 64.0) return result;
    result.handled = true;
    for (const auto& [id, held] : boxes_) {
      const CellRange cells = SpatialGrid::RangeOf(held, cell_size_);
      const bool oversized = SpatialGrid::IsOversized(cells);
      if (oversized || (!IsEmptyRange(cells) && !IsEmptyRange(range) && RangesMeet(cells, range))) {
        result.candidates.push_back(id);  // the map walks ids in ascending order
      }
    }
    return result;
  }

  /// Distinct cells covered by the held items that are neither oversized nor empty.
  [[nodiscard]] std::size_t CellCount() const {
    std::set<std::array<std::int64_t, 3>> cells;
    for (const auto& [id, held] : boxes_) {
      const CellRange r = SpatialGrid::RangeOf(held, cell_size_);
      if (SpatialGrid::IsOversized(r) || IsEmptyRange(r)) continue;
      for (std::int64_t cx = r.low[0]; cx <= r.high[0]; ++cx) {
        for (std::int64_t cy = r.low[1]; cy <= r.high[1]; ++cy) {
          for (std::int64_t cz = r.low[2]; cz <= r.high[2]; ++cz) cells.insert({cx, cy, cz});
        }
      }
    }
    return cells.size();
  }

  [[nodiscard]] std::size_t size() const { return boxes_.size(); }
  [[nodiscard]] const std::map<EntityId, Box>& Boxes() const { return boxes_; }

 private:
  double cell_size_;
  std::map<EntityId, Box> boxes_;
};

/// Random boxes in a region of `extent` cells: mostly points and short segments, some long
/// ones (oversized), some empty boxes.
class BoxMaker {
 public:
  BoxMaker(std::uint64_t seed, double extent) : random_(seed), extent_(extent) {}

  Box Next() {
    const std::uint32_t kind = random_() % 10;
    if (kind == 0) return Box{};
    const Point a = RandomPoint();
    if (kind <= 3) return Box::FromPoint(a);
    std::uniform_real_distribution<double> length(0.0, kind == 9 ? 3 * extent_ : 2.5);
    Box box = Box::FromPoint(a);
    box.Extend(Point{a.x + length(random_), a.y + length(random_) * 0.5, a.z + length(random_) * 0.2});
    return box;
  }

  Box NextQuery() {
    Box box = Box::FromPoint(RandomPoint());
    std::uniform_real_distribution<double> length(0.0, random_() % 4 == 0 ? extent_ : 3.0);
    box.Extend(Point{box.min.x + length(random_), box.min.y + length(random_), box.min.z + length(random_)});
    return box;
  }

  std::mt19937_64& Random() { return random_; }

 private:
  Point RandomPoint() {
    std::uniform_real_distribution<double> coordinate(-extent_ / 2, extent_ / 2);
    return {coordinate(random_), coordinate(random_), coordinate(random_) * 0.25};
  }

  std::mt19937_64 random_;
  double extent_;
};

void ExpectSame(const SpatialGrid& grid, const BruteGrid& brute, const Box& query) {
  const SpatialGrid::QueryResult got = grid.Query(query);
  const SpatialGrid::QueryResult want = brute.Query(query);
  ASSERT_EQ(got.handled, want.handled);
  EXPECT_EQ(got.candidates, want.candidates);
}

TEST(SpatialGridTest, AgreesWithABruteForceScanUnderInterleavedEdits) {
  // A small region packs many items per cell; a wide one leaves most cells of a query empty.
  for (const double extent : {6.0, 60.0}) {
    SCOPED_TRACE(extent);
    BoxMaker maker(static_cast<std::uint64_t>(extent), extent);
    SpatialGrid grid;
    grid.cell_size = 0.75;
    BruteGrid brute(0.75);
    std::vector<EntityId> held;
    std::uint64_t nextId = 0;
    for (int step = 0; step < 3'000; ++step) {
      const std::uint32_t action = maker.Random()() % 8;
      if (action <= 3 || held.empty()) {
        const EntityId id(nextId++);
        const Box box = maker.Next();
        grid.Insert(id, box);
        brute.Insert(id, box);
        held.push_back(id);
      } else if (action <= 5) {
        // A held id inserted again moves to its new box.
        const EntityId id = held[maker.Random()() % held.size()];
        const Box box = maker.Next();
        grid.Insert(id, box);
        brute.Insert(id, box);
      } else {
        const std::size_t at = maker.Random()() % held.size();
        grid.Remove(held[at]);
        brute.Remove(held[at]);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
        grid.Remove(EntityId(nextId + 5));  // never held: nothing happens
      }
      if (step % 10 == 0) {
        ExpectSame(grid, brute, maker.NextQuery());
        EXPECT_EQ(grid.ItemCount(), brute.size());
        EXPECT_EQ(grid.CellCount(), brute.CellCount());
      }
      if (::testing::Test::HasFailure()) return;
    }
    for (const auto& [id, box] : brute.Boxes()) EXPECT_TRUE(grid.Contains(id));
    for (int q = 0; q < 200; ++q) ExpectSame(grid, brute, maker.NextQuery());
  }
}

TEST(SpatialGridTest, BulkInsertEqualsOneByOne) {
  BoxMaker maker(11, 20.0);
  std::vector<SpatialGrid::Item> items;
  for (std::uint64_t i = 0; i < 2'000; ++i) items.push_back({EntityId(i * 3 + 1), maker.Next()});
  SpatialGrid bulk;
  SpatialGrid single;
  BruteGrid brute(1.0);
  // Part of the items are held before the bulk insert, which then moves them.
  for (std::size_t i = 0; i < 300; ++i) bulk.Insert(items[i].id, maker.Next());
  bulk.InsertMany(items);
  for (const SpatialGrid::Item& item : items) {
    single.Insert(item.id, item.box);
    brute.Insert(item.id, item.box);
  }
  EXPECT_EQ(bulk.ItemCount(), items.size());
  EXPECT_EQ(bulk.CellCount(), brute.CellCount());
  EXPECT_EQ(bulk.oversized.size(), single.oversized.size());
  for (int q = 0; q < 300; ++q) {
    const Box query = maker.NextQuery();
    ExpectSame(bulk, brute, query);
    ExpectSame(single, brute, query);
  }
}

TEST(SpatialGridTest, AQueryWiderThanTheTableFindsTheSameAsOneCellByCell) {
  // Many items in few cells: a query spanning more cells than the table has slots (but not
  // more than the items) passes over the table instead of probing each cell.
  SpatialGrid grid;
  BruteGrid brute(1.0);
  std::uint64_t id = 0;
  for (int cell = 0; cell < 4; ++cell) {
    for (int k = 0; k < 40; ++k) {
      const Box box = Box::FromPoint(Point{cell * 7.5, 0.5, 0.5});
      grid.Insert(EntityId(id), box);
      brute.Insert(EntityId(id), box);
      ++id;
    }
  }
  ASSERT_EQ(grid.CellCount(), 4u);
  for (const Box& query : {Box{{-10, 0, 0}, {40, 1, 1}},    // 51 × 2 × 2 cells
                           Box{{0, -3, -3}, {8, 3, 3}},      // 9 × 7 × 7 = 441 cells: beyond
                           Box{{8, 0, 0}, {14, 0.9, 0.9}},   // empty cells only
                           Box{{7.5, 0.5, 0.5}, {7.5, 0.5, 0.5}}}) {
    ExpectSame(grid, brute, query);
  }
  EXPECT_EQ(grid.Query({{-10, 0, 0}, {40, 1, 1}}).candidates.size(), 160u);
}

TEST(SpatialGridTest, RemovingEveryItemEmptiesEveryCell) {
  BoxMaker maker(5, 10.0);
  SpatialGrid grid;
  std::vector<EntityId> ids;
  for (std::uint64_t i = 0; i < 1'000; ++i) {
    grid.Insert(EntityId(i), maker.Next());
    ids.push_back(EntityId(i));
  }
  std::shuffle(ids.begin(), ids.end(), maker.Random());
  for (EntityId id : ids) grid.Remove(id);
  EXPECT_EQ(grid.ItemCount(), 0u);
  EXPECT_EQ(grid.CellCount(), 0u);
  EXPECT_TRUE(grid.oversized.empty());
  const SpatialGrid::QueryResult result = grid.Query({{-1, -1, -1}, {1, 1, 1}});
  EXPECT_TRUE(result.handled);
  EXPECT_TRUE(result.candidates.empty());
}

}  // namespace
}  // namespace model::detail
