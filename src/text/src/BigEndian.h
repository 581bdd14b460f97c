// Bounds-checked big-endian reads over font bytes (private to the text layer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace text::detail {

using Bytes = std::span<const std::uint8_t>;

/// Whether `count` bytes from `offset` lie inside `bytes`; sums are 64-bit, so none wraps.
[[nodiscard]] inline bool Inside(Bytes bytes, std::uint64_t offset, std::uint64_t count) {
  return offset <= bytes.size() && count <= bytes.size() - offset;
}

// Unchecked reads: callers establish Inside(bytes, offset, width) first.
[[nodiscard]] inline std::uint8_t U8(Bytes bytes, std::uint64_t offset) {
  return bytes[static_cast<std::size_t>(offset)];
}
[[nodiscard]] inline std::uint16_t U16(Bytes bytes, std::uint64_t offset) {
  return static_cast<std::uint16_t>((U8(bytes, offset) << 8) | U8(bytes, offset + 1));
}
[[nodiscard]] inline std::int16_t I16(Bytes bytes, std::uint64_t offset) {
  return static_cast<std::int16_t>(U16(bytes, offset));
}
[[nodiscard]] inline std::uint32_t U32(Bytes bytes, std::uint64_t offset) {
  return (static_cast<std::uint32_t>(U16(bytes, offset)) << 16) | U16(bytes, offset + 2);
}
/// A big-endian number of 1 to 4 bytes.
[[nodiscard]] inline std::uint32_t UN(Bytes bytes, std::uint64_t offset, unsigned width) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < width; ++i) value = (value << 8) | U8(bytes, offset + i);
  return value;
}

/// A four-byte table tag as a big-endian number.
[[nodiscard]] constexpr std::uint32_t Tag(const char (&name)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

inline constexpr std::uint32_t kCollectionTag = Tag("ttcf");
inline constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
inline constexpr std::uint32_t kOpenTypeCffVersion = Tag("OTTO");
inline constexpr std::uint32_t kAppleTrueTypeVersion = Tag("true");

}  // namespace text::detail
