// The entity table's two forms of slot: edge uses in half-size slots, every other kind in a
// whole record, found by id through the per-word index. Each id must reach its own slot
// whatever mix of kinds came before it, keep it while the table grows, lose it cleanly when
// cut, and an edge use's slot must read and write as a record does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/src/state/EntityTable.h"
#include "platform/BackPages.h"
#include "model/support/DeathSupport.h"

namespace model::detail {
namespace {

// A fixed mix of kinds with runs of uses of every length up to a word and past it, so that
// words start with either form and hold any count of each.
EntityKind KindOf(std::uint64_t id) {
  const std::uint64_t h = (id * 2654435761u) >> 7;
  if (id % 700 < 90) return EntityKind::EdgeUse;  // long runs of uses across word bounds
  if (id % 700 < 160) return EntityKind::Vertex;  // and of records
  return h % 3 == 0 ? EntityKind::Vertex : h % 3 == 1 ? EntityKind::EdgeUse : EntityKind::Face;
}

// A record that says which id it was made for.
EntityRecord RecordFor(std::uint64_t id) {
  switch (KindOf(id)) {
    case EntityKind::EdgeUse:
      return EntityRecord{EntityKind::EdgeUse, 0,
                          EdgeUseData{EntityId(id), EntityId(id + 1), EntityId(id + 2), id % 2 == 1}};
    case EntityKind::Vertex: return EntityRecord{EntityKind::Vertex, 0, VertexData{{double(id), 1, 2}}};
    default: {
      // Two loops put the ids on the heap, so that a record cut or dropped without being
      // destroyed leaks.
      FaceData face;
      face.loops = {EntityId(id), EntityId(id + 5)};
      return EntityRecord{EntityKind::Face, 0, std::move(face)};
    }
  }
}

// Whether id's slot holds the record RecordFor(id) made.
::testing::AssertionResult HoldsItsRecord(const EntityTable& table, std::uint64_t id) {
  const ConstRecordRef record = table.At(EntityId(id));
  if (record.Kind() != KindOf(id)) return ::testing::AssertionFailure() << "id " << id << ": wrong kind";
  const bool same = EntityRecord(record).Payload() == RecordFor(id).Payload();
  if (!same) return ::testing::AssertionFailure() << "id " << id << ": wrong payload";
  return ::testing::AssertionSuccess();
}

TEST(EntityTableForms, EveryIdReachesItsOwnSlotAsTheTableGrows) {
  constexpr std::uint64_t kCount = 150'000;  // several chunks of each form
  EntityTable table;
  std::vector<const void*> addresses;
  for (std::uint64_t id = 0; id < kCount; ++id) {
    table.Append(RecordFor(id));
    addresses.push_back(table.At(EntityId(id)).Address());
  }
  ASSERT_EQ(table.entity_count, kCount);
  std::set<const void*> distinct;
  std::uint64_t uses = 0;
  for (std::uint64_t id = 0; id < kCount; ++id) {
    ASSERT_TRUE(HoldsItsRecord(table, id));
    // No slot moved once made, and no two ids share one.
    ASSERT_EQ(table.At(EntityId(id)).Address(), addresses[id]) << id;
    ASSERT_TRUE(distinct.insert(addresses[id]).second) << id;
    ASSERT_TRUE(table.Find(EntityId(id)));
    if (KindOf(id) == EntityKind::EdgeUse) ++uses;
  }
  EXPECT_EQ(table.Find(EntityId(kCount)), nullptr);
  EXPECT_GT(uses, kCount / 4);
  // Within a word, ids of one form lie side by side: uses half a record apart.
  std::uint64_t pairs = 0;
  for (std::uint64_t id = 0; id + 1 < kCount; ++id) {
    if (id % 64 == 63 || KindOf(id) != KindOf(id + 1)) continue;
    const auto step = static_cast<const char*>(addresses[id + 1]) - static_cast<const char*>(addresses[id]);
    const auto size = KindOf(id) == EntityKind::EdgeUse ? sizeof(EdgeUseSlot) : sizeof(EntityRecord);
    ASSERT_EQ(step, static_cast<std::ptrdiff_t>(size)) << id;
    ++pairs;
  }
  EXPECT_GT(pairs, kCount / 4);
}

TEST(EntityTableForms, CuttingAndRegrowingGivesEachIdTheFormOfItsNewKind) {
  struct Case {
    const char* name;
    std::uint64_t count;  // made first
    std::uint64_t cut;    // Truncate(cut)
  };
  const Case cases[] = {
      {"inside a word", 1000, 517},  {"on a word bound", 1000, 512}, {"to nothing", 1000, 0},
      {"across chunks", 90'000, 3},  {"inside a use run", 800, 730}, {"nothing cut", 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityTable table;
    for (std::uint64_t id = 0; id < c.count; ++id) table.Append(RecordFor(id));
    table.Truncate(c.cut);
    ASSERT_EQ(table.entity_count, c.cut);
    EXPECT_EQ(table.Find(EntityId(c.cut)), nullptr);
    // The ids made again take the other form where they can: id i now gets i + 1's kind.
    for (std::uint64_t id = c.cut; id < c.count; ++id) {
      EntityRecord record = RecordFor(id + 1);
      table.Append(std::move(record));
    }
    for (std::uint64_t id = 0; id < c.cut; ++id) ASSERT_TRUE(HoldsItsRecord(table, id));
    for (std::uint64_t id = c.cut; id < c.count; ++id) {
      const ConstRecordRef record = table.At(EntityId(id));
      ASSERT_EQ(record.Kind(), KindOf(id + 1)) << id;
      ASSERT_EQ(EntityRecord(record).Payload(), RecordFor(id + 1).Payload()) << id;
    }
  }
}

// Bulk writers make the slots of a run with its kinds and write them from several threads.
TEST(EntityTableForms, SlotsMadeAheadTakeTheKindsGivenAndAreMadeAgainForOthers) {
  constexpr std::uint64_t kBefore = 37;
  constexpr std::uint64_t kEnd = kBefore + 70'000;  // enough for workers
  EntityTable table;
  for (std::uint64_t id = 0; id < kBefore; ++id) table.Append(RecordFor(id));
  // Made ahead for the wrong kinds first: asking again with other kinds makes them again.
  table.MakePages(kBefore, kEnd, [](std::uint64_t) { return EntityKind::EdgeUse; });
  table.MakePages(kBefore, kEnd, KindOf);
  EXPECT_EQ(table.entity_count, kBefore);
  for (std::uint64_t id = kBefore; id < kEnd; ++id) {
    const RecordRef slot = table.At(EntityId(id));
    ASSERT_TRUE(slot.Holds<EmptyPayload>()) << id;
    slot = RecordFor(id);
  }
  table.entity_count = kEnd;
  for (std::uint64_t id = 0; id < kEnd; ++id) ASSERT_TRUE(HoldsItsRecord(table, id));

  // The next slot, asked for a kind of the other form than the one made ahead, is made again.
  table.MakePages(kEnd, kEnd + 1, [](std::uint64_t) { return EntityKind::Vertex; });
  RecordRef next = table.NextSlot(EntityKind::EdgeUse);
  next.EmplacePayload<EdgeUseData>(EdgeUseData{EntityId(1), EntityId(2), EntityId(3), true});
  ++table.entity_count;
  EXPECT_EQ(table.At(EntityId(kEnd)).Kind(), EntityKind::EdgeUse);
  EXPECT_TRUE(table.At(EntityId(kEnd)).As<EdgeUseData>().reversed);
  EXPECT_TRUE(HoldsItsRecord(table, kEnd - 1));
}

// Slots made for a run of ids at once lie exactly as slots made one id at a time: each id's
// form, which ids sit side by side, and the chunks held. Runs start and end inside words, on
// word bounds, take a single id, and cross chunks.
TEST(EntityTableForms, SlotsMadeForARunLieAsSlotsMadeOneByOne) {
  const std::uint64_t ends[] = {37, 64, 65, 127, 128, 200, 70'065, 70'100, 150'000};
  constexpr std::uint64_t kCount = 150'000;
  EntityTable single;
  for (std::uint64_t id = 0; id < kCount; ++id) single.Append(RecordFor(id));
  EntityTable runs;
  for (const std::uint64_t end : ends) {
    const std::uint64_t first = runs.entity_count;
    runs.MakePages(first, end, KindOf);
    for (std::uint64_t id = first; id < end; ++id) {
      ASSERT_TRUE(runs.At(EntityId(id)).Holds<EmptyPayload>()) << id;
    }
    runs.entity_count = end;
  }
  ASSERT_EQ(runs.entity_count, kCount);
  EXPECT_EQ(runs.HeldBytes(), single.HeldBytes());
  std::set<const void*> distinct;
  for (std::uint64_t id = 0; id < kCount; ++id) {
    ASSERT_TRUE(distinct.insert(runs.At(EntityId(id)).Address()).second) << id;
    if (id == 0) continue;
    // The step from the id before: one slot for ids of one form within a word, and elsewhere
    // one slot in both tables or in neither (a word's run may go on in the same chunk).
    const auto step = [id](const EntityTable& table) {
      return static_cast<const char*>(table.At(EntityId(id)).Address()) -
             static_cast<const char*>(table.At(EntityId(id - 1)).Address());
    };
    const auto size = static_cast<std::ptrdiff_t>(KindOf(id) == EntityKind::EdgeUse ? sizeof(EdgeUseSlot)
                                                                                      : sizeof(EntityRecord));
    if (id % 64 != 0 && KindOf(id) == KindOf(id - 1)) {
      ASSERT_EQ(step(single), size) << id;
      ASSERT_EQ(step(runs), size) << id;
    } else {
      ASSERT_EQ(step(single) == size, step(runs) == size) << id;
    }
  }
  for (std::uint64_t id = 0; id < kCount; ++id) runs.At(EntityId(id)) = RecordFor(id);
  for (std::uint64_t id = 0; id < kCount; ++id) ASSERT_TRUE(HoldsItsRecord(runs, id));
}

// The ranges a backer was handed, and whether it backs them.
struct BackedRanges {
  std::mutex mutex;
  std::vector<std::pair<std::uintptr_t, std::size_t>> ranges;
  bool backs = true;
};
BackedRanges& Backed() {
  static BackedRanges backed;
  return backed;
}
bool RecordingBacker(void* data, std::size_t bytes) noexcept {
  BackedRanges& backed = Backed();
  const std::scoped_lock lock(backed.mutex);
  backed.ranges.emplace_back(reinterpret_cast<std::uintptr_t>(data), bytes);
  return backed.backs && platform::BackPages(data, bytes);
}

// Slots reserved up front lie as slots made without a reservation (same forms, same ids side
// by side, same chunks held), whether the system backs their pages or refuses, and whether
// the room comes in one reservation or in several. Every byte of the chunks made is handed to
// the backer once, in pieces that stay inside one page table's 2 MiB.
TEST(EntityTableForms, SlotsInAReservationLieAsSlotsMadeWithoutOne) {
  const std::uint64_t ends[] = {37, 64, 65, 200, 70'065, 70'100, 150'000};
  constexpr std::uint64_t kCount = 150'000;
  std::uint64_t uses = 0;
  for (std::uint64_t id = 0; id < kCount; ++id) uses += KindOf(id) == EntityKind::EdgeUse ? 1 : 0;
  const std::uint64_t records = kCount - uses;
  const auto build = [&](EntityTable& table) {
    for (const std::uint64_t end : ends) {
      const std::uint64_t first = table.entity_count;
      if (end - first < 1000) {
        for (std::uint64_t id = first; id < end; ++id) table.Append(RecordFor(id));
      } else {
        table.MakePages(first, end, KindOf);
        for (std::uint64_t id = first; id < end; ++id) table.At(EntityId(id)) = RecordFor(id);
        table.entity_count = end;
      }
    }
  };
  EntityTable plain;
  build(plain);

  struct Row {
    const char* name;
    bool backs;
    // Each reservation as fractions (over 4) of the records and uses.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> quarters;
  };
  const Row rows[] = {
      {"backed, one reservation", true, {{4, 4}}},
      {"refused, one reservation", false, {{4, 4}}},
      {"backed, three reservations", true, {{3, 2}, {0, 1}, {1, 1}}},
  };
  std::size_t oneReservationHeld = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Backed().ranges.clear();
    Backed().backs = row.backs;
    EntityTable table;
    std::uint64_t reservedRecords = 0;
    std::uint64_t reservedUses = 0;
    for (const auto& [recordQuarters, useQuarters] : row.quarters) {
      const std::uint64_t r = std::min(records - reservedRecords, records * recordQuarters / 4 + 1);
      const std::uint64_t u = std::min(uses - reservedUses, uses * useQuarters / 4 + 1);
      table.ReserveSlots(r, u, RecordingBacker);
      reservedRecords += r;
      reservedUses += u;
    }
    ASSERT_EQ(reservedRecords, records);
    ASSERT_EQ(reservedUses, uses);
    // The room is held before any slot is made; reserved in parts, it is what one reservation
    // of the sum holds.
    const std::size_t held = table.HeldBytes();
    EXPECT_GE(held, records * sizeof(EntityRecord) + uses * sizeof(EdgeUseSlot));
    if (oneReservationHeld == 0) oneReservationHeld = held;
    EXPECT_EQ(held, oneReservationHeld);
    auto ranges = Backed().ranges;
    std::ranges::sort(ranges);
    std::size_t backedBytes = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      const auto [begin, bytes] = ranges[i];
      ASSERT_GT(bytes, 0u);
      ASSERT_EQ(begin >> 21, (begin + bytes - 1) >> 21) << "a piece crosses a page table's span";
      if (i > 0) {
        ASSERT_LE(ranges[i - 1].first + ranges[i - 1].second, begin) << "backed twice";
      }
      backedBytes += bytes;
    }
    // The index is still empty, so what is held is the chunks made, and the backer saw them all.
    EXPECT_EQ(backedBytes, held);

    build(table);
    ASSERT_EQ(table.entity_count, kCount);
    EXPECT_EQ(table.HeldBytes(), plain.HeldBytes());
    for (std::uint64_t id = 0; id < kCount; ++id) {
      ASSERT_TRUE(HoldsItsRecord(table, id));
      if (id == 0) continue;
      const auto step = [id](const EntityTable& t) {
        return static_cast<const char*>(t.At(EntityId(id)).Address()) -
               static_cast<const char*>(t.At(EntityId(id - 1)).Address());
      };
      const auto size = static_cast<std::ptrdiff_t>(KindOf(id) == EntityKind::EdgeUse ? sizeof(EdgeUseSlot)
                                                                                        : sizeof(EntityRecord));
      ASSERT_EQ(step(table) == size, step(plain) == size) << id;
    }
    // Cut back into the reservation and grown again, every id holds what it was given.
    table.Truncate(70'000);
    for (std::uint64_t id = 70'000; id < kCount; ++id) table.Append(RecordFor(id));
    for (std::uint64_t id = 0; id < kCount; ++id) ASSERT_TRUE(HoldsItsRecord(table, id));
  }
  Backed().backs = true;
}

TEST(EntityTableForms, AnEdgeUsesSlotReadsAndWritesAsARecordDoes) {
  EntityTable table;
  table.Append(EntityRecord{EntityKind::Vertex, 0, VertexData{{1, 2, 3}}});
  table.Append(EntityRecord{EntityKind::EdgeUse, 0, EdgeUseData{EntityId(4), EntityId(5), EntityId(6), false}});
  const RecordRef use = table.At(EntityId(1));
  EXPECT_EQ(use.Kind(), EntityKind::EdgeUse);
  EXPECT_EQ(use.PayloadIndex(), PayloadIndexOf(EntityKind::EdgeUse));
  EXPECT_EQ(use.If<VertexData>(), nullptr);
  EXPECT_THROW((void)use.As<FaceData>(), std::bad_variant_access);
  EXPECT_TRUE(use.Visit([](const auto& data) { return std::is_same_v<std::decay_t<decltype(data)>, EdgeUseData>; }));

  // A generic edit is written back; the deleted flag stands apart from the payload.
  std::get<EdgeUseData>(use.MutablePayload().Get()).face = EntityId(60);
  use.SetDeleted(true);
  EXPECT_EQ(use.As<EdgeUseData>().face, EntityId(60));
  EXPECT_TRUE(use.IsDeleted());
  const EntityRecord copy = use;
  EXPECT_EQ(copy.Kind(), EntityKind::EdgeUse);
  EXPECT_TRUE(copy.IsDeleted());
  EXPECT_EQ(copy.As<EdgeUseData>().face, EntityId(60));

  // Released, it holds none and reads as an empty payload; a saved record puts it back.
  const EntityPayload taken = use.TakePayload();
  EXPECT_TRUE(use.Holds<EmptyPayload>());
  EXPECT_FALSE(use.Holds<EdgeUseData>());
  EXPECT_TRUE(use.Payload() == table.At(EntityId(1)).Payload());
  EXPECT_TRUE(std::holds_alternative<EmptyPayload>(use.Payload().Get()));
  EXPECT_TRUE(use.IsDeleted());
  use = EntityRecord{EntityKind::EdgeUse, 0, taken};
  EXPECT_FALSE(use.IsDeleted());
  EXPECT_EQ(use.As<EdgeUseData>().edge, EntityId(4));
  EXPECT_EQ(std::get<EdgeUseData>(use.Payload().Get()).loop, EntityId(5));
  // The vertex before it is untouched.
  EXPECT_EQ(table.At(EntityId(0)).As<VertexData>().position.z, 3.0);
}

TEST(EntityTableFormsDeathTest, AKindOrPayloadThatWouldCrossFormsIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EntityTable table;
  table.Append(EntityRecord{EntityKind::Vertex, 0, VertexData{}});
  table.Append(EntityRecord{EntityKind::EdgeUse, 0, EdgeUseData{}});
  const RecordRef record = table.At(EntityId(0));
  const RecordRef use = table.At(EntityId(1));
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        use.SetKind(EntityKind::Edge);
      },
      "edge use's slot");
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        use.SetPayload(VertexData{});
      },
      "edge use's slot");
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        (use = EntityRecord{EntityKind::Vertex, 0, EmptyPayload{}});
      },
      "edge use's slot");
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        record.SetKind(EntityKind::EdgeUse);
      },
      "cannot become an edge use");
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        (record = EntityRecord{EntityKind::EdgeUse, 0, EdgeUseData{}});
      },
      "cannot become an edge use");
  // A record kept outside the table may be an edge use.
  EntityRecord outside{EntityKind::Vertex, 0, VertexData{}};
  RecordRef(outside).SetKind(EntityKind::EdgeUse);
  EXPECT_EQ(outside.Kind(), EntityKind::EdgeUse);
}

}  // namespace
}  // namespace model::detail
