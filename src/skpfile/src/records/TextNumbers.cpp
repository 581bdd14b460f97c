// Locale-free forms of stoi, stoll and stod that answer empty instead of throwing.
#include "skpfile/src/records/TextNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace skpfile::detail {
namespace {

std::string_view SkipSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  return text.substr(i);
}

// Sign and decimal digits into a value between `low` and `high`.
std::optional<std::int64_t> ReadInteger(std::string_view text, std::int64_t low,
                                        std::int64_t high) {
  text = SkipSpace(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Magnitudes up to 2^63 fit in the unsigned accumulator; beyond, the text is out of range.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  std::size_t digits = 0;
  bool overflow = false;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    ++digits;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (kLimit - d) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + d;
    }
  }
  if (digits == 0 || overflow) return std::nullopt;
  if (negative) {
    if (magnitude > static_cast<std::uint64_t>(-(low + 1)) + 1) return std::nullopt;
    return magnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                               : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > static_cast<std::uint64_t>(high)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::optional<std::int32_t> to_int(std::string_view text) {
  const auto value = ReadInteger(text, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<std::int64_t> to_int64(std::string_view text) {
  return ReadInteger(text, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max());
}

std::optional<double> to_double(std::string_view text) {
  text = SkipSpace(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  double value = 0.0;
  std::from_chars_result r{};
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) {
    r = std::from_chars(text.data() + 2, text.data() + text.size(), value,
                        std::chars_format::hex);
    if (r.ec == std::errc::invalid_argument) {
      value = 0.0;  // "0x" without hexadecimal digits reads as the 0 before the x
      r.ec = std::errc{};
    }
  } else {
    r = std::from_chars(text.data(), text.data() + text.size(), value);
  }
  if (r.ec != std::errc{} || std::isnan(value)) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace skpfile::detail
