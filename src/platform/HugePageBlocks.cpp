// Huge page blocks on Linux: anonymous mappings trimmed to the alignment, advised for THP.
#include "platform/HugePageBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

namespace platform {

void* AllocateHugePageBlocks(std::size_t blocks) noexcept {
  if (blocks == 0 || blocks > std::numeric_limits<std::size_t>::max() / kHugePageBlockSize - 1) return nullptr;
  const std::size_t bytes = blocks * kHugePageBlockSize;
  // One block more than asked, so that an aligned range lies inside; the rest is unmapped.
  const std::size_t mapped = bytes + kHugePageBlockSize;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePageBlockSize - 1) & ~std::uintptr_t{kHugePageBlockSize - 1};
  const std::size_t head = aligned - start;
  const std::size_t tail = mapped - head - bytes;
  if (head != 0) munmap(raw, head);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* block = reinterpret_cast<void*>(aligned);
  // Advice only: a kernel without transparent huge pages keeps ordinary pages.
  (void)madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

void FreeHugePageBlocks(void* block, std::size_t blocks) noexcept {
  if (block == nullptr) return;
  munmap(block, blocks * kHugePageBlockSize);
}

}  // namespace platform
