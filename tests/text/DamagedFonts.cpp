// Damaged copies of real font files, one fault each.
#include "DamagedFonts.h"

#include <stdexcept>

namespace text::testing {
namespace {

// Where a TrueType font keeps its outlines. Both positions count from the start of the file, while
// the offsets read from loca count from the start of glyf.
struct Glyf {
  std::size_t loca, glyf;
  bool longOffsets;
  std::uint32_t numGlyphs;
  // Short entries hold half the real offset, so a stored 150 means byte 300. An index equal to
  // numGlyphs is valid, since loca has one closing entry more than there are glyphs.
  std::size_t Offset(const Bytes& font, std::uint32_t i) const {
    return longOffsets ? GetU32(font, loca + 4 * i) : std::size_t{GetU16(font, loca + 2 * i)} * 2;
  }
};

// Works only for fonts with TrueType outlines: at() throws when a table such as glyf is missing,
// as it is in a CFF font. A location format other than 1 is read as short offsets.
Glyf GlyfOf(const Bytes& font) {
  const auto tables = FindTables(font);
  return {tables.at("loca").offset, tables.at("glyf").offset, GetU16(font, tables.at("head").offset + 50) == 1,
          GetU16(font, tables.at("maxp").offset + 4)};
}

// First glyph whose record has the wanted sign of numberOfContours; its index and file offset.
std::pair<std::uint32_t, std::size_t> FindGlyph(const Bytes& font, bool composite) {
  // Positions come from the font as it is passed in, so a fault has to be written after the search
  // and not before it.
  const Glyf g = GlyfOf(font);
  for (std::uint32_t i = 0; i < g.numGlyphs; ++i) {
    const std::size_t start = g.Offset(font, i), end = g.Offset(font, i + 1);
    // An empty glyph, such as a space, has no record; reading on would take the header of the next
    // glyph for its own.
    if (end == start) continue;
    // The count is signed: 0xFFFF has to become -1, the mark of a composite glyph. A count of 0
    // matches neither kind.
    const auto contours = static_cast<std::int16_t>(GetU16(font, g.glyf + start));
    if (composite ? contours < 0 : contours > 0) return {i, g.glyf + start};
  }
  // Throwing makes the whole list fail, where a silent return would leave a font in it without its
  // fault.
  throw std::runtime_error("no such glyph");
}

// Encoding records are 8 bytes each from byte 4 of the table, with the subtable offset in their
// last 4 bytes, counted from the start of cmap. The first format 4 subtable wins.
std::size_t Format4Subtable(const Bytes& font) {
  const std::size_t cmap = FindTables(font).at("cmap").offset;
  for (std::uint32_t i = 0; i < GetU16(font, cmap + 2); ++i) {
    const std::size_t sub = cmap + GetU32(font, cmap + 4 + 8 * i + 4);
    if (GetU16(font, sub) == 4) return sub;
  }
  throw std::runtime_error("no cmap format 4");
}

// The start is the file position of the count field and the end is one past the last data byte.
struct CffIndex {
  std::size_t start, count, offSize, end;
};
CffIndex IndexAt(const Bytes& font, std::size_t start) {
  const std::size_t count = GetU16(font, start);
  // An empty INDEX is just its 2-byte count; it has neither an offset size nor offsets.
  if (count == 0) return {start, 0, 0, start + 2};
  const std::size_t offSize = font.at(start + 2);
  std::size_t last = 0;
  for (std::size_t i = 0; i < offSize; ++i) last = (last << 8) | font.at(start + 3 + count * offSize + i);
  // Offsets in an INDEX start at 1, counted from the byte before the data. With one entry of 9
  // bytes and offSize 1 the offsets are 1 and 10, so the end is start + 2 + 2 + 10 = start + 14.
  return {start, count, offSize, start + 2 + (count + 1) * offSize + last};
}

// The INDEXes after the CFF header: Name, Top DICT, String, Global Subr.
std::vector<CffIndex> HeaderIndexes(const Bytes& font) {
  const std::size_t cff = FindTables(font).at("CFF ").offset;
  std::vector<CffIndex> indexes;
  // The third byte of the header holds the header's own size. The INDEXes follow without gaps, so
  // each is found from the end of the one before.
  std::size_t position = cff + font.at(cff + 2);
  for (int i = 0; i < 4; ++i) {
    indexes.push_back(IndexAt(font, position));
    position = indexes.back().end;
  }
  return indexes;
}

// File offset of the CharStrings INDEX: the integer operand of operator 17 in the Top DICT.
std::size_t CharStringsIndex(const Bytes& font) {
  const std::size_t cff = FindTables(font).at("CFF ").offset;
  const CffIndex top = HeaderIndexes(font)[1];
  const std::size_t first = font.at(top.start + 3);  // offSize 1 in the fonts used here
  // The first offset is 1, which leads to the first byte of the DICT data.
  std::size_t p = top.start + 2 + (top.count + 1) * top.offSize + first;
  std::vector<long> operands;
  while (true) {
    // There is no other end to this loop than operator 17 or the exception at() throws at the end
    // of the file.
    const unsigned b0 = font.at(p);
    // One-byte integers: 139 stands for 0, 32 for -107 and 246 for 107.
    if (b0 >= 32 && b0 <= 246) operands.push_back(long(b0) - 139), p += 1;
    else if (b0 >= 247 && b0 <= 250) operands.push_back((long(b0) - 247) * 256 + font.at(p + 1) + 108), p += 2;
    else if (b0 >= 251 && b0 <= 254) operands.push_back(-(long(b0) - 251) * 256 - font.at(p + 1) - 108), p += 2;
    else if (b0 == 28) operands.push_back(GetU16(font, p + 1)), p += 3;
    else if (b0 == 29) operands.push_back(long(GetU32(font, p + 1))), p += 5;
    else if (b0 == 30) {
      // A real number is packed as half bytes up to one that is 0xF. Its value is not needed, but
      // a 0 is pushed to keep the operand count right.
      ++p;
      while ((font.at(p) & 0x0F) != 0x0F && (font.at(p) >> 4) != 0x0F) ++p;
      ++p;
      operands.push_back(0);
    } else {
      // Two-byte operators get 0x100 added, so that 12 followed by 17 is not taken for operator
      // 17.
      const unsigned op = b0 == 12 ? 0x100 | font.at(p + 1) : b0;
      p += b0 == 12 ? 2 : 1;
      if (op == 17) return cff + static_cast<std::size_t>(operands.at(0));
      // Operands belong to the next operator alone; without this, at(0) above would give one from
      // an earlier operator.
      operands.clear();
    }
  }
}

// Writes the low offSize bytes of the value, highest byte first, over the closing offset. With
// offSize 2, 0x1234 is stored as 0x12, 0x34.
void SetIndexLastOffset(Bytes& font, const CffIndex& index, std::uint32_t value) {
  const std::size_t at = index.start + 3 + index.count * index.offSize;
  for (std::size_t i = 0; i < index.offSize; ++i) {
    font.at(at + index.offSize - 1 - i) = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace

Bytes RequiredFont(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) {
    throw std::runtime_error(path.string() + " is missing: install fonts-dejavu-core and fonts-inter");
  }
  return ReadFile(path);
}

std::vector<DamagedFont> MakeDamagedFonts(const std::function<void(Bytes&, std::size_t)>& prepare) {
  const Bytes sans = RequiredFont(kDejaVuSans);
  const Bytes inter = RequiredFont(kInterRegular);
  // Table positions are taken once from the good files, so a prepare function must leave the
  // tables where they are. Rename does: it appends a new name table and changes that one record.
  const auto sansTables = FindTables(sans);
  const auto interTables = FindTables(inter);
  std::vector<DamagedFont> fonts;
  // Each file starts as its own copy. The list's size before the push is the file's position, and
  // the damage comes last so that prepare still sees a readable font.
  auto add = [&](std::string name, const Bytes& from, bool listed, auto damage) {
    Bytes bytes = from;
    if (prepare) prepare(bytes, fonts.size());
    damage(bytes);
    fonts.push_back({std::move(name), std::move(bytes), listed});
  };

  add("file cut short", sans, false, [](Bytes& f) { f.resize(f.size() / 2); });
  add("table record past the end", sans, false, [&](Bytes& f) {
    SetU32(f, sansTables.at("hmtx").record + 8, static_cast<std::uint32_t>(f.size()));
  });
  add("glyf table cut short", sans, true, [&](Bytes& f) {
    SetU32(f, sansTables.at("glyf").record + 12, static_cast<std::uint32_t>(sansTables.at("glyf").length / 2));
  });
  add("hmtx shorter than its metrics", sans, true, [&](Bytes& f) {
    // Each full metric takes 4 bytes, so the length ends 2 bytes inside the last one: 100 metrics
    // give 398.
    const std::uint32_t metrics = GetU16(f, sansTables.at("hhea").offset + 34);
    SetU32(f, sansTables.at("hmtx").record + 12, 4 * metrics - 2);
  });
  // The field takes bytes 50 and 51, so a length of 50 ends right before it.
  add("head cut below indexToLocFormat", sans, true, [&](Bytes& f) { SetU32(f, sansTables.at("head").record + 12, 50); });
  add("cmap subtable offset past the table", sans, true, [&](Bytes& f) {
    const TableLocation cmap = sansTables.at("cmap");
    SetU32(f, cmap.offset + 4 + 4, static_cast<std::uint32_t>(cmap.length + 100));
  });
  add("loca out of order", sans, true, [](Bytes& f) {
    const Glyf g = GlyfOf(f);
    // Entry 10 takes the value of entry 12, which puts it above entry 11 as long as glyph 11 has
    // data.
    const std::size_t entry = g.loca + (g.longOffsets ? 4 : 2) * 10;
    if (g.longOffsets) SetU32(f, entry, GetU32(f, entry + 8)); else SetU16(f, entry, GetU16(f, entry + 4));
  });
  add("indexToLocFormat 2", sans, true, [&](Bytes& f) { SetU16(f, sansTables.at("head").offset + 50, 2); });
  add("cmap format 4 with a bad search bound", sans, true, [](Bytes& f) {
    const std::size_t sub = Format4Subtable(f);
    // Byte 6 holds twice the segment count. A search that begins at rangeShift would then begin
    // one segment past the last.
    SetU16(f, sub + 12, GetU16(f, sub + 6));  // rangeShift / 2 == segCount
  });
  add("composite glyph that refers to itself", sans, true, [](Bytes& f) {
    const auto [index, record] = FindGlyph(f, true);
    // The record has a 10-byte header and 2 bytes of flags, so the first component's glyph index
    // is at byte 12.
    SetU16(f, record + 12, index);
  });
  add("simple glyph instructions past its record", sans, true, [](Bytes& f) {
    const auto [index, record] = FindGlyph(f, false);
    const std::uint32_t contours = GetU16(f, record);
    // The instruction length follows the contour end points: with 2 contours it is at byte 14.
    // 0xFFF0 claims 65520 bytes.
    SetU16(f, record + 10 + 2 * contours, 0xFFF0);
  });
  add("CFF name INDEX with offset size 0", inter, true, [](Bytes& f) { f.at(HeaderIndexes(f)[0].start + 2) = 0; });
  add("CFF top DICT INDEX past the table", inter, true, [&](Bytes& f) {
    SetIndexLastOffset(f, HeaderIndexes(f)[1], static_cast<std::uint32_t>(interTables.at("CFF ").length));
  });
  add("CFF CharStrings INDEX with bad offsets", inter, true, [&](Bytes& f) {
    const CffIndex charStrings = IndexAt(f, CharStringsIndex(f));
    // Valid offsets start at 1, so 0 also lies below every offset before it.
    SetIndexLastOffset(f, charStrings, 0);
  });
  add("CFF CharStrings fewer than the glyphs", inter, true, [&](Bytes& f) {
    // One glyph more in 'maxp' (and room for its metrics) than CharStrings holds.
    SetU16(f, interTables.at("maxp").offset + 4, GetU16(f, interTables.at("maxp").offset + 4) + 1);
    // The added glyph needs 2 more bytes in hmtx; without them the font could be refused for its
    // metrics and never reach the CharStrings check.
    SetU32(f, interTables.at("hmtx").record + 12, static_cast<std::uint32_t>(interTables.at("hmtx").length + 2));
  });
  return fonts;
}

}  // namespace text::testing
