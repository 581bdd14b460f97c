// Validation of 'cmap': every subtable that stb_truetype's glyph lookup may read.
#include "text/src/FontValidationDetail.h"

namespace text::detail {
namespace {

// Format 4: segment arrays, the reach of the binary search and of every idRangeOffset.
bool CheckFormat4(Bytes file, std::uint64_t subtable, std::uint64_t available) {
  if (!Inside(file, subtable, 14)) return false;
  const std::uint64_t length = U16(file, subtable + 2);
  if (length > available) return false;
  // The field stores twice the segment count. The header, a two-byte pad and four two-byte arrays
  // need 16 + 8 * segCount bytes, so 40 for 3 segments.
  const std::uint64_t segCount = U16(file, subtable + 6) / 2;
  if (segCount == 0 || 16 + 8 * segCount > length) return false;
  const std::uint32_t entrySelector = U16(file, subtable + 10);
  if (entrySelector > 16) return false;
  const std::uint32_t halfRange = U16(file, subtable + 8) / 2;
  const std::uint64_t halfShift = U16(file, subtable + 12) / 2;
  // Adds up every step the search can take forward. For 5 segments with the usual fields (8, 2, 2)
  // that is 1 + 2 + 1 = 4, the last valid index.
  std::uint64_t farthest = halfShift;
  for (std::uint32_t j = 1; j <= entrySelector; ++j) farthest += halfRange >> j;
  if (farthest >= segCount) return false;

  const std::uint64_t endCodes = subtable + 14;
  const std::uint64_t startCodes = subtable + 16 + 2 * segCount;
  const std::uint64_t rangeOffsets = subtable + 16 + 6 * segCount;
  for (std::uint64_t k = 0; k < segCount; ++k) {
    if (!Inside(file, endCodes + 2 * k, 2) || !Inside(file, startCodes + 2 * k, 2) ||
        !Inside(file, rangeOffsets + 2 * k, 2)) {
      return false;
    }
    const std::uint64_t endCode = U16(file, endCodes + 2 * k);
    const std::uint64_t startCode = U16(file, startCodes + 2 * k);
    const std::uint64_t rangeOffset = U16(file, rangeOffsets + 2 * k);
    // A nonzero rangeOffset counts from its own position in the array. With 2 segments, k = 0,
    // rangeOffset 4 and codes 65 to 90, the last glyph entry ends at 18 + 12 + 4 + 50 = 84. A zero
    // offset reads no glyph array.
    if (rangeOffset != 0 && endCode >= startCode &&
        18 + 6 * segCount + 2 * k + rangeOffset + 2 * (endCode - startCode) > length) {
      return false;
    }
  }
  return true;
}

// The caller has already established that the two format bytes are readable.
bool CheckSubtable(Bytes file, std::uint64_t subtable, std::uint64_t available) {
  const std::uint16_t format = U16(file, subtable);
  switch (format) {
    case 0:
      return Inside(file, subtable + 2, 2) && U16(file, subtable + 2) <= available;
    case 6:
      // A ten-byte header, then two bytes per entry: 100 entries need 210 bytes.
      return Inside(file, subtable + 8, 2) && 10 + 2ull * U16(file, subtable + 8) <= available;
    case 12:
    case 13: {
      if (!Inside(file, subtable, 16)) return false;
      const std::uint64_t length = U32(file, subtable + 4);
      // Groups take 12 bytes after a 16-byte header, so 3 groups need 52; the 64-bit product
      // cannot wrap.
      return length <= available && 16 + 12ull * U32(file, subtable + 12) <= length;
    }
    case 4: return CheckFormat4(file, subtable, available);
    default: return true;  // formats the lookup never reads
  }
}

}  // namespace

// Checks the subtable of every record, whatever its platform. Subtable offsets count from the
// start of 'cmap', and each subtable may use the bytes from there to the table's end.
bool CheckCmap(Bytes file, std::uint64_t offset, std::uint64_t length) {
  if (length < 4 || !Inside(file, offset, 4)) return false;
  const std::uint64_t numTables = U16(file, offset + 2);
  if (4 + 8 * numTables > length) return false;
  for (std::uint64_t i = 0; i < numTables; ++i) {
    const std::uint64_t record = offset + 4 + 8 * i;
    if (!Inside(file, record, 8)) return false;
    const std::uint64_t subtable = U32(file, record + 4);
    if (subtable + 2 > length || !Inside(file, offset + subtable, 2)) return false;
    if (!CheckSubtable(file, offset + subtable, length - subtable)) return false;
  }
  return true;
}

}  // namespace text::detail
