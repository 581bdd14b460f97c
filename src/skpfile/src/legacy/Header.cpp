// Header recognition and the metadata entry's unit text.
#include "skpfile/src/legacy/Header.h"

#include "skpfile/src/records/BinaryRead.h"
#include "skpfile/src/records/TextNumbers.h"

namespace skpfile {
namespace {

// Recognises the file header, cuts the braced version text out of it and decides from the major
// number whether the file is a legacy one. Input that does not fit gives false, "unknown" or an
// empty optional. The unit text comes from a separate walk over tagged records that works on views
// of the caller's bytes.
constexpr std::size_t kHeaderTextEnd = 511;
constexpr std::int32_t kFirstZipMajor = 21;

// Payload of the first record of `level` whose two tag bytes are `a` `b`.
std::optional<std::span<const std::uint8_t>> FirstPayload(std::span<const std::uint8_t> level,
                                                          std::uint8_t a, std::uint8_t b) {
  std::size_t pos = 0;
  // A record is two tag bytes, a u32 length and the payload. pos never passes the end, because
  // each length is checked before it is added, so the subtraction cannot wrap.
  while (level.size() - pos >= 6) {
    const std::size_t length = read_u32(level, pos + 2);
    if (length > level.size() - pos - 6) break;
    if (level[pos] == a && level[pos + 1] == b) return level.subspan(pos + 6, length);
    pos += 6 + length;
  }
  return std::nullopt;
}

}  // namespace

bool has_skp_magic(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0xFF &&
         bytes[3] == 0x0E;
}

std::string read_version_string(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  if (size < 7) return "unknown";
  std::size_t i = 4;
  while (!(bytes[i] == 0xFF && bytes[i + 1] == 0xFE && bytes[i + 2] == 0xFF)) {
    // Checked before i moves on, so that the next pass can still read bytes[i + 2].
    if (i + 3 >= size || i == kHeaderTextEnd) return "unknown";
    ++i;
  }
  std::string text;
  // Starts behind the three marker bytes and the length byte, then takes the low byte of each
  // UTF-16 unit.
  for (std::size_t j = i + 4; j <= kHeaderTextEnd && j + 1 < size; j += 2) {
    if (bytes[j] != 0) text.push_back(static_cast<char>(bytes[j]));
  }
  const std::size_t open = text.find('{');
  if (open == std::string::npos) return "unknown";
  const std::size_t close = text.find('}', open);
  if (close == std::string::npos) return "unknown";
  return text.substr(open, close - open + 1);
}

bool is_legacy_container(std::span<const std::uint8_t> bytes) {
  if (!has_skp_magic(bytes)) return false;
  const std::string version = read_version_string(bytes);
  const std::size_t dot = version.find('.');
  if (version.size() < 2 || dot == std::string::npos) return false;
  // For "{20.1.2}" the dot is at 3, so substr(1, 2) gives "20", which is below 21.
  const std::optional<std::int32_t> major =
      detail::to_int(std::string_view(version).substr(1, dot - 1));
  return major && *major < kFirstZipMajor;
}

std::optional<std::string> read_meta_units(std::span<const std::uint8_t> bytes) {
  // Each "6400" level is read in place: nesting costs neither stack nor copies.
  std::span<const std::uint8_t> level = bytes;
  while (const auto inner = FirstPayload(level, 0x64, 0x00)) level = *inner;
  const auto units = FirstPayload(level, 0x6D, 0x00);
  if (!units) return std::nullopt;
  return std::string(units->begin(), units->end());
}

}  // namespace skpfile
