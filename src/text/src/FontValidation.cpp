// Face validation: the table directory, the metric tables and the outline tables' checks.
#include <map>

#include "text/FontValidation.h"
#include "text/src/FontValidationDetail.h"

namespace text {
namespace {

using detail::Bytes;
using detail::Tag;

// A table's place in the file. The offset counts from the start of the file, not of the face, and
// ReadTableDirectory checks that the whole range lies within it.
struct TableRecord {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

class TableMap {
 public:
  // A repeated tag doesn't replace the earlier record, so later checks and reads agree on the
  // first one.
  void Add(std::uint32_t tag, TableRecord record) { tables_.try_emplace(tag, record); }
  /// The first record of `tag`, unless it is missing or its offset is 0.
  [[nodiscard]] std::optional<TableRecord> Find(std::uint32_t tag) const {
    auto it = tables_.find(tag);
    if (it == tables_.end() || it->second.offset == 0) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::uint32_t, TableRecord> tables_;
};

// Gives the start of the face's table directory, with at least the 6 bytes up to and including the
// table count inside the file.
std::optional<std::uint64_t> FaceOffset(Bytes file, std::uint32_t faceIndex) {
  if (file.size() < 4) return std::nullopt;
  if (detail::U32(file, 0) == detail::kCollectionTag) {
    if (file.size() < 12) return std::nullopt;
    if (faceIndex >= detail::U32(file, 8)) return std::nullopt;
    // The entry occupies 4 bytes from 12 + 4 * faceIndex, so index 2 needs a file of at least 24
    // bytes.
    if (16 + 4ull * faceIndex > file.size()) return std::nullopt;
    const std::uint64_t offset = detail::U32(file, 12 + 4ull * faceIndex);
    if (offset + 6 > file.size()) return std::nullopt;
    return offset;
  }
  // A file that isn't a collection has one face, so any other index is refused.
  if (faceIndex != 0 || file.size() < 6) return std::nullopt;
  return 0;
}

// Relies on FaceOffset having checked that the table count at `faceOffset + 4` can be read. A
// single record or table that leaves the file fails the whole face.
std::optional<TableMap> ReadTableDirectory(Bytes file, std::uint64_t faceOffset) {
  TableMap map;
  const std::uint64_t numTables = detail::U16(file, faceOffset + 4);
  for (std::uint64_t i = 0; i < numTables; ++i) {
    const std::uint64_t record = faceOffset + 12 + 16 * i;
    if (!detail::Inside(file, record, 16)) return std::nullopt;
    const TableRecord table{detail::U32(file, record + 8), detail::U32(file, record + 12)};
    if (table.offset + table.length > file.size()) return std::nullopt;
    map.Add(detail::U32(file, record), table);
  }
  return map;
}

// Lets the caller read fixed fields below `minimum` without further bounds checks.
std::optional<TableRecord> FindAtLeast(const TableMap& map, std::uint32_t tag, std::uint64_t minimum) {
  auto table = map.Find(tag);
  if (!table || table->length < minimum) return std::nullopt;
  return table;
}

// A missing or short 'kern' table doesn't reject the font; it just leaves `kernUsable` false.
bool KernUsable(Bytes file, const TableMap& map) {
  auto kern = map.Find(Tag("kern"));
  if (!kern || kern->offset + 12 > file.size()) return false;
  const std::uint64_t pairs = detail::U16(file, kern->offset + 10);
  // The pairs start at byte 18 of the table and take 6 bytes each, so 10 pairs need a length of at
  // least 78.
  return 18 + 6 * pairs <= kern->length;
}

}  // namespace

// Gives nothing at the first failed check. The order matters: the directory is read before any
// table, and the glyph count is settled before the metrics and outlines that are measured against
// it.
std::optional<FontFileInfo> ParseFontFile(std::span<const std::uint8_t> bytes, std::uint32_t faceIndex) {
  const Bytes file = bytes;
  const auto faceOffset = FaceOffset(file, faceIndex);
  if (!faceOffset) return std::nullopt;
  const auto map = ReadTableDirectory(file, *faceOffset);
  if (!map) return std::nullopt;

  // The minimum lengths cover the fields read below: bytes 50 and 51 of 'head', 34 and 35 of
  // 'hhea', and 4 and 5 of 'maxp'.
  const auto head = FindAtLeast(*map, Tag("head"), 54);
  const auto hhea = FindAtLeast(*map, Tag("hhea"), 36);
  const auto hmtx = map->Find(Tag("hmtx"));
  const auto maxp = FindAtLeast(*map, Tag("maxp"), 6);
  const auto cmap = map->Find(Tag("cmap"));
  if (!head || !hhea || !hmtx || !maxp || !cmap) return std::nullopt;
  if (!detail::CheckCmap(file, cmap->offset, cmap->length)) return std::nullopt;

  const std::uint32_t numGlyphs = detail::U16(file, maxp->offset + 4);
  const std::uint32_t numberOfHMetrics = detail::U16(file, hhea->offset + 34);
  // Must come before the size test below, where `numGlyphs - numberOfHMetrics` is unsigned and
  // would wrap if there were more metrics than glyphs.
  if (numGlyphs == 0 || numberOfHMetrics == 0 || numberOfHMetrics > numGlyphs) return std::nullopt;
  // Full metrics take 4 bytes and the remaining glyphs 2 each. With 5 glyphs and 3 metrics the
  // table needs 12 + 4 = 16 bytes.
  if (4ull * numberOfHMetrics + 2ull * (numGlyphs - numberOfHMetrics) > hmtx->length) {
    return std::nullopt;
  }

  FontFileInfo info;
  info.numGlyphs = numGlyphs;
  // 'glyf' outlines take precedence: when that table is found, 'CFF ' isn't looked at, and a
  // missing 'loca' is fatal.
  if (const auto glyf = map->Find(Tag("glyf"))) {
    const auto loca = map->Find(Tag("loca"));
    if (!loca) return std::nullopt;
    const detail::GlyfTables tables{loca->offset, loca->length, glyf->offset, glyf->length,
                                    detail::U16(file, head->offset + 50), numGlyphs};
    if (!detail::CheckGlyphs(file, tables)) return std::nullopt;
  } else {
    const auto cff = map->Find(Tag("CFF "));
    if (!cff || !detail::CheckCffHeader(file, cff->offset, cff->length)) return std::nullopt;
    // A view into the caller's bytes, not a copy, so those bytes must outlive the returned info.
    info.cffData = bytes.subspan(static_cast<std::size_t>(cff->offset), static_cast<std::size_t>(cff->length));
    info.isCff = true;
  }
  info.kernUsable = KernUsable(file, *map);
  return info;
}

}  // namespace text
