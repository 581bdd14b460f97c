// Validation of 'CFF ' tables: the header INDEXes, the Top and Private DICTs and the INDEXes
// that stb_truetype opens from them.
#include <algorithm>
#include <array>

#include "text/FontValidation.h"
#include "text/src/FontValidationDetail.h"

namespace text {
namespace {

using detail::Bytes;

// Larger tables are refused before any walk. The limit is 2^30 - 1, so every position inside the
// table also fits the signed 32-bit cursor that stb_truetype keeps.
constexpr std::uint64_t kMaxCffBytes = 0x3FFFFFFF;

// Reads of the CFF walk: positions clamped to the table, bytes at or past its end read as 0.
class ClampedReader {
 public:
  explicit ClampedReader(Bytes table) : table_(table) {}
  [[nodiscard]] std::uint64_t Size() const { return table_.size(); }
  // Size() itself is a possible result: with 100 bytes, -5 becomes 0 and 250 becomes 100, where
  // Byte reads 0.
  [[nodiscard]] std::uint64_t Clamp(std::int64_t position) const {
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(Size())));
  }
  [[nodiscard]] std::uint32_t Byte(std::uint64_t position) const {
    return position < Size() ? table_[static_cast<std::size_t>(position)] : 0;
  }
  // Bytes past the end shift in as zeros, so two bytes from a final 0x12 give 0x1200. A width of 0
  // gives 0; above 4 the leading bytes would be lost.
  [[nodiscard]] std::uint32_t Number(std::uint64_t position, std::uint32_t width) const {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < width; ++i) value = (value << 8) | Byte(position + i);
    return value;
  }

 private:
  Bytes table_;
};

// Where one INDEX lies, by positions from the start of the table. An empty INDEX has an offSize of
// 0 and takes just the two count bytes.
struct IndexSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;        // clamped to the table
  std::int64_t rawEnd = 0;      // before clamping, to tell an INDEX that runs past the table
  std::uint32_t count = 0;
  std::uint32_t offSize = 0;
};

// Measures an INDEX without judging it: the caller must test rawEnd and offSize. Offsets count
// from the byte before the data, hence the - 1. With start 4, count 1, offSize 1 and a last offset
// of 11, the offset array ends at 9 and the INDEX at 9 + 11 - 1 = 19.
IndexSpan WalkIndex(const ClampedReader& reader, std::uint64_t start) {
  IndexSpan index{start, 0, 0, reader.Number(start, 2), 0};
  index.rawEnd = static_cast<std::int64_t>(start) + 2;
  if (index.count != 0) {
    index.offSize = reader.Byte(start + 2);
    // The stored offSize can be up to 255. Number gets at most 4 so that its result fits 32 bits,
    // while the array length still uses the stored size.
    const std::uint32_t width = std::min<std::uint32_t>(index.offSize, 4);
    const std::int64_t arrayEnd = static_cast<std::int64_t>(start) + 3 +
                                  static_cast<std::int64_t>(index.count + 1) * index.offSize;
    const std::uint32_t last = reader.Number(reader.Clamp(arrayEnd - index.offSize), width);
    index.rawEnd = arrayEnd + static_cast<std::int64_t>(last) - 1;
  }
  index.end = reader.Clamp(index.rawEnd);
  return index;
}

// The operands that a DICT gives to one operator, as the integer reader of stb_truetype
// decodes them (unsigned 32-bit, two's complement for negative values).
struct DictOperands {
  // Operands that are missing stay 0, also when the operator is absent; the callers read a 0 for
  // FDArray, Private and Subrs as "none".
  std::array<std::uint32_t, 2> values{0, 0};
  bool found = false;
  std::size_t firstReal = 2;  // position of the first real-number operand among the first two
};

// Reads a DICT afresh for each question; nothing is stored but the bytes and the flag of the
// latest walk.
class Dict {
 public:
  explicit Dict(Bytes bytes) : bytes_(bytes) {}

  /// False when the DICT holds an operand byte that has no meaning (31, 255).
  [[nodiscard]] bool WellFormed() const {
    // The visitor never stops the walk, so bad_ covers the whole DICT here. After Find it covers
    // just the part up to the match.
    Walk([](std::uint32_t, const DictOperands&) { return false; });
    return !bad_;
  }

  /// The first operands of the first occurrence of `op` (two-byte operators as 0x100 | b1).
  [[nodiscard]] DictOperands Find(std::uint32_t op) const {
    DictOperands result;
    Walk([&](std::uint32_t found, const DictOperands& operands) {
      if (found != op) return false;
      result = operands;
      result.found = true;
      return true;
    });
    return result;
  }

