// Watches the largest single operator-new request made on this thread while a probe lives.
#pragma once

#include <cstddef>

namespace testing_support {

/// Probes do not nest; the test executable replaces the global operator new to feed them.
class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  /// Bytes of the largest request since the probe was made.
  [[nodiscard]] std::size_t Largest() const;
};

}  // namespace testing_support
