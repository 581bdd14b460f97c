// The id lists of loop and face records: every write gives what a vector gives, across the
// step from ids held in the record to ids on the heap, for lists of full ids and of compact
// ones; short lists keep no heap block; and edits, undo, redo and copies of faces whose lists
// cross that step keep every id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/CompactIds.h"
#include "model/src/state/EntityRecordIds.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/History.h"
#include "model/support/EditSupport.h"

namespace model {
namespace {

using detail::CompactEntityId;
using detail::CompactIds;
using detail::InlineIds;

template <typename Ids>
std::vector<EntityId> Contents(const Ids& ids) {
  return std::vector<EntityId>(ids.begin(), ids.end());
}

// One write, made alike on the list and on a vector.
enum class Write { PushBack, PopBack, InsertFront, InsertMiddle, InsertRange, EraseOne, EraseRange, Resize,
                   Assign, Clear, Reserve, ShrinkToFit, CopyIn, MoveIn, EraseValue };

// How many ids a list type holds in place.
template <typename Ids>
constexpr std::size_t kInlineOf = 0;
template <std::size_t n>
constexpr std::size_t kInlineOf<InlineIds<n>> = n;
template <std::size_t n>
constexpr std::size_t kInlineOf<CompactIds<n>> = n;

// Ids near the top of what a list of `Ids` holds: for full ids, the invalid id or one of the
// three values below it, which a list holding its ids in place uses as marks of its own, or
// an id whose top two bits are those a one-slot list tags its heap block with; for compact
// ids, the invalid id or one of the two largest a compact id holds.
template <typename Ids>
EntityId NearTopId(std::mt19937& random) {
  if constexpr (std::is_same_v<typename Ids::value_type, CompactEntityId>) {
    if (random() % 3 == 0) return EntityId();
    return EntityId(CompactEntityId::kLimit - 1 - random() % 2);
  } else {
    if (random() % 2 == 0) return EntityId(InlineIds<1>::kHeapTag + random() % 4);
    return EntityId(EntityId::kInvalidValue - random() % 4);
  }
}

// With `nearTop`, one new id in four is one of NearTopId's.
template <typename Ids>
void RunWrites(std::uint32_t seed, bool nearTop = false) {
  constexpr std::size_t kInline = kInlineOf<Ids>;
  std::mt19937 random(seed);
  Ids ids;
  std::vector<EntityId> expected;
  std::uint64_t next = 0;
  const auto pick = [&](std::size_t bound) { return bound == 0 ? 0 : std::size_t(random() % bound); };
  const auto take = [&] {
    const std::uint64_t value = next++;
    if (!nearTop || random() % 4 != 0) return EntityId(value);
    return NearTopId<Ids>(random);
  };
  for (int step = 0; step < 2000; ++step) {
    const auto write = static_cast<Write>(random() % 15);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step << " write " << int(write));
    switch (write) {
      case Write::PushBack: {
        const EntityId id = take();
        ids.push_back(id);
        expected.push_back(id);
        break;
      }
      case Write::PopBack:
        if (!expected.empty()) {
          ids.pop_back();
          expected.pop_back();
        }
        break;
      case Write::InsertFront: {
        const EntityId id = take();
        ids.insert(ids.begin(), id);
        expected.insert(expected.begin(), id);
        break;
      }
      case Write::InsertMiddle: {
        const std::size_t at = pick(expected.size() + 1);
        const std::size_t count = pick(4);
        const EntityId id = take();
        ids.insert(ids.begin() + at, count, id);
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), count, id);
        break;
      }
      case Write::InsertRange: {
        // From the list itself: the source moves while the gap opens.
        const std::size_t at = pick(expected.size() + 1);
        const std::vector<EntityId> source = expected;
        ids.insert(ids.begin() + at, ids.begin(), ids.end());
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), source.begin(), source.end());
        break;
      }
      case Write::EraseOne:
        if (!expected.empty()) {
          const std::size_t at = pick(expected.size());
          const auto after = ids.erase(ids.begin() + at);
          expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
          EXPECT_EQ(static_cast<std::size_t>(after - ids.begin()), at);
        }
        break;
      case Write::EraseRange: {
        const std::size_t from = pick(expected.size() + 1);
        const std::size_t to = from + pick(expected.size() - from + 1);
        ids.erase(ids.begin() + from, ids.begin() + to);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(from),
                       expected.begin() + static_cast<std::ptrdiff_t>(to));
        break;
      }
      case Write::Resize: {
        const std::size_t count = pick(12);
        const EntityId id = take();
        ids.resize(count, id);
        expected.resize(count, id);
        break;
      }
      case Write::Assign: {
        std::vector<EntityId> fresh(pick(9));
        for (EntityId& id : fresh) id = take();
        ids = fresh;
        expected = fresh;
        break;
      }
      case Write::Clear:
        if (pick(4) == 0) {
          ids.clear();
          expected.clear();
        }
        break;
      case Write::Reserve: ids.reserve(pick(16)); break;
      case Write::ShrinkToFit: ids.shrink_to_fit(); break;
      case Write::CopyIn: {
        const Ids copy = ids;
        EXPECT_EQ(Contents(copy), expected);
        ids = copy;
        break;
      }
      case Write::MoveIn: {
        Ids moved = std::move(ids);
        EXPECT_TRUE(ids.empty());  // NOLINT: a moved-from list is empty
        EXPECT_EQ(Contents(moved), expected);
        Ids other{take()};
        other = std::move(moved);
        EXPECT_EQ(Contents(other), expected);
        ids = std::move(other);
        break;
      }
      case Write::EraseValue:
        if (!expected.empty()) {
          const EntityId value = expected[pick(expected.size())];
          EXPECT_EQ(erase(ids, value), std::erase(expected, value));
        }
        break;
    }
    ASSERT_EQ(Contents(ids), expected);
    ASSERT_EQ(ids.size(), expected.size());
    ASSERT_GE(ids.capacity(), ids.size());
    EXPECT_EQ(ids == expected, true);
    EXPECT_EQ(ids.HeapBytes() == 0, ids.capacity() == kInline);
    // Long runs of inserts are cut back so that the walk crosses the step often.
    if (expected.size() > 64) {
      ids.resize(pick(kInline + 2));
      expected.resize(ids.size());
    }
  }
}

