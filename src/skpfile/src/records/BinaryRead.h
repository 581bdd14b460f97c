// Bounded little-endian readers over a byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace skpfile {

namespace detail {
/// Throws std::out_of_range "binary read exceeds buffer".
[[noreturn]] void ThrowReadOutOfRange();
/// Whether `n` bytes lie at `offset` (a subtraction, not a sum that could wrap).
[[nodiscard]] inline bool HasBytes(std::span<const std::uint8_t> bytes, std::size_t offset,
                                   std::size_t n) {
  return offset <= bytes.size() && bytes.size() - offset >= n;
}
}  // namespace detail

/// Each reader throws std::out_of_range "binary read exceeds buffer" unless offset ≤ size and
/// the bytes are there. The two the record walks call per record are inline.
[[nodiscard]] inline std::uint16_t read_u16(std::span<const std::uint8_t> bytes,
                                            std::size_t offset) {
  if (!detail::HasBytes(bytes, offset, 2)) detail::ThrowReadOutOfRange();
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
[[nodiscard]] inline std::uint32_t read_u32(std::span<const std::uint8_t> bytes,
                                            std::size_t offset) {
  if (!detail::HasBytes(bytes, offset, 4)) detail::ThrowReadOutOfRange();
  return static_cast<std::uint32_t>(bytes[offset]) |
         (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}
[[nodiscard]] double read_f64(std::span<const std::uint8_t> bytes, std::size_t offset);
/// `width` bytes, least significant first; a width over 8 throws std::overflow_error
/// "varint exceeds 64 bits" (after the bound check).
[[nodiscard]] std::uint64_t read_uint_le(std::span<const std::uint8_t> bytes, std::size_t offset,
                                         std::size_t width);
/// The whole span as an unsigned little-endian integer (0 for none).
[[nodiscard]] inline std::uint64_t read_value(std::span<const std::uint8_t> bytes) {
  return read_uint_le(bytes, 0, bytes.size());
}
/// Tag text of the two bytes at offset: "C409" for the bytes C4 09.
[[nodiscard]] std::string hex_tag_at(std::span<const std::uint8_t> bytes, std::size_t offset);
/// Uppercase hexadecimal, two digits per byte.
[[nodiscard]] std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace skpfile
