/*
 * Drives a store that cuts fixed-size slots from huge page blocks, judging it by slot addresses,
 * slot contents and the block count. The slot size fixes six slots to a block, so the numbers of
 * slots taken translate directly into expected block counts. Tests that take slots give each one
 * back before their store goes away. The last test turns to the entity table, where a cut must
 * free whole pages and later appends must get them back empty.
 */
#include "model/src/state/PageSlotStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "model/src/state/ModelState.h"
#include "model/support/DeathSupport.h"
#include "platform/HugePageBlocks.h"

namespace model::detail {
namespace {

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Seven slots would need 2,100,000 bytes, more than the 2,097,152 of a block. The size is not a
// multiple of 64 either, so the alignment checked below needs padding between slots.
constexpr std::size_t kSlot = 300'000;  // six to a block

TEST(PageSlotStore, SlotsAreDistinctWholeAndShareAlignedBlocks) {
  PageSlotStore store(kSlot);
  ASSERT_EQ(store.SlotsPerBlock(), 6u);
  std::vector<void*> slots;
  for (int i = 0; i < 14; ++i) {
    slots.push_back(store.Allocate());
    std::memset(slots.back(), i + 1, kSlot);  // the whole slot is ours: ASan sees no overlap
  }
  // 14 slots fill two blocks and put two slots in a third.
  EXPECT_EQ(store.BlockCount(), 3u);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(Address(slots[i]) % 64, 0u);
    const auto* bytes = static_cast<const unsigned char*>(slots[i]);
    // Read only after all 14 fills, so a later fill that ran into this slot shows at one of its
    // ends.
    EXPECT_EQ(bytes[0], i + 1);
    EXPECT_EQ(bytes[kSlot - 1], i + 1) << "slot " << i << " was overwritten by another";
    // The first six fill one huge page block, the next six the next.
    EXPECT_EQ(Address(slots[i]) / platform::kHugePageBlockSize,
              Address(slots[i / 6 * 6]) / platform::kHugePageBlockSize);
  }
  EXPECT_EQ(Address(slots[0]) % platform::kHugePageBlockSize, 0u);
  for (void* slot : slots) store.Release(slot);
}

TEST(PageSlotStore, ReturnedSlotsAreReusedAndEmptyBlocksGoBackButOne) {
  PageSlotStore store(kSlot);
  std::vector<void*> slots;
  for (int i = 0; i < 18; ++i) slots.push_back(store.Allocate());
  EXPECT_EQ(store.BlockCount(), 3u);

  // A slot freed in a full block is the next one given out.
  void* middle = slots[3];
  // 18 slots fill three blocks, so this is the only free slot; any other answer would need a
  // fourth block.
  store.Release(middle);
  EXPECT_EQ(store.Allocate(), middle);
  EXPECT_EQ(store.BlockCount(), 3u);

  // slots[3] was handed out again above, so this loop still releases each slot exactly once.
  for (void* slot : slots) store.Release(slot);
  EXPECT_EQ(store.BlockCount(), 1u);  // the spare
  void* again = store.Allocate();
  EXPECT_EQ(store.BlockCount(), 1u);
  store.Release(again);
}

TEST(PageSlotStore, ThreadsGetDistinctSlots) {
  PageSlotStore store(kSlot);
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::vector<void*>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it. Each thread touches only its own
    // kept[t], so the lists need no lock.
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        void* slot = store.Allocate();
        *static_cast<int*>(slot) = t;
        if (r % 3 == 0) {
          kept[t].push_back(slot);
        } else {
          EXPECT_EQ(*static_cast<int*>(slot), t);
          store.Release(slot);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<void*> all;
  for (int t = 0; t < kThreads; ++t) {
    for (void* slot : kept[t]) {
      EXPECT_EQ(*static_cast<int*>(slot), t);
      all.insert(slot);
    }
  }
  // Rounds 0, 3, up to 198 keep a slot: 67 a thread, 268 in all. A slot given out twice would
  // collapse in the set and lower the count.
  EXPECT_EQ(all.size(), kThreads * ((kRounds + 2) / 3));
  for (void* slot : all) store.Release(slot);
  EXPECT_EQ(store.BlockCount(), 1u);
}

// A slot of exactly the block size is already refused.
TEST(PageSlotStoreDeathTest, SlotsLargerThanABlockAreRefused) {
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        PageSlotStore store(platform::kHugePageBlockSize);
      },
      "page slots of 2097152 bytes do not fit a huge page block");
}

#if defined(__SANITIZE_ADDRESS__)
TEST(PageSlotStoreDeathTest, ReturnedSlotsAreOffLimitsToTheAddressSanitizer) {
  PageSlotStore store(kSlot);
  void* kept = store.Allocate();
  // Volatile keeps the compiler from dropping the write that must die.
  auto* released = static_cast<volatile unsigned char*>(store.Allocate());
  store.Release(const_cast<unsigned char*>(released));
  EXPECT_DEATH(released[kSlot / 2] = 1, "use-after-poison");
  store.Release(kept);
}
#endif

TEST(EntityTable, PagesFreedByTruncationAreTakenAgain) {
  EntityTable table;
  for (std::uint64_t i = 0; i < 3 * kRecordsPerPage; ++i) table.Append(EntityRecord{EntityKind::Vertex, 0, VertexData{}});
  // Only the address matters until the page is handed out again; the cut below returns the page it
  // points into.
  const EntityRecord* third = &table.At(EntityId(2 * kRecordsPerPage));
  table.Truncate(kRecordsPerPage);
  EXPECT_EQ(table.pages.size(), 1u);
  table.Append(EntityRecord{EntityKind::Edge, 0, EdgeData{}});
  EXPECT_EQ(table.At(EntityId(kRecordsPerPage)).kind, EntityKind::Edge);
  // No append has written this id since the cut, and it held a vertex before, so an empty record
  // here shows the page was reset.
  EXPECT_FALSE(table.At(EntityId(kRecordsPerPage + 1)).IsDeleted());
  EXPECT_TRUE(std::holds_alternative<EmptyPayload>(table.At(EntityId(kRecordsPerPage + 1)).payload));
  table.Append(EntityRecord{EntityKind::Face, 0, FaceData{}});
  // Stops one record into the third page, which is enough to make the table take that page.
  for (std::uint64_t i = table.entity_count; i < 2 * kRecordsPerPage + 1; ++i) table.Append(EntityRecord{});
  // The third page was returned and is handed out again, as an empty page.
  EXPECT_EQ(&table.At(EntityId(2 * kRecordsPerPage)), third);
  EXPECT_TRUE(std::holds_alternative<EmptyPayload>(third->payload));
}

}  // namespace
}  // namespace model::detail
