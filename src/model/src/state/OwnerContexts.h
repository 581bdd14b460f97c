// The owning context of each entity id, four bytes an id: a context index, or none.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "base/Check.h"

namespace model::detail {

inline constexpr std::uint64_t kNoContext = ~std::uint64_t{0};

/// Reads and takes context indexes as 64-bit values, kNoContext for none; holds each in 32
/// bits, as a model cannot hold 2^32 - 1 contexts.
class OwnerContexts {
 public:
  [[nodiscard]] std::size_t size() const { return owners_.size(); }
  [[nodiscard]] bool empty() const { return owners_.empty(); }
  void resize(std::size_t count, std::uint64_t context) { owners_.resize(count, Narrow(context)); }
  void assign(std::size_t count, std::uint64_t context) { owners_.assign(count, Narrow(context)); }
  void reserve(std::size_t count) { owners_.reserve(count); }
  [[nodiscard]] std::size_t capacity() const { return owners_.capacity(); }

  /// The owner of id `index` (below size()), or kNoContext.
  [[nodiscard]] std::uint64_t Get(std::size_t index) const {
    const std::uint32_t owner = owners_[index];
    return owner == kNone ? kNoContext : owner;
  }
  void Set(std::size_t index, std::uint64_t context) { owners_[index] = Narrow(context); }
  [[gnu::always_inline]] void Prefetch(std::size_t index) const { __builtin_prefetch(&owners_[index]); }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  static std::uint32_t Narrow(std::uint64_t context) {
    if (context == kNoContext) return kNone;
    CHECK(context < kNone, "context {} is past the owner index range", context);
    return static_cast<std::uint32_t>(context);
  }

  std::vector<std::uint32_t> owners_;
};

}  // namespace model::detail
