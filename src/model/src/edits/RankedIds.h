// A set of ids of one range, one bit per id, that numbers its ids in ascending order: the
// count of ids before each word of bits gives any id's number, and the ids from any number on.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/Id.h"

namespace model::detail {

class RankedIds {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  RankedIds() = default;
  /// An empty set over the ids [begin, end); the range holds fewer than kNone ids.
  RankedIds(std::uint64_t begin, std::uint64_t end) : begin_(begin), end_(end), bits_((end - begin + 63) / 64, 0) {}

  /// Adds `id`, which lies in the range; then Number is wrong until Count.
  void Insert(EntityId id) {
    const std::uint64_t at = id.GetValue() - begin_;
    bits_[at / 64] |= std::uint64_t{1} << (at % 64);
  }

  /// Counts the ids before each word, after the last Insert.
  void Count() {
    before_.resize(bits_.size());
    std::uint32_t count = 0;
    for (std::size_t word = 0; word < bits_.size(); ++word) {
      before_[word] = count;
      count += static_cast<std::uint32_t>(std::popcount(bits_[word]));
    }
    size_ = count;
  }

  [[nodiscard]] std::uint64_t size() const { return size_; }

  /// How many ids of the set lie below `id`, or kNone when `id` is not in the set.
  [[nodiscard]] std::uint32_t Number(EntityId id) const {
    if (id.GetValue() < begin_ || id.GetValue() >= end_) return kNone;
    const std::uint64_t at = id.GetValue() - begin_;
    const std::uint64_t word = bits_[at / 64];
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    if ((word & bit) == 0) return kNone;
    return before_[at / 64] + static_cast<std::uint32_t>(std::popcount(word & (bit - 1)));
  }

  /// `visit` for the ids numbered from `first` to before `last` (at most size()), ascending,
  /// until it returns false.
  template <typename Visit>
  void ForEach(std::uint64_t first, std::uint64_t last, const Visit& visit) const {
    if (first >= last) return;
    // The word of the first-th id: the last one with at most `first` ids before it.
    std::size_t word = static_cast<std::size_t>(std::ranges::upper_bound(before_, first) - before_.begin()) - 1;
    std::uint64_t rest = bits_[word];
    for (std::uint64_t skip = first - before_[word]; skip > 0; --skip) rest &= rest - 1;
    for (std::uint64_t k = first; k < last; ++k) {
      while (rest == 0) rest = bits_[++word];
      const EntityId id(begin_ + 64 * word + static_cast<std::uint64_t>(std::countr_zero(rest)));
      rest &= rest - 1;
      if (!visit(id)) return;
    }
  }

 private:
  std::uint64_t begin_ = 0;
  std::uint64_t end_ = 0;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> before_;
  std::uint64_t size_ = 0;
};

}  // namespace model::detail
