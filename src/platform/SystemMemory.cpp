// The machine's memory from the system's page counts.
#include "platform/SystemMemory.h"

#include <unistd.h>

#include <limits>

namespace platform {

std::uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  const auto count = static_cast<std::uint64_t>(pages);
  const auto size = static_cast<std::uint64_t>(pageSize);
  // Dividing first finds an overflow before the product can wrap; the result then saturates at the
  // maximum. The check above keeps `size` from being zero here.
  if (count > std::numeric_limits<std::uint64_t>::max() / size) return std::numeric_limits<std::uint64_t>::max();
  return count * size;
}

}  // namespace platform
