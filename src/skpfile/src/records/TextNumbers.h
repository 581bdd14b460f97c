// Numbers read from text the way the standard library's stoi, stoll and stod read them, but
// without exceptions and without the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace skpfile::detail {

/// Leading white space (space, \t, \n, \v, \f, \r) skipped, an optional sign, then decimal
/// digits up to the first other character. No digits, or a number outside the type: empty.
[[nodiscard]] std::optional<std::int32_t> to_int(std::string_view text);
[[nodiscard]] std::optional<std::int64_t> to_int64(std::string_view text);

/// Leading white space skipped, an optional sign, then the longest decimal or hexadecimal
/// ("0x") number, "inf" or "infinity". Nothing readable, a NaN, or a value too large or too
/// small for a double to hold (subnormal values are kept): empty.
[[nodiscard]] std::optional<double> to_double(std::string_view text);

/// The C locale's white space: space, \t, \n, \v, \f, \r.
[[nodiscard]] constexpr bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace skpfile::detail
