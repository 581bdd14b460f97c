// Membership of a set of ids as one bit per id between the lowest and the highest.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "model/Id.h"

namespace model::detail {

/// For a pass that asks about tens of thousands of ids: each question is one read from a
/// table an eighth of a byte per id wide, where a bisection of a sorted list would read from
/// memory several times. The table spans the lowest to the highest id given.
class DenseIdSet {
 public:
  DenseIdSet() = default;
  /// `ids` ascending (repeats allowed).
  explicit DenseIdSet(std::span<const EntityId> ids) {
    if (ids.empty()) return;
    *this = DenseIdSet(ids.front(), ids.back());
    for (EntityId id : ids) Add(id);
  }
  /// Holds nothing yet; `low` and `high` bound what Add is given.
  DenseIdSet(EntityId low, EntityId high)
      : low_(low.GetValue()), bits_((high.GetValue() - low.GetValue()) / 64 + 1, 0) {}
  void Add(EntityId id) {
    const std::uint64_t offset = id.GetValue() - low_;
    bits_[offset / 64] |= std::uint64_t{1} << (offset % 64);
  }
  [[nodiscard]] bool Has(EntityId id) const {
    if (id.GetValue() < low_) return false;
    const std::uint64_t offset = id.GetValue() - low_;
    return offset / 64 < bits_.size() && ((bits_[offset / 64] >> (offset % 64)) & 1) != 0;
  }
  /// The ids held, ascending, appended to `out`.
  void AppendTo(std::vector<EntityId>& out) const {
    for (std::size_t word = 0; word < bits_.size(); ++word) {
      for (std::uint64_t bits = bits_[word]; bits != 0; bits &= bits - 1) {
        out.push_back(EntityId(low_ + 64 * word + static_cast<std::uint64_t>(std::countr_zero(bits))));
      }
    }
  }

 private:
  std::uint64_t low_ = 0;
  std::vector<std::uint64_t> bits_;
};

}  // namespace model::detail
