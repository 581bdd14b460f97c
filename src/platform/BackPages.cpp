// Backing pages ahead through madvise.
#include "platform/BackPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {
namespace {

#ifndef MADV_POPULATE_WRITE
// Has the kernel populate memory for writing, one madvise call per range. BackPages widens the
// range to whole pages, using the size that PageSize looks up once and keeps.
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older systems refuse it
#endif

}  // namespace

std::size_t PageSize() noexcept {
  static const std::size_t size = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
  }();
  return size;
}

bool BackPages(void* data, std::size_t size) noexcept {
  if (data == nullptr || size == 0) return true;
  const std::uintptr_t page = PageSize();
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Refuses ranges whose rounding up would wrap around.
  if (begin > UINTPTR_MAX - (page - 1) || size > UINTPTR_MAX - (page - 1) - begin) return false;
  const std::uintptr_t first = begin / page * page;
  // With 4096-byte pages, 100 bytes at 5000 become 4096 to 8192.
  const std::uintptr_t last = (begin + size + page - 1) / page * page;
  return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
}

}  // namespace platform
