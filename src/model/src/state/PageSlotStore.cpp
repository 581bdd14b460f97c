// Slots in huge page blocks: a used-slot mask at the end of every block.
#include "model/src/state/PageSlotStore.h"

#include <algorithm>
#include <sanitizer/asan_interface.h>

#include <bit>
#include <new>
#include <utility>

#include "base/Check.h"
#include "platform/HugePageBlocks.h"

namespace model::detail {

namespace {
constexpr std::size_t kSlotAlignment = 64;
constexpr std::size_t kMaxSlotsPerBlock = 64;  // one bit each in the block's mask
}  // namespace

// Sits in the last bytes of a block, past every slot; bit i of `used` is set while slot i is given
// out.
struct PageSlotStore::BlockHeader {
  std::uint64_t used = 0;
};

// Rounds the slot size up to a multiple of 64, so 100 bytes become 128. The divisor is kept at 1
// or more because the check for zero bytes runs only after these initialisers.
PageSlotStore::PageSlotStore(std::size_t slotBytes)
    : slotBytes_((slotBytes + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment),
      slotsPerBlock_(std::min(kMaxSlotsPerBlock,
                              (platform::kHugePageBlockSize - sizeof(BlockHeader)) / std::max<std::size_t>(slotBytes_, 1))) {
  CHECK(slotBytes > 0 && slotsPerBlock_ > 0, "page slots of {} bytes do not fit a huge page block", slotBytes);
}

PageSlotStore::~PageSlotStore() {
  // Every slot must have come back by now; the blocks go whatever their state.
  for (std::byte* block : partial_) platform::FreeHugePageBlocks(block, 1);
  platform::FreeHugePageBlocks(spare_, 1);
}

PageSlotStore::BlockHeader& PageSlotStore::HeaderOf(std::byte* block) const {
  return *std::launder(reinterpret_cast<BlockHeader*>(block + platform::kHugePageBlockSize - sizeof(BlockHeader)));
}

std::byte* PageSlotStore::BlockOf(void* slot) const {
  const auto address = reinterpret_cast<std::uintptr_t>(slot);
  // Clearing the low address bits finds the block only if blocks start at multiples of their size,
  // a power of two.
  return reinterpret_cast<std::byte*>(address & ~std::uintptr_t{platform::kHugePageBlockSize - 1});
}

void* PageSlotStore::Allocate() {
  const std::scoped_lock lock(mutex_);
  if (partial_.empty()) {
    // A reused spare is still counted in `blocks_`, so only a newly obtained block raises the
    // count.
    std::byte* block = spare_;
    spare_ = nullptr;
    if (block == nullptr) {
      block = static_cast<std::byte*>(platform::AllocateHugePageBlocks(1));
      if (block == nullptr) throw std::bad_alloc();
      ++blocks_;
    }
    // Mapped memory is not the sanitizer's: slots not given out are marked off limits by hand.
    ASAN_POISON_MEMORY_REGION(block, slotsPerBlock_ * slotBytes_);
    new (block + platform::kHugePageBlockSize - sizeof(BlockHeader)) BlockHeader{};
    partial_.push_back(block);
  }
  std::byte* block = partial_.back();
  BlockHeader& header = HeaderOf(block);
  // The lowest clear bit is the slot taken: a mask of binary 1011 gives slot 2. Blocks in
  // `partial_` have a free slot, so the result stays below `slotsPerBlock_`.
  const auto slot = static_cast<std::size_t>(std::countr_one(header.used));
  header.used |= std::uint64_t{1} << slot;
  // A full block is listed nowhere; Release finds it again from the slot's address.
  if (std::cmp_equal(std::popcount(header.used), slotsPerBlock_)) partial_.pop_back();
  ASAN_UNPOISON_MEMORY_REGION(block + slot * slotBytes_, slotBytes_);
  return block + slot * slotBytes_;
}

void PageSlotStore::Release(void* slot) noexcept {
  if (slot == nullptr) return;
  const std::scoped_lock lock(mutex_);
  std::byte* block = BlockOf(slot);
  BlockHeader& header = HeaderOf(block);
  const std::size_t index = static_cast<std::size_t>(static_cast<std::byte*>(slot) - block) / slotBytes_;
  // Must be read before the bit is cleared, as only a full block is missing from `partial_`.
  const bool wasFull = std::cmp_equal(std::popcount(header.used), slotsPerBlock_);
  header.used &= ~(std::uint64_t{1} << index);
  ASAN_POISON_MEMORY_REGION(slot, slotBytes_);
  if (wasFull) partial_.push_back(block);
  if (header.used != 0) return;
  // With one slot per block, the block was pushed just above and leaves again here.
  std::erase(partial_, block);
  if (spare_ == nullptr) {
    spare_ = block;
    return;
  }
  // The addresses may be mapped again for other use, so the poison must go before the block does.
  ASAN_UNPOISON_MEMORY_REGION(block, slotsPerBlock_ * slotBytes_);
  platform::FreeHugePageBlocks(block, 1);
  --blocks_;
}

std::size_t PageSlotStore::BlockCount() const {
  const std::scoped_lock lock(mutex_);
  return blocks_;
}

}  // namespace model::detail