TEST(InlineIds, EveryWriteGivesWhatAVectorGives) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    RunWrites<InlineIds<1>>(seed);
    RunWrites<InlineIds<3>>(seed);
    RunWrites<InlineIds<4>>(seed);
    RunWrites<CompactIds<3>>(seed);
    RunWrites<CompactIds<4>>(seed);
  }
}

// Lists that keep their marks in their slots take ids equal to those marks on the heap, and
// still read them back as given.
TEST(InlineIds, IdsEqualToTheSlotMarksReadBackAsGiven) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    RunWrites<InlineIds<1>>(seed, true);
    RunWrites<InlineIds<3>>(seed, true);
    RunWrites<InlineIds<4>>(seed, true);
    RunWrites<CompactIds<4>>(seed, true);
  }
  using Ids = InlineIds<4>;
  for (const std::uint64_t mark : {Ids::kUnusedSlot, Ids::kHeapMark}) {
    SCOPED_TRACE(mark);
    Ids ids{EntityId(1), EntityId(mark)};
    EXPECT_EQ(Contents(ids), (std::vector<EntityId>{EntityId(1), EntityId(mark)}));
    EXPECT_GT(ids.HeapBytes(), 0u);
    ids.shrink_to_fit();
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids.back(), EntityId(mark));
    ids.pop_back();
    ids.shrink_to_fit();
    EXPECT_EQ(ids.HeapBytes(), 0u);
    EXPECT_EQ(Contents(ids), (std::vector<EntityId>{EntityId(1)}));
  }
  // The invalid id is no mark: a loop may hold it in place for the validator to refuse.
  Ids invalid(3, EntityId());
  EXPECT_EQ(invalid.size(), 3u);
  EXPECT_EQ(invalid.HeapBytes(), 0u);
}

