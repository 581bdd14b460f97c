// Backing a program's own memory with pages ahead of its first writes.
#pragma once

#include <cstddef>

namespace platform {

/// Has the system back every page that bytes [data, data + size) touch, as a write to each
/// would, without changing a byte, so that later writes there take no page fault. The bytes
/// must lie in writable memory of this process. True when every page is backed; false when
/// the system cannot (an older system, or no memory now), and then the pages are backed on
/// first write as usual. Any thread may call it while others write the same memory.
bool BackPages(void* data, std::size_t size) noexcept;

/// The size of the system's memory pages.
std::size_t PageSize() noexcept;

}  // namespace platform
