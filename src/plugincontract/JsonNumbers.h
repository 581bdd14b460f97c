// Numbers read from plugin JSON, narrowed to the widths the records keep without undefined
// behaviour: integers saturate at the 32-bit limits, doubles beyond the float range become
// plus or minus FLT_MAX, and values in range are unchanged.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace plugincontract {

/// `number` as a 32-bit integer: integers and doubles saturate at the limits, a double's
/// fraction is cut toward zero, NaN gives 0. Zero for anything that is not a number.
[[nodiscard]] std::int32_t NarrowToInt32(const nlohmann::json& number);

/// `number` as a float: doubles beyond the float range become plus or minus FLT_MAX, NaN
/// stays NaN. Zero for anything that is not a number.
[[nodiscard]] float NarrowToFloat(const nlohmann::json& number);

/// The same narrowings of a plain double.
[[nodiscard]] std::int32_t SaturateToInt32(double value);
[[nodiscard]] float ClampToFloat(double value);

}  // namespace plugincontract