// A one-slot list holds its id in its slot unless the id reads as the slot's empty mark or
// as a tagged heap block; those go to the heap and read back as given.
TEST(InlineIds, OneSlotListsKeepInPlaceEveryIdThatCannotReadAsAMark) {
  using One = InlineIds<1>;
  struct Case {
    std::uint64_t value;
    bool inPlace;
  };
  const std::vector<Case> cases = {
      {0, true},
      {41, true},
      {One::kHeapTag - 1, true},
      {One::kHeapTag, false},
      {One::kHeapTag + 8, false},
      {(std::uint64_t{1} << 63) - 1, false},
      {std::uint64_t{1} << 63, true},
      {One::kHeapMark, true},
      {One::kUnusedSlot, false},
      {EntityId::kInvalidValue, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    One ids{EntityId(c.value)};
    EXPECT_EQ(Contents(ids), std::vector<EntityId>{EntityId(c.value)});
    EXPECT_EQ(ids.HeapBytes() == 0, c.inPlace);
    ids.shrink_to_fit();
    EXPECT_EQ(ids.HeapBytes() == 0, c.inPlace);
    EXPECT_EQ(ids.front(), EntityId(c.value));
    // A second id takes the list to the heap; dropping it brings an id that may sit in place
    // back into the slot.
    ids.push_back(EntityId(5));
    EXPECT_GT(ids.HeapBytes(), 0u);
    EXPECT_EQ(Contents(ids), (std::vector<EntityId>{EntityId(c.value), EntityId(5)}));
    ids.pop_back();
    ids.shrink_to_fit();
    EXPECT_EQ(ids.HeapBytes() == 0, c.inPlace);
    EXPECT_EQ(Contents(One(ids)), std::vector<EntityId>{EntityId(c.value)});
    ids.pop_back();
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(ids.size(), 0u);
  }
}

template <typename Ids>
void CheckListsUpToFourKeepNoHeapBlock() {
  using Element = typename Ids::value_type;
  Ids ids;
  for (std::uint64_t i = 0; i < 4; ++i) {
    ids.push_back(EntityId(i));
    EXPECT_EQ(ids.HeapBytes(), 0u) << i;
  }
  ids.push_back(EntityId(4));
  EXPECT_GE(ids.HeapBytes(), 5 * sizeof(Element));
  // A copy of a long list is as long; a copy of a short one keeps its ids in place.
  EXPECT_GE(Ids(ids).HeapBytes(), 5 * sizeof(Element));
  ids.pop_back();
  EXPECT_EQ(Ids(ids).HeapBytes(), 0u);
  ids.shrink_to_fit();
  EXPECT_EQ(ids.HeapBytes(), 0u);
  EXPECT_EQ(Contents(ids), (std::vector<EntityId>{EntityId(0), EntityId(1), EntityId(2), EntityId(3)}));
  const std::span<const Element> read = ids;
  EXPECT_EQ(read.data(), ids.data());
  EXPECT_EQ(read.size(), 4u);
}

TEST(InlineIds, ListsUpToTheirInlineCountKeepNoHeapBlock) {
  CheckListsUpToFourKeepNoHeapBlock<InlineIds<4>>();
  CheckListsUpToFourKeepNoHeapBlock<CompactIds<4>>();
}

// A compact list reads back the invalid id and the largest compact id as given, in place
// and on the heap, and a moved-from list is empty whichever side its ids were on.
TEST(InlineIds, CompactListsKeepTheInvalidAndTheLargestIds) {
  const EntityId largest(CompactEntityId::kLimit - 1);
  for (const std::size_t count : {std::size_t{2}, std::size_t{4}, std::size_t{5}, std::size_t{9}}) {
    SCOPED_TRACE(count);
    std::vector<EntityId> expected;
    for (std::size_t i = 0; i < count; ++i) expected.push_back(i % 2 == 0 ? EntityId() : largest);
    CompactIds<4> ids(expected);
    EXPECT_EQ(Contents(ids), expected);
    EXPECT_EQ(ids.HeapBytes() == 0, count <= 4);
    EXPECT_FALSE(ids.front().IsValid());
    CompactIds<4> moved(std::move(ids));
    EXPECT_TRUE(ids.empty());  // NOLINT: a moved-from list is empty
    EXPECT_EQ(ids.HeapBytes(), 0u);
    EXPECT_EQ(Contents(moved), expected);
    EXPECT_EQ(moved, CompactIds<4>(expected));
    moved.back() = EntityId(7);
    EXPECT_NE(moved, CompactIds<4>(expected));
  }
}

// The bytes the history counts for a record are the heap blocks its lists hold, whatever
// side of the step they are on.
TEST(InlineIds, HistoryEstimateCountsTheHeapBlocksOfLoopAndFaceLists) {
  detail::LoopData shortLoop;
  shortLoop.edge_uses = {EntityId(1), EntityId(2), EntityId(3), EntityId(4)};
  shortLoop.face = EntityId(9);
  detail::LoopData longLoop = shortLoop;
  longLoop.edge_uses.push_back(EntityId(5));
  detail::FaceData plainFace;
  plainFace.loops = {EntityId(7)};
  detail::FaceData holedFace;
  holedFace.loops = {EntityId(7), EntityId(8)};
  const auto estimate = [](EntityKind kind, detail::EntityPayload payload) {
    return detail::History::EstimateRecordBytes(detail::EntityRecord{kind, 0, std::move(payload)});
  };
  // A loop keeps its uses in its record up to four.
  EXPECT_EQ(estimate(EntityKind::Loop, shortLoop), 0u);
  EXPECT_EQ(estimate(EntityKind::Loop, longLoop), longLoop.edge_uses.HeapBytes());
  EXPECT_GE(longLoop.edge_uses.HeapBytes(), 5 * sizeof(CompactEntityId));
  EXPECT_EQ(estimate(EntityKind::Face, plainFace), 0u);
  EXPECT_EQ(estimate(EntityKind::Face, holedFace), holedFace.loops.HeapBytes());
  EXPECT_GE(estimate(EntityKind::Face, holedFace), 2 * sizeof(EntityId));
}

}  // namespace

