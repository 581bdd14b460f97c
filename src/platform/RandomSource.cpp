// The system's random source on Linux: getrandom from the kernel's pool.
#include "platform/RandomSource.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

std::optional<std::uint32_t> SystemRandom32() noexcept {
  std::uint32_t value = 0;
  for (;;) {
    const ssize_t got = ::getrandom(&value, sizeof value, 0);
    if (got == static_cast<ssize_t>(sizeof value)) return value;
    // Four bytes never come short from an initialised pool; only a signal cuts the wait.
    if (got < 0 && errno != EINTR) return std::nullopt;
  }
}

}  // namespace platform
