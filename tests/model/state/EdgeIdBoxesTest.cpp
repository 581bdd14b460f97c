// The boxes of edges by id block against a walk over the whole list: ids spread over every
// level of blocks, positions that move, and tests that rule out most boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "model/src/state/EdgeIdBoxes.h"

namespace model::detail {
namespace {

using Box = cgmath::BBox3<double>;
using Point = cgmath::Point3<double>;

TEST(EdgeIdBoxes, FindTheFirstAcceptedIdAsAWalkDoesOverEveryLevelOfBlocks) {
  std::mt19937 random(7);
  // Ids in runs far apart, so that blocks of every level hold several below them.
  std::vector<EntityId> ids;
  for (std::uint64_t base : {0ULL, 3'000ULL, 270'000ULL, 17'000'000ULL, 300'000'000ULL}) {
    for (std::uint64_t i = 0; i < 400; i += 1 + random() % 3) ids.push_back(EntityId(base + i));
  }
  std::uniform_int_distribution<int> cell(0, 9);
  const auto somewhere = [&] { return Point{double(cell(random)), double(cell(random)), double(cell(random))}; };
  std::map<EntityId, std::pair<Point, Point>> ends;
  EdgeIdBoxes boxes;
  const auto place = [&](EntityId id) {
    ends[id] = {somewhere(), somewhere()};
    boxes.Extend(id, ends[id].first, ends[id].second);
  };
  for (EntityId id : ids) place(id);
  const IdList list(ids);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Edges with both ends in a slab of one axis; the boxes of blocks missing it are passed by.
    const int axis = round % 3;
    const double at = cell(random);
    const auto inSlab = [&](const Point& p) { return p[axis] == at; };
    std::size_t asked = 0;
    const std::optional<EntityId> found = boxes.First(
        list, [&](const Box& box) { return box.min[axis] <= at && at <= box.max[axis]; },
        [&](EntityId id) {
          ++asked;
          return inSlab(ends.at(id).first) && inSlab(ends.at(id).second);
        });
    std::optional<EntityId> walked;
    for (EntityId id : ids) {
      if (inSlab(ends.at(id).first) && inSlab(ends.at(id).second)) {
        walked = id;
        break;
      }
    }
    EXPECT_EQ(found, walked);
    // Moved ends grow their boxes; a box that missed the slab may hold it now.
    for (int i = 0; i < 20; ++i) place(ids[random() % ids.size()]);
  }
  ASSERT_EQ(boxes.Level(EdgeIdBoxes::kLevels - 1).size(), 3u);
}

TEST(EdgeIdBoxes, AskNothingOfBlocksTheTestRulesOut) {
  EdgeIdBoxes boxes;
  std::vector<EntityId> ids;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    ids.push_back(EntityId(i));
    const Point p{double(i), 0.0, 0.0};
    boxes.Extend(EntityId(i), p, p);
  }
  const IdList list(ids);
  std::vector<EntityId> asked;
  const std::optional<EntityId> found = boxes.First(
      list, [](const Box& box) { return box.min.x <= 700.0 && 700.0 <= box.max.x; },
      [&](EntityId id) {
        asked.push_back(id);
        return id == EntityId(700);
      });
  EXPECT_EQ(found, EntityId(700));
  // Only the block of 8 ids holding 700 was read, up to 700.
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), EntityId(696));
  EXPECT_EQ(asked.back(), EntityId(700));
  EXPECT_EQ(asked.size(), 5u);
  boxes.Clear();
  EXPECT_EQ(boxes.First(
                list, [](const Box&) { return true; }, [](EntityId) { return true; }),
            std::nullopt);
}

TEST(EdgeIdBoxes, ReadFewEdgesWhereTheTestMeetsEveryLongRunOfIds) {
  // Rows of 64 ids, each row running along x: every run of 64 ids spans the whole row, so a
  // test at one x meets the box of each such run, but only one small block of it.
  EdgeIdBoxes boxes;
  std::vector<EntityId> ids;
  for (std::uint64_t i = 0; i < 64 * 64; ++i) {
    ids.push_back(EntityId(i));
    const Point p{double(i % 64), double(i / 64), 0.0};
    boxes.Extend(EntityId(i), p, p);
  }
  const IdList list(ids);
  std::size_t asked = 0;
  const std::optional<EntityId> found = boxes.First(
      list, [](const Box& box) { return box.min.x <= 5.0 && 5.0 <= box.max.x; },
      [&](EntityId id) {
        ++asked;
        return id.GetValue() % 64 == 5 && id.GetValue() / 64 == 40;
      });
  EXPECT_EQ(found, EntityId(40 * 64 + 5));
  // The block of 8 ids at x = 0..7 in each of the rows up to the found one.
  EXPECT_EQ(asked, 40u * 8u + 6u);
}

TEST(EdgeIdBoxes, HandEveryAskedIdToFetchFirstAndNoIdTheListLost) {
  // Ids 0..999 along x; a test meeting x in [300, 700] meets about 50 blocks of 8 ids, taken 8
  // blocks at a time. Every 10th id is erased from the list (fewer than a quarter of them, so
  // the list keeps their slots).
  EdgeIdBoxes boxes;
  std::vector<EntityId> ids;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    ids.push_back(EntityId(i));
    const Point p{double(i), 0.0, 0.0};
    boxes.Extend(EntityId(i), p, p);
  }
  IdList list(ids);
  for (std::uint64_t i = 0; i < 1000; i += 10) ASSERT_TRUE(list.Erase(EntityId(i)));
  ASSERT_EQ(list.Slots().size(), 1000u);
  const auto meets = [](const Box& box) { return box.max.x >= 300.0 && box.min.x <= 700.0; };
  std::vector<EntityId> fetched;
  std::vector<std::size_t> batches;
  std::vector<EntityId> asked;
  const std::optional<EntityId> found = boxes.First(
      list, meets,
      [&](EntityId id) {
        // Asked only of an id handed over already.
        EXPECT_NE(std::find(fetched.begin(), fetched.end(), id), fetched.end()) << id.GetValue();
        asked.push_back(id);
        return id == EntityId(651);
      },
      [&](std::span<const EntityId> batch) {
        batches.push_back(batch.size());
        fetched.insert(fetched.end(), batch.begin(), batch.end());
      });
  EXPECT_EQ(found, EntityId(651));
  // The live ids of the met blocks, from 296 on, in order; the batch holding 651 whole.
  std::vector<EntityId> live;
  for (std::uint64_t i = 296; i < 704; ++i) {
    if (i % 10 != 0) live.push_back(EntityId(i));
  }
  ASSERT_FALSE(fetched.empty());
  EXPECT_EQ(fetched.front(), EntityId(296));
  EXPECT_TRUE(std::is_sorted(fetched.begin(), fetched.end()));
  EXPECT_TRUE(std::includes(live.begin(), live.end(), fetched.begin(), fetched.end()));
  EXPECT_NE(std::find(fetched.begin(), fetched.end(), EntityId(655)), fetched.end());
  for (std::size_t size : batches) EXPECT_LE(size, 64u);
  const std::vector<EntityId> upTo651(live.begin(), std::find(live.begin(), live.end(), EntityId(651)) + 1);
  EXPECT_EQ(asked, upTo651);
}

}  // namespace
}  // namespace model::detail
