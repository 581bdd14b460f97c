// How a model shows lengths; lengths themselves are always stored in metres.
#pragma once

#include <cstdint>

namespace model {

/// `length_unit`: 0 inches, 1 feet, 2 millimetres, 3 centimetres, 4 metres, 5 yards.
/// `decimals`: 0 to 6. `show_suffix`: whether the unit symbol follows a value.
struct UnitSettings {
  std::uint32_t length_unit = 4;
  std::uint32_t decimals = 3;
  bool show_suffix = true;

  /// Unit below 6 and decimals below 7; the suffix flag is not tested.
  [[nodiscard]] bool IsValid() const;

  friend bool operator==(const UnitSettings&, const UnitSettings&) = default;
};

}  // namespace model
