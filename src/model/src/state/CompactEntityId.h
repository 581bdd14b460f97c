// An entity id in 4 bytes, for the id fields of the most numerous records (edges and edge
// uses), so that their payloads leave a record small.
#pragma once

#include <compare>
#include <cstdint>
#include <concepts>
#include <functional>
#include <type_traits>

#include "base/Check.h"
#include "model/Id.h"

namespace model::detail {

/// Converts to and from `EntityId` and reads as one. It holds the ids below `kLimit` and the
/// invalid id; a table never reaches `kLimit` entities (their records alone would take more
/// than a hundred gigabytes), and holding an id at or past it is refused by a check.
class CompactEntityId {
 public:
  static constexpr std::uint64_t kLimit = 0xffff'fffeu;

  constexpr CompactEntityId() = default;
  CompactEntityId(EntityId id) : bits_(Checked(id)) {}  // NOLINT: converts as the id it holds

  constexpr operator EntityId() const {  // NOLINT: reads as the id it holds
    return bits_ == kInvalidBits ? EntityId::Invalid() : EntityId(bits_);
  }

  constexpr std::uint64_t GetValue() const { return EntityId(*this).GetValue(); }
  constexpr bool IsValid() const { return bits_ != kInvalidBits; }

  friend constexpr bool operator==(CompactEntityId, CompactEntityId) = default;
  friend constexpr bool operator==(CompactEntityId a, EntityId b) { return EntityId(a) == b; }
  friend constexpr std::strong_ordering operator<=>(CompactEntityId a, CompactEntityId b) {
    return EntityId(a) <=> EntityId(b);
  }
  friend constexpr std::strong_ordering operator<=>(CompactEntityId a, EntityId b) {
    return EntityId(a) <=> b;
  }

 private:
  static constexpr std::uint32_t kInvalidBits = 0xffff'ffffu;

  static std::uint32_t Checked(EntityId id) {
    if (!id.IsValid()) return kInvalidBits;
    CHECK(id.GetValue() < kLimit, "entity id {} is beyond any entity table", id.GetValue());
    return static_cast<std::uint32_t>(id.GetValue());
  }

  std::uint32_t bits_ = kInvalidBits;
};

static_assert(sizeof(CompactEntityId) == 4);

}  // namespace model::detail

/// Hashes as the `EntityId` it holds.
template <>
struct std::hash<model::detail::CompactEntityId> {
  std::size_t operator()(model::detail::CompactEntityId id) const noexcept {
    return std::hash<model::EntityId>{}(id);
  }
};

// A compact id and a full id meet as a full id, so that range algorithms compare them.
template <>
struct std::common_type<model::detail::CompactEntityId, model::EntityId> {
  using type = model::EntityId;
};
template <>
struct std::common_type<model::EntityId, model::detail::CompactEntityId> {
  using type = model::EntityId;
};
template <template <typename> typename TQual, template <typename> typename UQual>
struct std::basic_common_reference<model::detail::CompactEntityId, model::EntityId, TQual, UQual> {
  using type = model::EntityId;
};
template <template <typename> typename TQual, template <typename> typename UQual>
struct std::basic_common_reference<model::EntityId, model::detail::CompactEntityId, TQual, UQual> {
  using type = model::EntityId;
};