namespace edit_testing {
namespace {

using topology_testing::FaceArea;
using topology_testing::LiveIds;

const detail::FaceData& FaceRecord(TopologyModel& m, EntityId face) {
  return m.State().RecordAt(face).As<detail::FaceData>();
}

// The outer loop of a face, read through the face, since an edit may give it a new loop.
const detail::LoopData& OuterLoop(TopologyModel& m, EntityId face) {
  return m.State().RecordAt(FaceRecord(m, face).loops.front()).As<detail::LoopData>();
}

// The one live face other than `other` (the divide may give the square a new face).
EntityId FaceOtherThan(TopologyModel& m, EntityId other) {
  std::vector<EntityId> faces;
  for (EntityId face : LiveIds(m.State(), detail::ContextList::Faces)) {
    if (face != other) faces.push_back(face);
  }
  EXPECT_EQ(faces.size(), 1u);
  return faces.empty() ? EntityId() : faces.front();
}

std::vector<std::vector<Point>> LoopPoints(TopologyModel& m, EntityId face) {
  return detail::FaceLoopPoints(m.State(), face, Transform::Identity());
}

// A square whose loop grows past what the record holds (an edge divided in three), and a
// face with a hole, whose loop list is on the heap from the start: the divide, its undo and
// redo (checked record for record by Step) and a copy keep every loop and use.
TEST(InlineIdsEdits, FacesWhoseListsCrossTheStepKeepTheirLoopsThroughEditsUndoRedoAndCopies) {
  TopologyModel m;
  EntityId square;
  EntityId holed;
  EntityId divided;
  const std::vector<Point> squareCorners{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};
  const std::vector<Point> outer{{10, 0, 0}, {16, 0, 0}, {16, 6, 0}, {10, 6, 0}};
  const std::vector<Point> hole{{12, 2, 0}, {12, 4, 0}, {14, 4, 0}, {14, 2, 0}};
  m.Setup([&] {
    square = m.Face({squareCorners});
    holed = m.Face({outer, hole});
    divided = m.EdgeBetween(squareCorners[0], squareCorners[1]);
  });
  const std::vector<std::vector<Point>> squareBefore = LoopPoints(m, square);
  const std::vector<std::vector<Point>> holedBefore = LoopPoints(m, holed);
  ASSERT_EQ(squareBefore.size(), 1u);
  ASSERT_EQ(squareBefore[0].size(), 4u);
  ASSERT_EQ(holedBefore.size(), 2u);
  EXPECT_EQ(FaceRecord(m, square).loops.HeapBytes(), 0u);
  EXPECT_EQ(OuterLoop(m, square).edge_uses.HeapBytes(), 0u);
  EXPECT_GT(FaceRecord(m, holed).loops.HeapBytes(), 0u);

  const auto pieces = Step(m, [&](ModelOperation& op) {
    return m.Root().DivideEdge(op, Edge(m.GetModel().State(), divided), 3);
  });
  ASSERT_TRUE(pieces.has_value()) << pieces.error().message;
  ASSERT_EQ(pieces->size(), 3u);
  const EntityId squareBeforeDivide = square;
  square = FaceOtherThan(m, holed);
  // The divided loop holds six uses now, on the heap, in order round the square.
  const auto& uses = OuterLoop(m, square).edge_uses;
  ASSERT_EQ(uses.size(), 6u);
  EXPECT_GT(uses.HeapBytes(), 0u);
  const std::vector<std::vector<Point>> squareAfter = LoopPoints(m, square);
  ASSERT_EQ(squareAfter.size(), 1u);
  ASSERT_EQ(squareAfter[0].size(), 6u);
  std::vector<Point> kept;
  for (const Point& p : squareAfter[0]) {
    const bool corner = std::find(squareCorners.begin(), squareCorners.end(), p) != squareCorners.end();
    if (corner) kept.push_back(p);
  }
  EXPECT_EQ(kept.size(), 4u);
  EXPECT_NEAR(FaceArea(m.State(), square), 9.0, 1e-12);
  EXPECT_EQ(LoopPoints(m, holed), holedBefore);

  // Undone, the loop reads as before and keeps its uses in the record again.
  ASSERT_TRUE(m.GetModel().Undo().has_value());
  EXPECT_EQ(FaceOtherThan(m, holed), squareBeforeDivide);
  EXPECT_EQ(LoopPoints(m, squareBeforeDivide), squareBefore);
  EXPECT_EQ(OuterLoop(m, squareBeforeDivide).edge_uses.size(), 4u);
  EXPECT_EQ(OuterLoop(m, squareBeforeDivide).edge_uses.HeapBytes(), 0u);
  ASSERT_TRUE(m.GetModel().Redo().has_value());
  EXPECT_EQ(FaceOtherThan(m, holed), square);
  EXPECT_EQ(LoopPoints(m, square), squareAfter);

  // Copies carry both faces' lists whole, each loop carried through the move.
  const Transform move = Transform::Translation({0, 0, 5});
  const auto copies = Step(m, [&](ModelOperation& op) {
    return m.Root().CopyEntities(op, Elements(m, {square, holed}), move);
  });
  ASSERT_TRUE(copies.has_value()) << copies.error().message;
  std::vector<EntityId> copiedFaces;
  for (const DrawingElement& e : *copies) {
    if (e.Kind() == EntityKind::Face) copiedFaces.push_back(e.Id());
  }
  ASSERT_EQ(copiedFaces.size(), 2u);
  for (EntityId copy : copiedFaces) {
    const std::vector<std::vector<Point>> copied = LoopPoints(m, copy);
    const std::vector<std::vector<Point>>& source = copied.size() == 2 ? holedBefore : squareAfter;
    ASSERT_EQ(copied.size(), source.size());
    for (std::size_t l = 0; l < source.size(); ++l) {
      ASSERT_EQ(copied[l].size(), source[l].size()) << l;
      for (std::size_t i = 0; i < source[l].size(); ++i) EXPECT_EQ(copied[l][i], move * source[l][i]) << l << " " << i;
    }
  }
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Faces).size(), 4u);
}

}  // namespace
}  // namespace edit_testing
}  // namespace model
