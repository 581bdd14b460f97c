// Fixed-size slots for large, long-lived pages, several to a huge page block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace model::detail {

/// Hands out slots of one size carved from huge page blocks (platform/HugePageBlocks.h), so
/// that pages read at random cost fewer address translations. Slots of one block are given
/// out before a new block is taken; a block whose slots are all returned goes back to the
/// system, except one kept for the next request. Safe to use from several threads.
class PageSlotStore {
 public:
  /// Slots of `slotBytes`, which must leave room for at least one slot in a block (checked).
  explicit PageSlotStore(std::size_t slotBytes);
  ~PageSlotStore();
  PageSlotStore(const PageSlotStore&) = delete;
  PageSlotStore& operator=(const PageSlotStore&) = delete;

  /// Uninitialised storage for one slot, aligned to 64 bytes; throws std::bad_alloc when the
  /// system has no memory left.
  [[nodiscard]] void* Allocate();
  /// Returns a slot given out by `Allocate` of this store. Under the address sanitizer a slot
  /// not given out is off limits, as freed heap memory is.
  void Release(void* slot) noexcept;

  [[nodiscard]] std::size_t SlotsPerBlock() const { return slotsPerBlock_; }
  /// Blocks held, the kept empty one included.
  [[nodiscard]] std::size_t BlockCount() const;

 private:
  struct BlockHeader;
  [[nodiscard]] BlockHeader& HeaderOf(std::byte* block) const;
  [[nodiscard]] std::byte* BlockOf(void* slot) const;

  std::size_t slotBytes_;
  std::size_t slotsPerBlock_;
  mutable std::mutex mutex_;
  /// Blocks with at least one free slot, the newest last.
  std::vector<std::byte*> partial_;
  std::size_t blocks_ = 0;
  /// An empty block kept back, or null.
  std::byte* spare_ = nullptr;
};

}  // namespace model::detail