 private:
  // Collects operands (bytes from 28 up) until a smaller byte, the operator, then hands both to
  // `visit`, which returns true to stop. The bytes 1C 01 2C 11 give the operand 300 to operator
  // 17. Every branch moves position forward, so the loop ends on any input.
  template <typename Visit>
  void Walk(Visit visit) const {
    bad_ = false;
    std::uint64_t position = 0;
    const std::uint64_t size = bytes_.size();
    auto byte = [&](std::uint64_t at) -> std::uint32_t { return at < size ? detail::U8(bytes_, at) : 0; };
    while (position < size) {
      DictOperands operands;
      std::size_t count = 0;
      while (position < size && byte(position) >= 28) {
        const std::uint32_t b0 = byte(position);
        std::uint32_t value = 0;
        // A real number is packed in half-bytes and ends at the first one equal to F. It still
        // takes an operand place, with value 0, and firstReal records where it stood.
        if (b0 == 30) {
          operands.firstReal = std::min(operands.firstReal, count);
          ++position;
          while (position < size) {
            const std::uint32_t v = byte(position++);
            if ((v & 0x0F) == 0x0F || (v >> 4) == 0x0F) break;
          }
        } else if (b0 >= 32 && b0 <= 246) {
          // Values below 139 wrap: byte 32 stands for -107 and is kept as 0xFFFFFF95.
          value = b0 - 139;
          position += 1;
        } else if (b0 >= 247 && b0 <= 250) {
          value = (b0 - 247) * 256 + byte(position + 1) + 108;
          position += 2;
        } else if (b0 >= 251 && b0 <= 254) {
          // Negated in 64 bits, then cut to 32: the bytes 251, 0 give -108 as 0xFFFFFF94.
          value = static_cast<std::uint32_t>(-static_cast<std::int64_t>((b0 - 251) * 256 + byte(position + 1) + 108));
          position += 2;
        } else if (b0 == 28) {
          // Not sign-extended, as in stb_truetype's own integer reader: FF FE gives 65534, not -2.
          value = (byte(position + 1) << 8) | byte(position + 2);
          position += 3;
        } else if (b0 == 29) {
          value = (byte(position + 1) << 24) | (byte(position + 2) << 16) | (byte(position + 3) << 8) |
                  byte(position + 4);
          position += 5;
        } else {
          bad_ = true;  // 31 and 255 are reserved
          position += 1;
        }
        // Further operands are only counted, so a real number in third place or later leaves
        // firstReal at 2.
        if (count < operands.values.size()) operands.values[count] = value;
        ++count;
      }
      // Operands that end the DICT without an operator meet the 0 read past its end and go to
      // operator 0, which no caller looks up.
      std::uint32_t op = byte(position);
      position += 1;
      if (op == 12) {
        op = 0x100 | byte(position);
        position += 1;
      }
      if (visit(op, operands)) return;
    }
  }

  Bytes bytes_;
  mutable bool bad_ = false;
};

// Written in the form that Walk builds. One-byte operators are below 28, so the 0x100 bit keeps
// the two kinds apart.
constexpr std::uint32_t kCharStrings = 17;
constexpr std::uint32_t kPrivate = 18;
constexpr std::uint32_t kSubrs = 19;
constexpr std::uint32_t kCharstringType = 0x100 | 6;
constexpr std::uint32_t kFdArray = 0x100 | 36;
constexpr std::uint32_t kFdSelect = 0x100 | 37;

// The first `needed` operands of an operator that the font reader takes as integers; a real
// number among them is something it cannot read.
std::optional<DictOperands> IntegerOperands(const Dict& dict, std::uint32_t op, std::size_t needed = 1) {
  // An absent operator is no failure: it returns zeros with `found` unset. `needed` can be at most
  // 2, since no real number after the second operand is recorded.
  DictOperands operands = dict.Find(op);
  if (operands.found && operands.firstReal < needed) return std::nullopt;
  return operands;
}

}  // namespace

CffIndexCheck CheckCffIndex(std::span<const std::uint8_t> buffer, std::uint64_t offset) {
  const Bytes bytes = buffer;
  const std::uint64_t size = bytes.size();
  CffIndexCheck result;
  // Compared by subtraction, so a huge offset cannot wrap; the sums below rely on offset being
  // within size.
  if (offset > size || size - offset < 2) return result;
  result.count = detail::U16(bytes, offset);
  if (result.count == 0) {
    result.ok = true;
    return result;
  }
  if (offset + 3 > size) return result;
  const std::uint32_t offSize = detail::U8(bytes, offset + 2);
  if (offSize < 1 || offSize > 4) return result;
  // The array holds count + 1 offsets. For offset 100, count 2 and offSize 1 it ends at 106; a
  // last offset of 21 puts the end of the data at 126.
  const std::uint64_t arrayEnd = offset + 3 + (std::uint64_t{result.count} + 1) * offSize;
  if (arrayEnd > size) return result;
  const std::uint64_t last = detail::UN(bytes, arrayEnd - offSize, offSize);
  if (last == 0 || arrayEnd + last - 1 > size) return result;
  result.ok = true;
  return result;
}

