// The layer list of a legacy archive: consecutive layer objects, with null tags between.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "skpfile/src/legacy/LegacyError.h"
#include "skpfile/src/legacy/TagProbes.h"

namespace skpfile {
struct V;
namespace detail {

class Archive;

/// A record of a list with the slot it was read into.
struct SlotRecord {
  std::uint64_t slot = 0;
  std::shared_ptr<V> record;
};

/// Reads layer objects while the tag at the cursor starts one; the cursor ends on the first
/// tag that does not. Each output is filled when given.
[[nodiscard]] LegacyResult<> read_layer_list(Archive& archive, std::vector<std::uint64_t>* slots,
                                             std::vector<SlotRecord>* layers, LayerProbe probe);

}  // namespace detail
}  // namespace skpfile
