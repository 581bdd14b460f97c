// Large memory blocks aligned to the huge page size and offered to the system's huge pages.
#pragma once

#include <cstddef>

namespace platform {

/// The size and alignment of a huge page block (the x86-64 huge page).
inline constexpr std::size_t kHugePageBlockSize = std::size_t{2} << 20;

/// A zero-filled block of `blocks` × kHugePageBlockSize bytes aligned to kHugePageBlockSize,
/// which the system is asked to back by transparent huge pages (it may not: the memory works
/// the same either way). Null when no memory is left or `blocks` is zero.
[[nodiscard]] void* AllocateHugePageBlocks(std::size_t blocks) noexcept;

/// Returns the memory of `AllocateHugePageBlocks(blocks)` at `block`; null is ignored.
void FreeHugePageBlocks(void* block, std::size_t blocks) noexcept;

}  // namespace platform
