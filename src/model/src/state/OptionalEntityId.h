// An optional entity id in the 8 bytes of the id itself, for the payload fields of records.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/Check.h"
#include "model/Id.h"

namespace model::detail {

/// Behaves as `std::optional<EntityId>` does and converts to and from it, in half its size.
/// Every id, `EntityId::Invalid()` included, is a value it can hold; "nothing" is the bit
/// pattern just below the invalid id's, which no entity reaches since ids count up from 0.
/// Holding that pattern as a value is refused by a check.
class OptionalEntityId {
 public:
  static constexpr std::uint64_t kNothingValue = EntityId::kInvalidValue - 1;

  constexpr OptionalEntityId() = default;
  constexpr OptionalEntityId(std::nullopt_t) {}  // NOLINT: converts as std::optional does
  OptionalEntityId(EntityId id) : id_(Checked(id)) {}  // NOLINT
  OptionalEntityId(const std::optional<EntityId>& id)  // NOLINT
      : id_(id ? Checked(*id) : EntityId(kNothingValue)) {}

  operator std::optional<EntityId>() const {  // NOLINT: reads as the optional it stands for
    return has_value() ? std::optional<EntityId>(id_) : std::nullopt;
  }

  constexpr bool has_value() const { return id_.GetValue() != kNothingValue; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr const EntityId& operator*() const { return id_; }
  constexpr const EntityId* operator->() const { return &id_; }
  /// For rewriting a held id in place; the id written must be a real one.
  constexpr EntityId& operator*() { return id_; }
  const EntityId& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return id_;
  }
  constexpr EntityId value_or(EntityId fallback) const { return has_value() ? id_ : fallback; }

  constexpr void reset() { id_ = EntityId(kNothingValue); }
  EntityId& emplace(EntityId id) {
    id_ = Checked(id);
    return id_;
  }

  friend constexpr bool operator==(const OptionalEntityId&, const OptionalEntityId&) = default;
  friend constexpr bool operator==(const OptionalEntityId& a, std::nullopt_t) {
    return !a.has_value();
  }
  friend constexpr bool operator==(const OptionalEntityId& a, EntityId b) {
    return a.has_value() && a.id_ == b;
  }
  friend bool operator==(const OptionalEntityId& a, const std::optional<EntityId>& b) {
    return b ? a == *b : !a.has_value();
  }
  /// Ordered as `std::optional<EntityId>` is: nothing before every id.
  friend constexpr std::strong_ordering operator<=>(const OptionalEntityId& a,
                                                    const OptionalEntityId& b) {
    if (a.has_value() != b.has_value()) return a.has_value() <=> b.has_value();
    return a.has_value() ? a.id_ <=> b.id_ : std::strong_ordering::equal;
  }

 private:
  static EntityId Checked(EntityId id) {
    CHECK(id.GetValue() != kNothingValue, "entity id {} is beyond any entity table", id.GetValue());
    return id;
  }

  EntityId id_{kNothingValue};
};

}  // namespace model::detail

/// Hashes as the `std::optional<EntityId>` it stands for.
template <>
struct std::hash<model::detail::OptionalEntityId> {
  std::size_t operator()(const model::detail::OptionalEntityId& id) const noexcept {
    return std::hash<std::optional<model::EntityId>>{}(id);
  }
};
