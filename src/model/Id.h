// Typed 64-bit ids; an entity id is the entity's index in its model's entity table.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <limits>

namespace model {

struct EntityIdTag {};

/// All 64 bits set is the invalid id, which never resolves.
template <typename Tag>
class Id {
 public:
  static constexpr std::uint64_t kInvalidValue = std::numeric_limits<std::uint64_t>::max();

  constexpr Id() = default;
  constexpr explicit Id(std::uint64_t value) : value_(value) {}

  static constexpr Id Invalid() { return Id(); }
  constexpr std::uint64_t GetValue() const { return value_; }
  constexpr bool IsValid() const { return value_ != kInvalidValue; }

  friend constexpr bool operator==(Id, Id) = default;
  friend constexpr auto operator<=>(Id, Id) = default;

 private:
  std::uint64_t value_ = kInvalidValue;
};

using EntityId = Id<EntityIdTag>;

}  // namespace model

template <typename Tag>
struct std::hash<model::Id<Tag>> {
  std::size_t operator()(model::Id<Tag> id) const noexcept {
    return std::hash<std::uint64_t>{}(id.GetValue());
  }
};
