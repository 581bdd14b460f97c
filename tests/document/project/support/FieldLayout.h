// Where a table's fields lie in a project buffer, read from the vtables by hand: for the
// tests that pin which fields are written and in what order.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace projecttest {

/// Position of a table inside `bytes`.
inline std::size_t TablePosition(std::span<const std::uint8_t> bytes, const void* table) {
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(table) - bytes.data());
}

inline std::size_t VtablePosition(std::span<const std::uint8_t> bytes, const void* table) {
  const std::size_t position = TablePosition(bytes, table);
  std::int32_t back = 0;
  std::memcpy(&back, bytes.data() + position, 4);
  return static_cast<std::size_t>(static_cast<std::int64_t>(position) - back);
}

/// The field's offset from the table's start; 0 when the field is absent.
inline std::uint16_t FieldOffset(std::span<const std::uint8_t> bytes, const void* table, int slot) {
  const std::size_t vtable = VtablePosition(bytes, table);
  std::uint16_t vtableSize = 0;
  std::memcpy(&vtableSize, bytes.data() + vtable, 2);
  const std::size_t entry = 4 + 2 * static_cast<std::size_t>(slot);
  if (entry + 2 > vtableSize) return 0;
  std::uint16_t offset = 0;
  std::memcpy(&offset, bytes.data() + vtable + entry, 2);
  return offset;
}

inline std::uint16_t VtableSize(std::span<const std::uint8_t> bytes, const void* table) {
  std::uint16_t size = 0;
  std::memcpy(&size, bytes.data() + VtablePosition(bytes, table), 2);
  return size;
}

}  // namespace projecttest
