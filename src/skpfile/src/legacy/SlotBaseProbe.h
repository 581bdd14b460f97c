// Where the legacy walk starts and which slot numbers its first object may have had.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "skpfile/src/legacy/LegacyError.h"

namespace skpfile::detail {

/// The number a probe archive gives its first slot; far above any real one.
inline constexpr std::uint64_t kProbeSlotBase = 0x100000;

struct WalkStart {
  std::uint64_t position = 0;        ///< the first material, or the layer list's header
  std::uint32_t material_count = 0;
  std::vector<std::uint64_t> candidates;  ///< slot bases to try, in order, each once
};

/// Finds the first material or layer declaration and derives the slot base candidates; fails
/// on a file that offers none (the walker reports the failure as its cause).
[[nodiscard]] LegacyResult<WalkStart> probe_walk_start(std::span<const std::uint8_t> bytes,
                                                       std::int32_t major);

}  // namespace skpfile::detail
