// Watches operator-new requests made on this thread while a probe lives: the largest single
// request and the peak of bytes in use above what was in use when the probe started.
#pragma once

#include <cstddef>

namespace testing_support {

/// Probes do not nest; the test executable links AllocationProbe.cpp, which replaces the
/// global operator new and delete to feed them.
class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  /// Bytes of the largest request since the probe was made.
  [[nodiscard]] std::size_t Largest() const;
  /// Highest count of bytes allocated and not yet freed since the probe was made (blocks
  /// freed during the probe that were allocated before it count against the peak's base).
  [[nodiscard]] std::size_t PeakInUse() const;
};

}  // namespace testing_support
