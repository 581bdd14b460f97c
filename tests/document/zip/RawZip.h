// Hand-made zip archives for tests. Every field can be set, so the damaged and hostile forms
// that no writer produces can be built from the record layouts alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ziptest {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);
/// Raw deflate (no zlib header) at the best compression.
Bytes RawDeflate(std::span<const std::uint8_t> content);
std::uint32_t Crc(std::span<const std::uint8_t> content);
/// `size` bytes that do not compress, the same for the same seed.
Bytes Noise(std::size_t size, std::uint32_t seed);

struct RawEntry {
  std::string name;  // bytes as stored, in both headers
  Bytes content;     // what the entry unpacks to
  Bytes payload;     // what follows the local header: content, or its deflate
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t versionMadeBy = 20;
  std::uint32_t externalAttributes = 0;
  // Central-directory values; unset ones follow from content and payload.
  std::optional<std::uint32_t> crc;
  std::optional<std::uint32_t> packedSize;
  std::optional<std::uint32_t> unpackedSize;
  std::optional<std::uint32_t> localOffset;
  std::optional<std::uint32_t> localSignature;
  std::optional<std::uint16_t> localNameLength;
  Bytes localExtra;
  // Zero CRC and sizes in the local header and a data descriptor after the payload.
  bool dataDescriptor = false;
};

RawEntry Stored(std::string name, Bytes content);
RawEntry Deflated(std::string name, Bytes content);

struct RawEnd {
  std::optional<std::uint16_t> disk;
  std::optional<std::uint16_t> directoryDisk;
  std::optional<std::uint16_t> entriesOnDisk;
  std::optional<std::uint16_t> entryCount;
  std::optional<std::uint32_t> directorySize;
  std::optional<std::uint32_t> directoryOffset;
  std::optional<std::uint32_t> firstCentralSignature;
  std::string comment;
  std::optional<std::uint16_t> commentLength;
};

/// `value` after `edit` has changed some of its fields.
template <class Record, class Edit>
Record With(Record value, Edit edit) {
  edit(value);
  return value;
}

template <class Edit>
RawEnd EndWith(Edit edit) {
  return With(RawEnd{}, edit);
}

/// Local records, then the central directory, then the end record.
Bytes BuildArchive(const std::vector<RawEntry>& entries, const RawEnd& end = {});

}  // namespace ziptest
