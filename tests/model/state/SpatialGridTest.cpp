// The flat spatial grid against a brute-force scan of the boxes it holds: random inserts,
// moves and removals interleaved with queries, bulk inserts, oversized and empty items.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <span>
#include <vector>

#include "model/src/state/ParallelFor.h"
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

  /// Distinct cells, level by level, covered by the held items that are neither oversized nor
  /// empty: an item's cells at its level are its own cells halved (rounding down) per level.
  [[nodiscard]] std::size_t CellCount() const {
    std::set<std::array<std::int64_t, 4>> cells;
    for (const auto& [id, held] : boxes_) {
      const CellRange own = SpatialGrid::RangeOf(held, cell_size_);
      if (SpatialGrid::IsOversized(own) || IsEmptyRange(own)) continue;
      const int level = SpatialGrid::LevelOf(own);
      CellRange r = own;
      for (int axis = 0; axis < 3; ++axis) {
        r.low[axis] = static_cast<std::int64_t>(std::floor(std::ldexp(static_cast<double>(own.low[axis]), -level)));
        r.high[axis] = static_cast<std::int64_t>(std::floor(std::ldexp(static_cast<double>(own.high[axis]), -level)));
      }
      for (std::int64_t cx = r.low[0]; cx <= r.high[0]; ++cx) {
        for (std::int64_t cy = r.low[1]; cy <= r.high[1]; ++cy) {
          for (std::int64_t cz = r.low[2]; cz <= r.high[2]; ++cz) cells.insert({level, cx, cy, cz});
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

TEST(SpatialGridTest, RoomMadeAheadChangesNoAnswer) {
  // Room made while empty, while half full (far more than is held, so that the cell bits are
  // laid out again over the cells held), and for nothing more: every answer and count stays
  // that of a grid that grew on its own.
  BoxMaker maker(23, 30.0);
  std::vector<SpatialGrid::Item> items;
  for (std::uint64_t i = 0; i < 3'000; ++i) items.push_back({EntityId(i * 5 + 2), maker.Next()});
  SpatialGrid roomy;
  SpatialGrid plain;
  BruteGrid brute(1.0);
  std::vector<Box> queries;
  for (int q = 0; q < 200; ++q) queries.push_back(maker.NextQuery());
  const auto expectAll = [&](const char* stage) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(roomy.ItemCount(), plain.ItemCount());
    EXPECT_EQ(roomy.CellCount(), brute.CellCount());
    EXPECT_EQ(roomy.ListingCount(), plain.ListingCount());
    EXPECT_EQ(roomy.oversized, plain.oversized);
    for (const Box& query : queries) {
      ExpectSame(roomy, brute, query);
      ExpectSame(plain, brute, query);
    }
  };
  roomy.Reserve(100, 100);
  const std::span<const SpatialGrid::Item> all(items);
  for (SpatialGrid* grid : {&roomy, &plain}) grid->InsertMany(all.first(1'500));
  for (const SpatialGrid::Item& item : all.first(1'500)) brute.Insert(item.id, item.box);
  expectAll("half");
  roomy.Reserve(40'000, 40'000);
  expectAll("room for many more");
  roomy.Reserve(0, 0);
  for (const SpatialGrid::Item& item : all.last(1'500)) {
    roomy.Insert(item.id, item.box);
    plain.Insert(item.id, item.box);
    brute.Insert(item.id, item.box);
  }
  expectAll("all");
  for (std::size_t i = 0; i < items.size(); i += 4) {
    roomy.Remove(items[i].id);
    plain.Remove(items[i].id);
    brute.Remove(items[i].id);
  }
  expectAll("some removed");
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

TEST(SpatialGridTest, RemoveManySaysWhichIdsWereHeld) {
  SpatialGrid grid;
  BruteGrid brute(1.0);
  BoxMaker maker(21, 8.0);
  for (std::uint64_t i = 0; i < 400; i += 2) {
    const Box box = maker.Next();
    grid.Insert(EntityId(i), box);
    brute.Insert(EntityId(i), box);
  }
  // Held and never-held ids mixed, one of them listed twice.
  const std::vector<EntityId> ids = {EntityId(10), EntityId(11), EntityId(398), EntityId(10), EntityId(1'000), EntityId(0)};
  const std::vector<std::uint8_t> held = grid.RemoveMany(ids);
  EXPECT_EQ(held, (std::vector<std::uint8_t>{1, 0, 1, 0, 0, 1}));
  for (EntityId id : {EntityId(10), EntityId(398), EntityId(0)}) brute.Remove(id);
  EXPECT_EQ(grid.ItemCount(), brute.size());
  EXPECT_EQ(grid.CellCount(), brute.CellCount());
  for (int q = 0; q < 100; ++q) ExpectSame(grid, brute, maker.NextQuery());
}

TEST(SpatialGridTest, RemovingManyAtOnceKeepsTheListingCountOfOneByOne) {
  // A grid built from enough items to be filled on threads removes a large batch shard by
  // shard; its listings must still count as those of removals one by one and of a fresh build.
  BoxMaker maker(31, 60.0);
  std::vector<SpatialGrid::Item> items;
  for (std::uint64_t i = 0; i < 70'000; ++i) items.push_back({EntityId(i), maker.Next()});
  SpatialGrid batched;
  batched.Build(items);
  SpatialGrid single;
  single.Build(items);
  std::vector<EntityId> removed;
  std::vector<SpatialGrid::Item> kept;
  for (const SpatialGrid::Item& item : items) {
    if (item.id.GetValue() % 7 == 3) {
      removed.push_back(item.id);
    } else {
      kept.push_back(item);
    }
  }
  (void)batched.RemoveMany(removed);
  for (EntityId id : removed) single.Remove(id);
  SpatialGrid fresh;
  fresh.Build(kept);
  ASSERT_GT(fresh.ListingCount(), 0u);
  EXPECT_EQ(batched.ItemCount(), kept.size());
  EXPECT_EQ(batched.ListingCount(), fresh.ListingCount());
  EXPECT_EQ(single.ListingCount(), fresh.ListingCount());
}

// Removed items stay listed under their cells for a while: answers, counts and membership
// must still be those of the live items alone, through removals, items inserted again under
// the same box or another, repeated removals and the final drop.
TEST(SpatialGridTest, RemovingManyOversizedAtOnceLeavesTheRestInTheOrderOfOneByOne) {
  // Long items among short ones, with and without fine levels; the ids removed come in no
  // order, some twice, some not held, some not oversized.
  for (const int levels : {0, 2}) {
    SCOPED_TRACE(testing::Message() << levels << " fine levels");
    std::vector<SpatialGrid::Item> items;
    for (std::uint64_t i = 0; i < 3'000; ++i) {
      const double x = static_cast<double>(i % 97) * 3.0;
      const double length = i % 3 == 0 ? 500.0 + static_cast<double>(i) : 0.5;
      items.push_back({EntityId(i + 1), Box{{x, 0.0, 0.0}, {x + length, 0.25, 0.0}}});
    }
    std::vector<EntityId> leaving;
    for (std::uint64_t i = 0; i < 3'400; i += 2) leaving.push_back(EntityId((i * 7919) % 3'400 + 1));
    leaving.push_back(leaving.front());
    SpatialGrid many;
    SpatialGrid single;
    for (SpatialGrid* grid : {&many, &single}) {
      grid->cell_size = 1.0;
      ASSERT_TRUE(grid->SetFineLevels(levels));
      grid->InsertMany(items);
    }
    ASSERT_GT(many.oversized.size(), 900U);
    const std::vector<std::uint8_t> held = many.RemoveMany(leaving);
    for (std::size_t i = 0; i < leaving.size(); ++i) {
      const bool wasHeld = single.Contains(leaving[i]);
      single.Remove(leaving[i]);
      ASSERT_EQ(held[i] != 0, wasHeld) << i;
    }
    EXPECT_EQ(many.oversized, single.oversized);
    EXPECT_EQ(many.EverywhereCount(), single.EverywhereCount());
    EXPECT_TRUE(many.ListFine() == single.ListFine());
    for (const Box& query : {Box{{10.0, 0.0, 0.0}, {12.0, 1.0, 0.0}}, Box{{-5.0, -1.0, -1.0}, {400.0, 1.0, 1.0}}}) {
      EXPECT_EQ(many.Query(query).candidates, single.Query(query).candidates);
      EXPECT_EQ(many.QueryNear(query).candidates, single.QueryNear(query).candidates);
    }
  }
}

TEST(SpatialGridTest, RemovedItemsLeftInTheirCellsAreInNoAnswerOrCount) {
  constexpr double kExtent = 30.0;
  BoxMaker maker(41, kExtent);
  SpatialGrid grid;
  BruteGrid brute(1.0);
  std::vector<SpatialGrid::Item> items;
  for (std::uint64_t i = 0; i < 1'200; ++i) {
    const Box box = maker.Next();
    items.push_back({EntityId(i), box});
    brute.Insert(EntityId(i), box);
  }
  grid.InsertMany(items);
  // Random queries, and boxes of 1,000, 1,210 and 1,331 cells: once a fifth of the items have
  // left, the second spans more cells than the live items plus 64 (so it is not handled), yet
  // fewer than all the items the table still holds.
  std::vector<Box> queries;
  for (int q = 0; q < 150; ++q) queries.push_back(maker.NextQuery());
  queries.push_back(Box{{0, 0, 0}, {9.5, 9.5, 9.5}});
  queries.push_back(Box{{0, 0, 0}, {10.5, 10.5, 9.5}});
  queries.push_back(Box{{-0.5, -0.5, -0.5}, {10.5, 10.5, 10.5}});
  const auto expectLive = [&](const char* stage) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(grid.ItemCount(), brute.size());
    EXPECT_EQ(grid.CellCount(), brute.CellCount());
    SpatialGrid fresh;
    for (const auto& [id, box] : brute.Boxes()) fresh.Insert(id, box);
    EXPECT_EQ(grid.ListingCount(), fresh.ListingCount());
    for (const SpatialGrid::Item& item : items) EXPECT_EQ(grid.Contains(item.id), brute.Boxes().contains(item.id));
    for (const Box& query : queries) ExpectSame(grid, brute, query);
  };

  // A fifth of the items leave, one id named twice: the cells keep them.
  std::vector<EntityId> removed;
  for (std::uint64_t i = 0; i < items.size(); i += 5) removed.push_back(EntityId(i));
  removed.push_back(EntityId(10));
  const std::vector<std::uint8_t> held = grid.RemoveMany(removed);
  EXPECT_EQ(held.back(), 0);
  for (std::size_t i = 0; i + 1 < removed.size(); ++i) brute.Remove(removed[i]);
  ASSERT_GT(grid.RemovedCount(), 0u);
  expectLive("removed");

  // Some come back under their old boxes, some under new ones; a removed id is removed again.
  std::vector<SpatialGrid::Item> back;
  for (std::uint64_t i = 0; i < items.size(); i += 15) back.push_back(items[i]);
  for (std::uint64_t i = 5; i < items.size(); i += 15) back.push_back({EntityId(i), maker.Next()});
  grid.InsertMany(back);
  for (const SpatialGrid::Item& item : back) brute.Insert(item.id, item.box);
  grid.Remove(EntityId(20));
  grid.Insert(EntityId(25), items[25].box);
  brute.Remove(EntityId(20));
  brute.Insert(EntityId(25), items[25].box);
  ASSERT_GT(grid.RemovedCount(), 0u);
  expectLive("inserted again");

  // Dropped a few at a time, then all.
  grid.DropRemoved(7);
  expectLive("partly dropped");
  grid.DropRemoved(grid.RemovedCount());
  EXPECT_EQ(grid.RemovedCount(), 0u);
  expectLive("dropped");
}

TEST(SpatialGridTest, ACopyAnswersAsTheOriginalAndStandsApart) {
  // Forty ids in one cell outgrow the cell's in-place room, so the copy must copy a block.
  SpatialGrid grid;
  BruteGrid brute(1.0);
  for (std::uint64_t i = 0; i < 40; ++i) {
    const Box box = Box::FromPoint(Point{0.5, 0.5, 0.5});
    grid.Insert(EntityId(i), box);
    brute.Insert(EntityId(i), box);
  }
  SpatialGrid copy = grid;
  grid.Remove(EntityId(3));
  grid.Insert(EntityId(50), Box::FromPoint(Point{0.5, 0.5, 0.5}));
  const Box cell{{0, 0, 0}, {0.9, 0.9, 0.9}};
  ExpectSame(copy, brute, cell);
  brute.Remove(EntityId(3));
  brute.Insert(EntityId(50), Box::FromPoint(Point{0.5, 0.5, 0.5}));
  ExpectSame(grid, brute, cell);
  copy = grid;
  ExpectSame(copy, brute, cell);
}

/// Rings far apart, each some times larger than the one inside it, of short segments along
/// the ring: items of widely spread sizes and places, with wide empty regions between rings.
std::vector<SpatialGrid::Item> SpreadRings(std::uint64_t firstId, int rings, int perRing, double growth) {
  std::vector<SpatialGrid::Item> items;
  double scale = 1.0;
  for (int ring = 0; ring < rings; ++ring, scale *= growth) {
    for (int i = 0; i < perRing; ++i) {
      const double a = 2.0 * 3.141592653589793 * i / perRing;
      const Point p{10.0 * scale * std::cos(a), 10.0 * scale * std::sin(a), 0.0};
      Box box = Box::FromPoint(p);
      box.Extend(Point{p.x - 0.03 * scale * std::sin(a), p.y + 0.03 * scale * std::cos(a), 0.0});
      items.push_back({EntityId(firstId + items.size()), box});
    }
  }
  return items;
}

/// Query boxes over the rings and between them, from a cell's size to many cells.
std::vector<Box> SpreadQueries(const std::vector<SpatialGrid::Item>& items, std::uint64_t seed, int count) {
  std::mt19937_64 random(seed);
  std::vector<Box> queries;
  for (int q = 0; q < count; ++q) {
    const Box& near = items[random() % items.size()].box;
    std::uniform_real_distribution<double> shift(-2.0, 2.0);
    std::uniform_real_distribution<double> size(0.0, 0.2);
    const double span = near.max.x - near.min.x + near.max.y - near.min.y + 0.01;
    // Some over an item, some shifted off it into the empty space beside the ring.
    const double off = q % 3 == 0 ? 0.0 : shift(random) * span * 4.0;
    const Point low{near.min.x + off, near.min.y - off, -0.005};
    queries.push_back(Box{low, Point{low.x + size(random) * span * 8.0, low.y + size(random) * span * 8.0, 0.005}});
  }
  return queries;
}

TEST(SpatialGridTest, EmptyCellsAreSkippedOnlyWhenTheyHoldNothing) {
  // Sizes from a hundredth of a cell to past the oversized limit, in rings far apart.
  constexpr double kCell = 0.01;
  const std::vector<SpatialGrid::Item> rings = SpreadRings(0, 12, 6'000, 1.5);
  ASSERT_GE(rings.size(), kParallelMinItems);
  const std::vector<Box> queries = SpreadQueries(rings, 3, 150);
  BruteGrid brute(kCell);
  for (const SpatialGrid::Item& item : rings) brute.Insert(item.id, item.box);

  // Built at once (on threads), and grown one item at a time past many layouts of the bits.
  SpatialGrid built;
  built.cell_size = kCell;
  built.Build(rings);
  SpatialGrid grown;
  grown.cell_size = kCell;
  for (const SpatialGrid::Item& item : rings) grown.Insert(item.id, item.box);
  std::size_t probed = 0;
  for (const Box& query : queries) {
    const auto [x, y, z] = SpatialGrid::CellCounts(SpatialGrid::RangeOf(query, kCell));
    probed += x * y * z * 8.0 <= static_cast<double>(built.CellCount());
    ExpectSame(built, brute, query);
    ExpectSame(grown, brute, query);
    if (::testing::Test::HasFailure()) return;
  }
  // Most queries visit their cells one by one rather than passing over the table.
  EXPECT_GT(probed, queries.size() / 2);
  // Items are found over their own boxes, by both grids alike.
  for (std::size_t i = 0; i < rings.size(); i += 50) {
    const SpatialGrid::Item& item = rings[i];
    const SpatialGrid::QueryResult fromBuilt = built.Query(item.box);
    ASSERT_TRUE(std::binary_search(fromBuilt.candidates.begin(), fromBuilt.candidates.end(), item.id))
        << item.id.GetValue();
    ASSERT_EQ(fromBuilt.candidates, grown.Query(item.box).candidates) << item.id.GetValue();
  }

  // Removed and moved items leave their cells empty; new items fill cells that were empty.
  std::mt19937_64 random(9);
  const std::vector<SpatialGrid::Item> more = SpreadRings(rings.size(), 6, 3'000, 1.7);
  for (SpatialGrid* grid : {&built, &grown}) {
    for (std::size_t i = 0; i < rings.size(); i += 3) grid->Remove(rings[i].id);
    grid->InsertMany(more);
    for (std::size_t i = 1; i < rings.size(); i += 7) grid->Insert(rings[i].id, more[i % more.size()].box);
  }
  for (std::size_t i = 0; i < rings.size(); i += 3) brute.Remove(rings[i].id);
  for (const SpatialGrid::Item& item : more) brute.Insert(item.id, item.box);
  for (std::size_t i = 1; i < rings.size(); i += 7) brute.Insert(rings[i].id, more[i % more.size()].box);
  EXPECT_EQ(built.CellCount(), brute.CellCount());
  std::vector<SpatialGrid::Item> now;
  for (const auto& [id, box] : brute.Boxes()) now.push_back({id, box});
  for (const Box& query : SpreadQueries(now, 4, 150)) {
    ExpectSame(built, brute, query);
    ExpectSame(grown, brute, query);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(SpatialGridTest, CellsOfAPlaneAreNoMoreOftenTakenForHeldThanCellsSpreadThroughSpace) {
  // Items drawn in one plane fill one layer of each block of cells. The cells of a plane,
  // along each axis, are to be mistaken for held about as often as cells spread at random
  // through space, the same number of cells set in bits laid out alike.
  constexpr std::size_t kHeld = 20'000;
  constexpr std::size_t kAsked = 20'000;
  constexpr std::int64_t kSpan = 1'000'000;
  const auto mistaken = [&](int flatAxis, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::int64_t> coordinate(-kSpan, kSpan);
    const auto next = [&] {
      std::array<std::int64_t, 3> c{coordinate(random), coordinate(random), coordinate(random)};
      if (flatAxis >= 0) c[static_cast<std::size_t>(flatAxis)] = 7;
      return CellKey{c[0], c[1], c[2]};
    };
    std::set<std::array<std::int64_t, 3>> held;
    grid_detail::CellBits bits;
    bits.Layout(kHeld);
    while (held.size() < kHeld) {
      const CellKey cell = next();
      if (held.insert({cell.x, cell.y, cell.z}).second) bits.Set(cell);
    }
    std::size_t count = 0;
    std::size_t asked = 0;
    while (asked < kAsked) {
      const CellKey cell = next();
      if (held.contains({cell.x, cell.y, cell.z})) continue;
      ++asked;
      count += bits.MayHold(cell);
    }
    // Every held cell is still reported held.
    for (const auto& [x, y, z] : held) EXPECT_TRUE(bits.MayHold({x, y, z}));
    return count;
  };
  const std::size_t spread = mistaken(-1, 1);
  // Some cells are mistaken (the bits are shared), so the comparison means something.
  ASSERT_GT(spread, kAsked / 400);
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    EXPECT_LT(mistaken(axis, 2 + static_cast<std::uint64_t>(axis)), 2 * spread);
  }
}

/// Items of each length in the table along several directions, at the origin and far out
/// on either side, each repeated at shifts of a fraction of a cell so that their ends fall
/// at many places within their cells.
std::vector<SpatialGrid::Item> SizedItems(double cell, int shifts) {
  const double lengths[] = {0.0, 0.4, 1.5, 2.5, 3.0, 7.0, 15.0, 33.0, 63.0, 65.0, 200.0, 1e6};  // in cells
  const double places[] = {0.0, -1.3, 4e11, -4e11, 1e14, -7.5e15};                            // in cells
  const Point directions[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6, 0.8, 0}, {-0.6, 0.48, 0.64}, {0.577, -0.577, 0.577}};
  std::vector<SpatialGrid::Item> items;
  for (int shift = 0; shift < shifts; ++shift) {
    for (const double place : places) {
      for (const double length : lengths) {
        for (const Point& d : directions) {
          const double at = (place + 0.37 * shift) * cell;
          const Point a{at, at * 0.5 - 0.11 * shift * cell, -at * 0.25};
          Box box = Box::FromPoint(a);
          box.Extend(Point{a.x + d.x * length * cell, a.y + d.y * length * cell, a.z + d.z * length * cell});
          items.push_back({EntityId(items.size() * 2 + 1), box});
        }
      }
    }
  }
  items.push_back({EntityId(items.size() * 2 + 1), Box{}});
  items.push_back({EntityId(items.size() * 2 + 1), Box{{1e300, 0, 0}, {1e300, 0, 0}}});
  items.push_back({EntityId(items.size() * 2 + 1), Box{{-1e300, -1, -1}, {1e300, 1, 1}}});
  return items;
}

TEST(SpatialGridTest, ItemsOfEverySizeAreFoundAsUnderTheirOwnCells) {
  // Long items are listed under coarser cells than short ones; every query must still find
  // the candidates of a grid listing each item under the cells its box covers, near the
  // origin and some 4e9 m from it.
  constexpr double kCell = 0.01;
  constexpr int kShifts = 24;
  const std::vector<SpatialGrid::Item> items = SizedItems(kCell, kShifts);
  BruteGrid brute(kCell);
  for (const SpatialGrid::Item& item : items) brute.Insert(item.id, item.box);
  SpatialGrid built;
  built.cell_size = kCell;
  built.InsertMany(items);
  SpatialGrid grown;
  grown.cell_size = kCell;
  for (std::size_t i = 0; i < items.size(); i += 2) grown.Insert(items[i].id, items[i].box);
  for (std::size_t i = 1; i < items.size(); i += 2) grown.Insert(items[i].id, items[i].box);

  // Queries from a point to a few hundred cells across, over the items and beside them.
  const double sizes[] = {0.0, 0.3, 1.0, 2.5, 6.0, 40.0, 300.0};  // in cells
  std::vector<Box> queries;
  // Every length, place and direction once, then a spread of them under queries of each size.
  for (std::size_t i = 0; i < items.size() / kShifts; ++i) queries.push_back(items[i].box);
  for (std::size_t i = 0; i < items.size() && !items[i].box.IsEmpty(); i += 211) {
    const Box& near = items[i].box;
    for (const double size : sizes) {
      const double off = (static_cast<double>(i % 7) - 3.0) * kCell;
      const Point low{near.min.x + off, near.min.y - off * 0.5, near.min.z};
      queries.push_back(Box{low, Point{low.x + size * kCell, low.y + size * kCell * 0.7, low.z + size * kCell * 0.3}});
    }
  }
  const auto expectAll = [&](const char* stage) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(built.CellCount(), brute.CellCount());
    EXPECT_EQ(grown.CellCount(), brute.CellCount());
    for (const Box& query : queries) {
      const SpatialGrid::QueryResult want = brute.Query(query);
      for (const SpatialGrid* grid : {&built, &grown}) {
        const SpatialGrid::QueryResult got = grid->Query(query);
        ASSERT_EQ(got.handled, want.handled);
        ASSERT_EQ(got.candidates, want.candidates);
      }
    }
  };
  expectAll("placed");
  // Some items leave, some move from short to long and from long to short.
  for (SpatialGrid* grid : {&built, &grown}) {
    for (std::size_t i = 0; i < items.size(); i += 3) grid->Remove(items[i].id);
    for (std::size_t i = 1; i < items.size(); i += 5) grid->Insert(items[i].id, items[(i * 7) % items.size()].box);
  }
  for (std::size_t i = 0; i < items.size(); i += 3) brute.Remove(items[i].id);
  for (std::size_t i = 1; i < items.size(); i += 5) brute.Insert(items[i].id, items[(i * 7) % items.size()].box);
  expectAll("edited");
}

/// Copies of a small ring of segments and points, copy k scaled by factor^k about the origin:
/// their sizes spread over factor^(copies - 1), and from a factor of 1.02 on each copy lies
/// apart from the others.
std::vector<SpatialGrid::Item> ScaledCopies(double factor, int copies) {
  constexpr int kSides = 40;
  std::vector<SpatialGrid::Item> items;
  double scale = 1.0;
  for (int copy = 0; copy < copies; ++copy, scale *= factor) {
    const auto at = [&](int side) {
      const double angle = 2.0 * 3.14159265358979 * side / kSides;
      return Point{scale * (3.0 + 0.01 * std::cos(angle)), scale * (0.5 + 0.01 * std::sin(angle)),
                   scale * 0.0025 * (side % 3)};
    };
    for (int side = 0; side < kSides; ++side) {
      Box segment = Box::FromPoint(at(side));
      segment.Extend(at(side + 1));
      items.push_back({EntityId(items.size() + 1), segment});
      items.push_back({EntityId(items.size() + 1), Box::FromPoint(at(side))});
    }
  }
  return items;
}

double MeanExtent(std::span<const SpatialGrid::Item> items) {
  double sum = 0.0;
  std::size_t count = 0;
  for (const SpatialGrid::Item& item : items) {
    const double extent = cgmath::Distance(item.box.min, item.box.max);
    if (extent > 0.0) sum += extent, ++count;
  }
  return sum / static_cast<double>(count);
}

TEST(SpatialGridTest, NearQueriesKeepEveryMeetingItemAndStayCheapWhenSizesSpread) {
  // Sized by the mean extent, which the largest copies dominate, the smaller copies crowd a
  // few cells; a near query must still find every item whose box meets its own, among
  // Query's candidates, and gather only the items about it.
  struct Spread {
    double factor;
    int copies;
    double cell;  // in mean extents: below 1/64 of them the largest copies are oversized
    bool fine;    // whether the sizes spread far enough for fine levels
  };
  const Spread spreads[] = {
      {1.0, 200, 1.0, false}, {1.0005, 300, 1.0, false}, {1.02, 600, 1.0, true}, {1.05, 400, 1.0, true},
      {1.05, 400, 0.002, true}};
  for (const Spread& spread : spreads) {
    SCOPED_TRACE(testing::Message() << spread.factor << " x" << spread.copies << " cell " << spread.cell);
    std::vector<SpatialGrid::Item> items = ScaledCopies(spread.factor, spread.copies);
    const double cell = MeanExtent(items) * spread.cell;
    // One item too long for any level, and one with no box.
    items.push_back({EntityId(items.size() + 1), Box{{-1e300, 0.0, 0.0}, {1e300, 1.0, 0.0}}});
    items.push_back({EntityId(items.size() + 1), Box{}});
    const int levels = SpatialGrid::FineLevelsFor(items, cell);
    EXPECT_EQ(levels > 0, spread.fine) << levels;
    SpatialGrid built;
    built.cell_size = cell;
    ASSERT_TRUE(built.SetFineLevels(levels));
    built.Build(items);
    SpatialGrid grown;
    grown.cell_size = cell;
    ASSERT_TRUE(grown.SetFineLevels(levels));
    for (std::size_t i = items.size(); i-- > 0;) grown.Insert(items[i].id, items[i].box);
    std::map<EntityId, Box> live;
    for (const SpatialGrid::Item& item : items) live[item.id] = item.box;

    std::vector<Box> queries;
    for (std::size_t i = 0; i < items.size(); i += 23) queries.push_back(items[i].box.Widened(1e-9 * (1 + i % 3)));
    // The cost is judged on the queries of an item's own box.
    const std::size_t ownQueries = queries.size();
    for (std::size_t i = 0; i < items.size(); i += 331) {
      // Wider than the item, up to many cells.
      for (const double across : {0.5, 3.0, 40.0}) {
        Box wide = items[i].box;
        wide.Extend(wide.min + cgmath::Vector3<double>{across * cell, across * cell * 0.5, 0.0});
        queries.push_back(wide);
      }
    }
    const auto expectAll = [&](const char* stage) {
      SCOPED_TRACE(stage);
      std::size_t nearGathered = 0;
      std::size_t plainGathered = 0;
      for (std::size_t q = 0; q < queries.size(); ++q) {
        const Box& query = queries[q];
        std::vector<EntityId> meeting;
        for (const auto& [id, box] : live) {
          if (query.Overlaps(box)) meeting.push_back(id);
        }
        for (const SpatialGrid* grid : {&built, &grown}) {
          const SpatialGrid::QueryResult plain = grid->Query(query);
          const SpatialGrid::QueryResult near = grid->QueryNear(query);
          ASSERT_EQ(near.handled, plain.handled);
          if (!near.handled) continue;
          ASSERT_TRUE(std::adjacent_find(near.candidates.begin(), near.candidates.end(),
                                         [](EntityId a, EntityId b) { return !(a < b); }) == near.candidates.end());
          ASSERT_TRUE(std::includes(plain.candidates.begin(), plain.candidates.end(), near.candidates.begin(),
                                    near.candidates.end()));
          ASSERT_TRUE(std::includes(near.candidates.begin(), near.candidates.end(), meeting.begin(), meeting.end()))
              << "a meeting item is missing: " << near.candidates.size() << " of " << meeting.size();
          if (!spread.fine) ASSERT_EQ(near.candidates, plain.candidates);
          if (q >= ownQueries) continue;
          nearGathered += near.gathered;
          plainGathered += plain.gathered;
        }
      }
      if (!spread.fine) return;
      // The crowd is there without fine levels, and a near query gathers about its own copy
      // and its neighbours alone: a few hundred items of tens of thousands.
      const double perQuery = static_cast<double>(nearGathered) / static_cast<double>(2 * ownQueries);
      EXPECT_GT(static_cast<double>(plainGathered), 20.0 * static_cast<double>(nearGathered));
      EXPECT_LT(perQuery, static_cast<double>(items.size()) / 100.0);
    };
    expectAll("placed");
    // Some items leave, some come back elsewhere: small ones large and large ones small.
    for (SpatialGrid* grid : {&built, &grown}) {
      for (std::size_t i = 0; i < items.size(); i += 5) grid->Remove(items[i].id);
      for (std::size_t i = 0; i < items.size(); i += 15) grid->Insert(items[i].id, items[items.size() - 1 - i].box);
      for (std::size_t i = 1; i < items.size(); i += 11) grid->Insert(items[i].id, items[(i * 13) % items.size()].box);
    }
    for (std::size_t i = 0; i < items.size(); i += 5) live.erase(items[i].id);
    for (std::size_t i = 0; i < items.size(); i += 15) live[items[i].id] = items[items.size() - 1 - i].box;
    for (std::size_t i = 1; i < items.size(); i += 11) live[items[i].id] = items[(i * 13) % items.size()].box;
    expectAll("edited");
    built.DropRemoved(built.RemovedCount());
    expectAll("dropped");
  }
}

TEST(SpatialGridTest, AFineIndexBuiltOnThreadsListsAsOneBuiltItemByItem) {
  // Build fills the fine index on threads once it has many items, each table's cells on
  // threads once they list many; listing the items one by one in order must give the same
  // cells with their ids in the same order, before and after the same edits.
  struct Size {
    double factor;
    int copies;
    double cell;  // in mean extents
  };
  const Size sizes[] = {
      {1.02, 700, 1.0},     // fewer items than Build takes on threads
      {1.02, 850, 1.0},     // on threads; the finest levels list too few cells to take threads
      {1.02, 1'700, 1.0},   // most tables on threads
      {1.05, 900, 0.002},   // the largest copies oversized, under the coarse levels
  };
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.factor << " x" << size.copies << " cell " << size.cell);
    std::vector<SpatialGrid::Item> items = ScaledCopies(size.factor, size.copies);
    const double cell = MeanExtent(items) * size.cell;
    items.push_back({EntityId(items.size() + 1), Box{{-1e300, 0.0, 0.0}, {1e300, 1.0, 0.0}}});
    items.push_back({EntityId(items.size() + 1), Box{}});
    const int levels = SpatialGrid::FineLevelsFor(items, cell);
    ASSERT_GT(levels, 0);
    SpatialGrid built;
    SpatialGrid listed;
    built.cell_size = listed.cell_size = cell;
    ASSERT_TRUE(built.SetFineLevels(levels));
    ASSERT_TRUE(listed.SetFineLevels(levels));
    built.Build(items);
    listed.InsertMany(items);
    const SpatialGrid::FineListing want = listed.ListFine();
    ASSERT_FALSE(want.cells.empty());
    ASSERT_EQ(want.everywhere, std::vector<EntityId>{EntityId(items.size() - 1)});
    const SpatialGrid::FineListing got = built.ListFine();
    ASSERT_EQ(got.items, want.items);
    ASSERT_EQ(got.everywhere, want.everywhere);
    ASSERT_EQ(got.cells.size(), want.cells.size());
    for (std::size_t c = 0; c < want.cells.size(); ++c) ASSERT_EQ(got.cells[c], want.cells[c]) << "cell " << c;
    for (SpatialGrid* grid : {&built, &listed}) {
      for (std::size_t i = 0; i < items.size(); i += 7) grid->Remove(items[i].id);
      for (std::size_t i = 3; i < items.size(); i += 13) grid->Insert(items[i].id, items[items.size() - 1 - i].box);
    }
    EXPECT_TRUE(built.ListFine() == listed.ListFine());
  }
}

TEST(SpatialGridTest, FineLevelsAreTakenOnlyByAnEmptyGrid) {
  SpatialGrid grid;
  grid.cell_size = 1.0;
  ASSERT_TRUE(grid.SetFineLevels(3));
  grid.Insert(EntityId(1), Box::FromPoint({0.001, 0.002, 0.0}));
  EXPECT_FALSE(grid.SetFineLevels(5));
  EXPECT_EQ(grid.FineLevels(), 3);
  // The point is still found at every fine level a query about it fits.
  for (const double across : {1e-6, 1e-3, 0.05, 2.0}) {
    const SpatialGrid::QueryResult near =
        grid.QueryNear(Box{{0.001 - across, 0.002 - across, 0.0}, {0.001 + across, 0.002 + across, 0.0}});
    EXPECT_EQ(near.candidates, std::vector<EntityId>{EntityId(1)}) << across;
  }
}

}  // namespace
}  // namespace model::detail
