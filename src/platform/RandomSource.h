// Random numbers from the system's random source, for names that other processes and earlier
// runs must not guess or repeat.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

/// A fresh 32-bit number from the system's random source; nothing when the source fails.
/// Any thread may call it.
[[nodiscard]] std::optional<std::uint32_t> SystemRandom32() noexcept;

}  // namespace platform
