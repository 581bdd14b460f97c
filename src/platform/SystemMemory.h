// The machine's memory.
#pragma once

#include <cstdint>

namespace platform {

/// The bytes of physical memory the machine has; 0 when the system does not say.
[[nodiscard]] std::uint64_t PhysicalMemoryBytes();

}  // namespace platform
