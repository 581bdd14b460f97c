// The face probe: collection header, table directories and 'name' tables read by range.
#include "text/FontReader.h"

#include <algorithm>
#include <limits>

#include "text/src/BigEndian.h"

namespace text {
namespace {

using detail::Tag;

// Limits the faces probed for one file, since each costs several reads.
constexpr std::uint32_t kMaxCollectionFaces = 256;
// 1 MiB. Without a limit, a table length taken from the file could ask for up to 4 GiB of memory.
constexpr std::uint64_t kMaxNameTableBytes = 0x100000;
// Chunk of the incremental read, so a count that the stream cannot fill is never reserved.
constexpr std::uint64_t kReadChunk = 1 << 16;

// What one pass over a table directory has found. The flags record presence alone; just the 'name'
// table's position is kept, because it is the one table the probe reads.
struct FaceTables {
  bool glyf = false, loca = false, cff = false, cmap = false, head = false, hhea = false,
       hmtx = false;
  std::uint64_t nameOffset = 0;
  std::uint64_t nameLength = 0;
  bool hasName = false;
};

// Reads the 12-byte header, the directory and the 'name' table, and no glyph data, which keeps a
// scan of many fonts cheap. The deeper checks are left to ParseFontFile. Gives nothing for a face
// that can't be used or has no family name.
std::optional<FontNames> ProbeFace(std::istream& in, std::uint64_t faceOffset,
                                   std::uint64_t fileSize) {
  // The first test guards the unsigned subtraction in the second, which would wrap to a huge value
  // for an offset past the end.
  if (faceOffset > fileSize || fileSize - faceOffset < 12) return std::nullopt;
  auto header = ReadFileRange(in, faceOffset, 12);
  if (!header) return std::nullopt;
  const detail::Bytes head(*header);
  const std::uint32_t version = detail::U32(head, 0);
  if (version != detail::kTrueTypeVersion && version != detail::kOpenTypeCffVersion &&
      version != detail::kAppleTrueTypeVersion) {
    return std::nullopt;
  }
  const std::uint64_t numTables = detail::U16(head, 4);
  const std::uint64_t directoryBytes = 16 * numTables;
  // The check above ensures at least 12 bytes after `faceOffset`, so this subtraction can't wrap.
  // A count of 20 tables needs 320 more bytes.
  if (fileSize - faceOffset - 12 < directoryBytes) return std::nullopt;
  auto directory = ReadFileRange(in, faceOffset + 12, directoryBytes);
  if (!directory) return std::nullopt;

  FaceTables tables;
  const detail::Bytes records(*directory);
  for (std::uint64_t i = 0; i < numTables; ++i) {
    const std::uint64_t record = 16 * i;
    const std::uint32_t tag = detail::U32(records, record);
    const std::uint64_t offset = detail::U32(records, record + 8);
    const std::uint64_t length = detail::U32(records, record + 12);
    // Table offsets count from the start of the file, also within a collection. Both values come
    // from 32-bit fields, so their 64-bit sum can't overflow. One table out of range rejects the
    // whole face.
    if (offset + length > fileSize) return std::nullopt;
    switch (tag) {
      case Tag("glyf"): tables.glyf = true; break;
      case Tag("loca"): tables.loca = true; break;
      case Tag("CFF "): tables.cff = true; break;
      case Tag("cmap"): tables.cmap = true; break;
      case Tag("head"): tables.head = true; break;
      case Tag("hhea"): tables.hhea = true; break;
      case Tag("hmtx"): tables.hmtx = true; break;
      case Tag("name"):
        tables.hasName = true;
        tables.nameOffset = offset;
        tables.nameLength = length;
        break;
      default: break;
    }
  }
  // Outlines come either as 'glyf', which needs 'loca' to locate the glyphs, or as 'CFF '.
  const bool outlines = (tables.glyf && tables.loca) || tables.cff;
  if (!outlines || !tables.cmap || !tables.head || !tables.hhea || !tables.hmtx || !tables.hasName) {
    return std::nullopt;
  }
  if (tables.nameLength < 1 || tables.nameLength > kMaxNameTableBytes) return std::nullopt;
  auto nameTable = ReadFileRange(in, tables.nameOffset, tables.nameLength);
  if (!nameTable) return std::nullopt;
  auto names = ReadFontNames(*nameTable);
  // Faces whose family name starts with a dot are kept out of the list.
  if (!names || names->family.starts_with('.')) return std::nullopt;
  return names;
}

}  // namespace

// Returns exactly `count` bytes or nothing, never a shorter piece. The stream's position and state
// afterwards are not restored, so callers give an absolute offset each time.
std::optional<std::vector<std::uint8_t>> ReadFileRange(std::istream& in, std::uint64_t offset,
                                                       std::uint64_t count) {
  // An earlier read that ran past the end leaves the stream failed, and seekg would then do
  // nothing. Clearing first lets the next face be probed after a bad one.
  in.clear();
  if (count == 0) return std::vector<std::uint8_t>{};
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max());
  if (offset > kMaxOffset) return std::nullopt;
  in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < count) {
    // The buffer grows by at most 64 KiB before each read: 150,000 bytes take reads of 65,536,
    // 65,536 and 18,928.
    const std::uint64_t chunk = std::min<std::uint64_t>(kReadChunk, count - bytes.size());
    const std::size_t start = bytes.size();
    bytes.resize(start + static_cast<std::size_t>(chunk));
    in.read(reinterpret_cast<char*>(bytes.data() + start), static_cast<std::streamsize>(chunk));
    if (static_cast<std::uint64_t>(in.gcount()) != chunk) return std::nullopt;
  }
  return bytes;
}

// Pairs each usable face with its index in the file. Faces that fail are left out without
// renumbering, so the indices can have gaps, such as 0 and 2.
std::vector<std::pair<std::uint32_t, FontNames>> ProbeFontFaces(std::istream& in,
                                                                std::uint64_t fileSize) {
  std::vector<std::pair<std::uint32_t, FontNames>> faces;
  if (fileSize < 12) return faces;
  auto header = ReadFileRange(in, 0, 12);
  if (!header) return faces;
  const detail::Bytes head(*header);

  std::vector<std::uint64_t> faceOffsets;
  // In a collection the face count is at byte 8 and the 32-bit face offsets follow from byte 12.
  // Three faces take bytes 12 to 23.
  if (detail::U32(head, 0) == detail::kCollectionTag) {
    const std::uint32_t numFonts = detail::U32(head, 8);
    if (numFonts == 0 || numFonts > kMaxCollectionFaces) return faces;
    const std::uint64_t listBytes = 4ull * numFonts;
    if (fileSize - 12 < listBytes) return faces;
    auto list = ReadFileRange(in, 12, listBytes);
    if (!list) return faces;
    for (std::uint32_t i = 0; i < numFonts; ++i) faceOffsets.push_back(detail::U32(*list, 4ull * i));
  } else {
    // A plain font file is treated as a single face that starts at byte 0.
    faceOffsets.push_back(0);
  }

  for (std::uint32_t index = 0; index < faceOffsets.size(); ++index) {
    if (auto names = ProbeFace(in, faceOffsets[index], fileSize)) {
      faces.emplace_back(index, std::move(*names));
    }
  }
  return faces;
}

}  // namespace text
