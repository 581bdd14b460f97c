/*
 * Narrows parsed JSON numbers and plain doubles to 32-bit integers and floats, testing the range
 * before each cast that could leave it. The JSON versions switch on how the library stored the
 * number and hand stored doubles to the plain-double versions, while integers are handled in place
 * because a detour through double could round them.
 */
#include "plugincontract/JsonNumbers.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace plugincontract {
namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

}  // namespace

std::int32_t SaturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  // Both limits are exact as doubles, so a value that passes these tests fits once its fraction is
  // cut: 2147483646.9 gives 2147483646, and 3e9 stops at 2147483647.
  if (value <= static_cast<double>(kIntMin)) return kIntMin;
  if (value >= static_cast<double>(kIntMax)) return kIntMax;
  return static_cast<std::int32_t>(value);
}

float ClampToFloat(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > static_cast<double>(FLT_MAX)) return FLT_MAX;
  if (value < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
  return static_cast<float>(value);
}

std::int32_t NarrowToInt32(const nlohmann::json& number) {
  switch (number.type()) {
    case nlohmann::json::value_t::number_integer: {
      const std::int64_t v = number.get_ref<const nlohmann::json::number_integer_t&>();
      if (v < kIntMin) return kIntMin;
      if (v > kIntMax) return kIntMax;
      return static_cast<std::int32_t>(v);
    }
    case nlohmann::json::value_t::number_unsigned: {
      const std::uint64_t v = number.get_ref<const nlohmann::json::number_unsigned_t&>();
      return v > static_cast<std::uint64_t>(kIntMax) ? kIntMax : static_cast<std::int32_t>(v);
    }
    case nlohmann::json::value_t::number_float:
      return SaturateToInt32(number.get_ref<const nlohmann::json::number_float_t&>());
    default:
      return 0;
  }
}

float NarrowToFloat(const nlohmann::json& number) {
  switch (number.type()) {
    case nlohmann::json::value_t::number_integer:
      // No clamp is needed, since every 64-bit integer lies inside the float range; only precision
      // is lost, as when 16777217 becomes 16777216.
      return static_cast<float>(number.get_ref<const nlohmann::json::number_integer_t&>());
    case nlohmann::json::value_t::number_unsigned:
      return static_cast<float>(number.get_ref<const nlohmann::json::number_unsigned_t&>());
    case nlohmann::json::value_t::number_float:
      return ClampToFloat(number.get_ref<const nlohmann::json::number_float_t&>());
    default:
      return 0.0f;
  }
}

}  // namespace plugincontract
