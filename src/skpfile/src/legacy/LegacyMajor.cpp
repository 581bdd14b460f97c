// The major version from the header text.
#include "skpfile/src/legacy/LegacyMajor.h"

#include <algorithm>
#include <limits>
#include <regex>
#include <string>

namespace skpfile::detail {

// Drops the zero bytes from the first 96, which turns UTF-16 header text into plain characters,
// and takes the digits of the first "{digits." in it; "{17.2" gives 17.
LegacyResult<std::optional<std::int32_t>> find_legacy_major(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t i = 0; i < std::min<std::size_t>(96, bytes.size()); ++i) {
    if (bytes[i] != 0) text.push_back(static_cast<char>(bytes[i]));
  }
  static const std::regex kMajor(R"(\{(\d+)\.)");
  std::smatch match;
  if (!std::regex_search(text, match, kMajor)) return std::optional<std::int32_t>();
  const std::string digits = match[1].str();
  long long value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    // Tested after each digit, so value is still small enough that the next multiplication cannot
    // overflow a long long.
    if (value > std::numeric_limits<std::int32_t>::max()) {
      return RangeError("stoi argument out of range");
    }
  }
  return std::optional(static_cast<std::int32_t>(value));
}

LegacyResult<std::int32_t> legacy_major(std::span<const std::uint8_t> bytes) {
  const auto major = find_legacy_major(bytes);
  if (!major) return std::unexpected(major.error());
  // Here a missing number is an error, whereas find_legacy_major reports it as an empty value.
  if (!*major) return FormatError("invalid stoi argument");
  return **major;
}

}  // namespace skpfile::detail
