// Hand-made zip archives for tests.
#include "document/zip/RawZip.h"

#include <zlib.h>

#include <stdexcept>

namespace ziptest {
namespace {

// Writes zip archives byte by byte from entries and an end record whose fields can be overridden,
// so that tests can state false values. Stored and Deflated pair an entry's content with its
// payload, and BuildArchive then writes the local headers and data, the directory and the end
// record. Fields left unset are worked out from the content and payload. Numbers go out low byte
// first through two small helpers, as zip requires on any machine.
void Put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first: 0x04034B50 becomes 50 4B 03 04.
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes RawDeflate(std::span<const std::uint8_t> content) {
  // Zeroed because deflateInit2 reads the allocator fields; null there selects zlib's own.
  z_stream s{};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
  // what a zip entry holds.
  if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // Room for the worst case, so that one call with Z_FINISH can complete the stream.
  Bytes out(deflateBound(&s, content.size()));
  s.next_in = const_cast<Bytef*>(content.data());
  s.avail_in = static_cast<uInt>(content.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  // Checked after deflateEnd, so that throwing doesn't leak the stream's state.
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::uint32_t Crc(std::span<const std::uint8_t> content) {
  return static_cast<std::uint32_t>(crc32_z(0, content.data(), content.size()));
}

// The same size and seed give the same bytes on every run, so failures repeat.
Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes b(size);
  for (auto& byte : b) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a sequence repeat after few steps. With
    // seed 1 the first step gives 1,015,568,748, whose top byte is 60.
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return b;
}

RawEntry Stored(std::string name, Bytes content) {
  RawEntry e;
  e.name = std::move(name);
  // Copied before the next line moves the content away.
  e.payload = content;
  e.content = std::move(content);
  return e;
}

RawEntry Deflated(std::string name, Bytes content) {
  RawEntry e;
  e.name = std::move(name);
  e.method = 8;
  // Has to read the content before it is moved.
  e.payload = RawDeflate(content);
  e.content = std::move(content);
  return e;
}

Bytes BuildArchive(const std::vector<RawEntry>& entries, const RawEnd& end) {
  Bytes out;
  Bytes directory;
  bool first = true;
  for (const RawEntry& e : entries) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    // Taken from the content and not the payload, so a test that damages the payload keeps the CRC
    // of the sound data.
    const std::uint32_t crc = e.crc.value_or(Crc(e.content));
    const std::uint32_t packed =
        e.packedSize.value_or(static_cast<std::uint32_t>(e.payload.size()));
    const std::uint32_t unpacked =
        e.unpackedSize.value_or(static_cast<std::uint32_t>(e.content.size()));
    const std::uint16_t flags = e.flags | (e.dataDescriptor ? 0x0008 : 0);

    Put32(out, e.localSignature.value_or(0x04034B50));
    Put16(out, 20);
    Put16(out, flags);
    Put16(out, e.method);
    Put16(out, 0);
    Put16(out, 0x0021);
    // With a descriptor, the local header holds zeros and the true values follow the data.
    Put32(out, e.dataDescriptor ? 0 : crc);
    Put32(out, e.dataDescriptor ? 0 : packed);
    Put32(out, e.dataDescriptor ? 0 : unpacked);
    Put16(out, e.localNameLength.value_or(static_cast<std::uint16_t>(e.name.size())));
    Put16(out, static_cast<std::uint16_t>(e.localExtra.size()));
    PutText(out, e.name);
    out.insert(out.end(), e.localExtra.begin(), e.localExtra.end());
    out.insert(out.end(), e.payload.begin(), e.payload.end());
    if (e.dataDescriptor) {
      Put32(out, 0x08074B50);
      Put32(out, crc);
      Put32(out, packed);
      Put32(out, unpacked);
    }

    // The override reaches the first record alone.
    Put32(directory, first && end.firstCentralSignature ? *end.firstCentralSignature : 0x02014B50);
    first = false;
    Put16(directory, e.versionMadeBy);
    Put16(directory, 20);
    Put16(directory, flags);
    Put16(directory, e.method);
    Put16(directory, 0);
    Put16(directory, 0x0021);
    Put32(directory, crc);
    Put32(directory, packed);
    Put32(directory, unpacked);
    // The name's real length, even when the local header is given a false one.
    Put16(directory, static_cast<std::uint16_t>(e.name.size()));
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, e.externalAttributes);
    // The place where this entry's local header began, noted before it was written.
    Put32(directory, e.localOffset.value_or(offset));
    PutText(directory, e.name);
  }
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  const auto count = static_cast<std::uint16_t>(entries.size());
  out.insert(out.end(), directory.begin(), directory.end());
  Put32(out, 0x06054B50);
  Put16(out, end.disk.value_or(0));
  Put16(out, end.directoryDisk.value_or(0));
  Put16(out, end.entriesOnDisk.value_or(count));
  Put16(out, end.entryCount.value_or(count));
  // The size and offset describe the directory as written unless overridden; a false value changes
  // no other byte.
  Put32(out, end.directorySize.value_or(static_cast<std::uint32_t>(directory.size())));
  Put32(out, end.directoryOffset.value_or(directoryOffset));
  Put16(out, end.commentLength.value_or(static_cast<std::uint16_t>(end.comment.size())));
  PutText(out, end.comment);
  return out;
}

}  // namespace ziptest