namespace detail {

// Each INDEX starts where the one before it ends, so they are checked in file order. `position`
// counts from the start of the table and is compared with `length`; adding `offset` gives the
// place in the file.
bool CheckCffHeader(Bytes file, std::uint64_t offset, std::uint64_t length) {
  if (length < 4 || !Inside(file, offset, 3)) return false;
  std::uint64_t position = U8(file, offset + 2);  // hdrSize
  for (int index = 0; index < 4; ++index) {       // Name, Top DICT, String, Global Subr
    if (position + 2 > length || !Inside(file, offset + position, 2)) return false;
    const std::uint64_t count = U16(file, offset + position);
    if (count == 0) {
      position += 2;
      continue;
    }
    if (!Inside(file, offset + position + 2, 1)) return false;
    const std::uint64_t offSize = U8(file, offset + position + 2);
    if (offSize < 1 || offSize > 4) return false;
    const std::uint64_t arrayEnd = position + 3 + (count + 1) * offSize;
    if (arrayEnd > length || !Inside(file, offset + arrayEnd - offSize, offSize)) return false;
    const std::uint64_t last = UN(file, offset + arrayEnd - offSize, static_cast<unsigned>(offSize));
    // The same end as arrayEnd + last - 1: position 4, count 1, offSize 1 and last 12 give 4 + 2 +
    // 2 + 12 = 20.
    const std::uint64_t end = position + 2 + (count + 1) * offSize + last;
    if (last == 0 || end > length) return false;
    position = end;
  }
  return true;
}

}  // namespace detail

bool CheckCffStructures(std::span<const std::uint8_t> cffData, std::uint32_t numGlyphs) {
  if (cffData.size() > kMaxCffBytes) return false;
  const ClampedReader reader(cffData);
  const std::uint64_t size = reader.Size();

  const IndexSpan names = WalkIndex(reader, reader.Clamp(reader.Byte(2)));
  const IndexSpan topIndex = WalkIndex(reader, names.end);
  // Tests rawEnd because the clamped end would hide an overrun. The Name INDEX may be empty, but
  // the Top DICT INDEX needs an entry.
  if (names.rawEnd > static_cast<std::int64_t>(size) || topIndex.count == 0 ||
      topIndex.rawEnd > static_cast<std::int64_t>(size)) {
    return false;
  }
  // INDEXes that the reader walks with a count must have an offset size it can read.
  if ((names.count != 0 && (names.offSize < 1 || names.offSize > 4)) ||
      topIndex.offSize < 1 || topIndex.offSize > 4) {
    return false;
  }

  // The first Top DICT, bounded by its INDEX.
  Bytes topDict;
  {
    const std::uint32_t w = topIndex.offSize;
    const std::uint64_t first = reader.Number(topIndex.start + 3, w);
    const std::uint64_t second = reader.Number(topIndex.start + 3 + w, w);
    const std::uint64_t indexSize = topIndex.end - topIndex.start;
    // Relative to the start of the INDEX: with count 1, one-byte offsets and first = 1, the data
    // begins at 2 + 2 + 1 = 5.
    const std::uint64_t begin = 2 + (std::uint64_t{topIndex.count} + 1) * w + first;
    if (second >= first && begin <= indexSize && second - first <= indexSize - begin) {
      topDict = cffData.subspan(static_cast<std::size_t>(topIndex.start + begin),
                                static_cast<std::size_t>(second - first));
    }
  }
  const Dict top(topDict);
  if (!top.WellFormed()) return false;
  const auto charStrings = IntegerOperands(top, kCharStrings);
  const auto fdArray = IntegerOperands(top, kFdArray);
  const auto fdSelect = IntegerOperands(top, kFdSelect);
  // Two operands, size before offset, so neither may be a real number.
  const auto privateDict = IntegerOperands(top, kPrivate, 2);
  if (!charStrings || !fdArray || !fdSelect || !privateDict || !IntegerOperands(top, kCharstringType)) {
    return false;
  }

  // Glyph indices select entries of this INDEX, so it needs at least numGlyphs of them.
  const CffIndexCheck glyphs = CheckCffIndex(cffData, charStrings->values[0]);
  if (!glyphs.ok || glyphs.count < numGlyphs) return false;

  if (fdArray->values[0] != 0) {
    if (!CheckCffIndex(cffData, fdArray->values[0]).ok) return false;
    if (fdSelect->values[0] >= size) return false;
  }

  // Widened to 64 bits so that the sum below cannot wrap; a negative operand becomes a huge value
  // and fails the size test.
  const std::uint64_t privateSize = privateDict->values[0];
  const std::uint64_t privateOffset = privateDict->values[1];
  if (privateSize != 0 && privateOffset != 0) {
    if (privateOffset + privateSize > size) return false;
    const Dict privateEntries(cffData.subspan(static_cast<std::size_t>(privateOffset),
                                              static_cast<std::size_t>(privateSize)));
    if (!privateEntries.WellFormed()) return false;
    const auto subrs = IntegerOperands(privateEntries, kSubrs);
    if (!subrs) return false;
    // Subrs counts from the start of the Private DICT, not of the table: a DICT at 2000 with Subrs
    // 50 has its INDEX at 2050.
    if (subrs->values[0] != 0 && !CheckCffIndex(cffData, privateOffset + subrs->values[0]).ok) return false;
  }
  return true;
}

}  // namespace text
