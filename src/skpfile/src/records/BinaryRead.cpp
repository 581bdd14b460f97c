// Bounded little-endian readers.
#include "skpfile/src/records/BinaryRead.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace skpfile {

namespace {

void CheckBounds(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t n) {
  if (!detail::HasBytes(bytes, offset, n)) detail::ThrowReadOutOfRange();
}

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

void detail::ThrowReadOutOfRange() { throw std::out_of_range("binary read exceeds buffer"); }

double read_f64(std::span<const std::uint8_t> bytes, std::size_t offset) {
  CheckBounds(bytes, offset, 8);
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[offset + i];
  return std::bit_cast<double>(bits);
}

std::uint64_t read_uint_le(std::span<const std::uint8_t> bytes, std::size_t offset,
                           std::size_t width) {
  CheckBounds(bytes, offset, width);
  if (width > 8) throw std::overflow_error("varint exceeds 64 bits");
  std::uint64_t value = 0;
  for (std::size_t i = width; i > 0; --i) value = (value << 8) | bytes[offset + i - 1];
  return value;
}

std::string hex_tag_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  CheckBounds(bytes, offset, 2);
  return {kDigits[bytes[offset] >> 4], kDigits[bytes[offset] & 15], kDigits[bytes[offset + 1] >> 4],
          kDigits[bytes[offset + 1] & 15]};
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace skpfile
