// Positions of ascending distinct ids, found in constant time where the ids are dense.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "model/Id.h"

namespace model::detail {

/// Where each id of an ascending, repeat-free list stands: a table over the id range when that
/// range is not much wider than the list (as for the ids one edit made or copies), bisection
/// otherwise. Refers to the list, which must outlive the index and stay as it is.
class SortedIdIndex {
 public:
  explicit SortedIdIndex(const std::vector<EntityId>& sorted) : ids_(sorted) {
    if (ids_.empty()) return;
    first_ = ids_.front().GetValue();
    const std::uint64_t width = ids_.back().GetValue() - first_ + 1;
    if (ids_.size() >= kNone || width > kDenseFactor * ids_.size() + kDenseSlack) return;
    dense_.assign(width, kNone);
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      dense_[ids_[i].GetValue() - first_] = static_cast<std::uint32_t>(i);
    }
  }

  /// The position of `id` in the list, or nothing.
  [[nodiscard]] std::optional<std::size_t> Find(EntityId id) const {
    if (!dense_.empty()) {
      const std::uint64_t at = id.GetValue() - first_;  // wraps past the range for lower ids
      if (at >= dense_.size() || dense_[at] == kNone) return std::nullopt;
      return dense_[at];
    }
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it == ids_.end() || *it != id) return std::nullopt;
    return static_cast<std::size_t>(it - ids_.begin());
  }

 private:
  static constexpr std::uint64_t kDenseFactor = 16;
  static constexpr std::uint64_t kDenseSlack = 1024;
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  const std::vector<EntityId>& ids_;
  std::uint64_t first_ = 0;
  std::vector<std::uint32_t> dense_;
};

}  // namespace model::detail
