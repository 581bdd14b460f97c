// Standard base64 (RFC 4648, "+/" alphabet, "=" padding, no line breaks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace base {

/// Encodes `bytes` as base64 into a string reserved once at its final length,
/// 4 * ceil(n / 3) characters; empty input gives an empty string.
std::string EncodeBase64(std::span<const std::uint8_t> bytes);
std::string EncodeBase64(std::span<const std::byte> bytes);

}  // namespace base
