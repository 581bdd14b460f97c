// What one purge of unused entities erased.
#pragma once

#include <cstdint>

namespace model {

struct PurgeCounts {
  std::uint64_t definitions = 0;
  std::uint64_t materials = 0;
  std::uint64_t layers = 0;

  friend bool operator==(const PurgeCounts&, const PurgeCounts&) = default;
};

}  // namespace model
