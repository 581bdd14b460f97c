// Hand-made font files for the text tests.
#include "FontBuilder.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace text::testing {

// Font files are big-endian, so the high byte goes first. Bits above the lower 16 are dropped
// without an error, which lets callers pass negative numbers cast to 16 bits.
void PutU16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}
void PutU32(Bytes& out, std::uint32_t value) {
  PutU16(out, value >> 16);
  PutU16(out, value & 0xFFFF);
}
// Overwrites bytes that are already there and does not grow the buffer; at() throws when the
// offset is outside it.
void SetU16(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  bytes.at(offset) = static_cast<std::uint8_t>(value >> 8);
  bytes.at(offset + 1) = static_cast<std::uint8_t>(value);
}
void SetU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  SetU16(bytes, offset, value >> 16);
  SetU16(bytes, offset + 2, value & 0xFFFF);
}
// Like the setters this throws past the end, so a wrong offset in a test shows up as an exception.
std::uint16_t GetU16(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((bytes.at(offset) << 8) | bytes.at(offset + 1));
}
std::uint32_t GetU32(const Bytes& bytes, std::size_t offset) {
  return (static_cast<std::uint32_t>(GetU16(bytes, offset)) << 16) | GetU16(bytes, offset + 2);
}

namespace {

// Pads the whole buffer, so the alignment counts from the start of the file and not of the table.
void Pad4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// The first character lands in the highest byte: "head" becomes 0x68656164. The cast to an
// unsigned byte keeps characters above 127 from spreading their sign into the other bytes.
std::uint32_t TagValue(const std::string& tag) {
  if (tag.size() != 4) throw std::invalid_argument("table tags have four characters");
  return (std::uint32_t{static_cast<std::uint8_t>(tag[0])} << 24) | (std::uint32_t{static_cast<std::uint8_t>(tag[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(tag[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(tag[3])};
}

// Room for the records is reserved first and each is filled once its table has been placed. The
// search fields of the header and the checksums of the records stay 0, so these fonts suit only
// readers that do not check them.
void WriteSfntInto(Bytes& out, std::uint32_t version, const std::vector<Table>& tables) {
  PutU32(out, version);
  PutU16(out, static_cast<std::uint32_t>(tables.size()));
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, 0);
  const std::size_t records = out.size();
  out.resize(records + 16 * tables.size(), 0);
  Pad4(out);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // The offset counts from the start of the buffer, so the buffer has to be empty on entry for
    // it to be a file offset.
    const std::size_t offset = out.size();
    out.insert(out.end(), tables[i].data.begin(), tables[i].data.end());
    Pad4(out);
    SetU32(out, records + 16 * i, TagValue(tables[i].tag));
    SetU32(out, records + 16 * i + 8, static_cast<std::uint32_t>(offset));
    // The length is that of the data alone; the padding after it is not counted.
    SetU32(out, records + 16 * i + 12, static_cast<std::uint32_t>(tables[i].data.size()));
  }
}

// Field order fixes the offsets here: the five fields before unitsPerEm take 18 bytes, and the
// whole table takes 54. The glyph tables must use the offset size given by the argument.
Bytes Head(std::uint16_t indexToLocFormat) {
  Bytes head;
  PutU32(head, 0x00010000);
  PutU32(head, 0x00010000);
  PutU32(head, 0);
  PutU32(head, 0x5F0F3CF5);
  PutU16(head, 0);
  PutU16(head, 1000);             // unitsPerEm, offset 18
  head.resize(head.size() + 16);  // created, modified
  for (int i = 0; i < 4; ++i) PutU16(head, 0);  // bounding box
  PutU16(head, 0);
  PutU16(head, 8);
  PutU16(head, 2);
  PutU16(head, indexToLocFormat);  // offset 50
  PutU16(head, 0);
  return head;
}

Bytes Hhea(const TrueTypeSpec& spec) {
  Bytes hhea;
  PutU32(hhea, 0x00010000);
  PutU16(hhea, static_cast<std::uint16_t>(spec.ascent));
  PutU16(hhea, static_cast<std::uint16_t>(spec.descent));
  PutU16(hhea, static_cast<std::uint16_t>(spec.lineGap));
  // Fills the fields between the line gap and the metric count with zeros, so that the count lands
  // at byte 34.
  hhea.resize(34, 0);
  // Each glyph has a full metric of its own, which matches the 4 bytes per glyph that
  // BuildTrueType writes to hmtx.
  PutU16(hhea, static_cast<std::uint32_t>(spec.glyphs.size()));  // numberOfHMetrics, offset 34
  return hhea;
}

// The map is ordered by code point, which gives the ascending segments that a format 4 search
// needs. Codes are cut to 16 bits, so they have to lie below 0xFFFF, the code of the closing
// segment.
Bytes Cmap(const std::map<std::uint32_t, std::uint16_t>& map) {
  // One segment per mapped code point, then the closing 0xFFFF segment.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> segments;
  for (const auto& [code, glyph] : map) segments.emplace_back(static_cast<std::uint16_t>(code), glyph);
  const std::uint32_t segCount = static_cast<std::uint32_t>(segments.size()) + 1;
  // The search range is twice the largest power of two that is not above the segment count. For 3
  // segments it is 4, the selector is 1 and the shift is 6 - 4 = 2.
  std::uint32_t searchRange = 2, entrySelector = 0;
  while (searchRange * 2 <= segCount * 2) searchRange *= 2, ++entrySelector;
  Bytes sub;
  PutU16(sub, 4);
  // The length is 14 bytes of header, 2 of padding and four arrays with 2 bytes per segment.
  PutU16(sub, 16 + 8 * segCount);
  PutU16(sub, 0);
  PutU16(sub, 2 * segCount);
  PutU16(sub, searchRange);
  PutU16(sub, entrySelector);
  PutU16(sub, 2 * segCount - searchRange);
  for (const auto& s : segments) PutU16(sub, s.first);
  PutU16(sub, 0xFFFF);
  PutU16(sub, 0);
  // Start codes equal the end codes above, since each segment covers a single character.
  for (const auto& s : segments) PutU16(sub, s.first);
  PutU16(sub, 0xFFFF);
  // The delta works modulo 65536: code 65 with glyph 3 stores -62 as 0xFFC2, and adding 65 wraps
  // round to 3.
  for (const auto& s : segments) PutU16(sub, static_cast<std::uint16_t>(s.second - s.first));
  // 0xFFFF + 1 wraps to 0, so the closing segment leads to the missing glyph.
  PutU16(sub, 1);
  // A range offset of 0 tells the reader to use the delta and no glyph array.
  for (std::uint32_t i = 0; i < segCount; ++i) PutU16(sub, 0);
  Bytes cmap;
  PutU16(cmap, 0);
  PutU16(cmap, 1);
  PutU16(cmap, 3);
  PutU16(cmap, 1);
  // The subtable starts after the 4-byte header and one 8-byte encoding record.
  PutU32(cmap, 12);
  cmap.insert(cmap.end(), sub.begin(), sub.end());
  return cmap;
}

// Raw bytes win over components, and components over contours. A glyph with none of them gives no
// bytes, which loca shows as two equal offsets.
Bytes GlyphRecord(const GlyphSpec& glyph) {
  if (!glyph.raw.empty()) return glyph.raw;
  Bytes out;
  if (!glyph.components.empty()) {
    PutU16(out, 0xFFFF);
    for (int i = 0; i < 4; ++i) PutU16(out, 0);
    for (std::size_t i = 0; i < glyph.components.size(); ++i) {
      const Component& c = glyph.components[i];
      // The flag for more components is set from the position in the list, whatever the spec says,
      // so a chain neither stops early nor runs past its end. The other flags pass through and
      // must fit the bytes in extra.
      std::uint32_t flags = c.flags & ~0x0020u;
      if (i + 1 < glyph.components.size()) flags |= 0x0020;
      PutU16(out, flags);
      PutU16(out, c.glyph);
      out.insert(out.end(), c.extra.begin(), c.extra.end());
    }
    return out;
  }
  if (glyph.contours.empty()) return out;
  PutU16(out, static_cast<std::uint32_t>(glyph.contours.size()));
  for (int i = 0; i < 4; ++i) PutU16(out, 0);
  std::uint32_t end = 0;
  std::vector<GlyphPoint> points;
  for (const auto& contour : glyph.contours) {
    points.insert(points.end(), contour.begin(), contour.end());
    end += static_cast<std::uint32_t>(contour.size());
    // Stores the index of the contour's last point, counted over all contours: 4 and 3 points give
    // 3 and 6. A contour therefore needs at least one point.
    PutU16(out, end - 1);
  }
  PutU16(out, 0);  // no instructions
  // Only the on-curve bit is set, so each point has one flag byte and readers expect full 16-bit
  // coordinates.
  for (const GlyphPoint& p : points) out.push_back(p.onCurve ? 1 : 0);
  int x = 0, y = 0;
  // Coordinates are steps from the previous point, starting at 0: x values 100, 300, 200 are
  // stored as 100, 200, -100. All x steps come before the y steps.
  for (const GlyphPoint& p : points) PutU16(out, static_cast<std::uint16_t>(p.x - x)), x = p.x;
  for (const GlyphPoint& p : points) PutU16(out, static_cast<std::uint16_t>(p.y - y)), y = p.y;
  return out;
}

Bytes Kern(std::vector<std::pair<std::uint32_t, std::int16_t>> pairs) {
  // Readers may search the pairs by halving, so they have to be in key order. The list is taken by
  // value to allow the sorting.
  std::sort(pairs.begin(), pairs.end());
  Bytes kern;
  PutU16(kern, 0);
  PutU16(kern, 1);
  PutU16(kern, 0);
  // The subtable has 14 bytes of headers and 6 bytes per pair, so two pairs give 26.
  PutU16(kern, 14 + 6 * static_cast<std::uint32_t>(pairs.size()));
  PutU16(kern, 1);
  PutU16(kern, static_cast<std::uint32_t>(pairs.size()));
  PutU16(kern, 0);
  PutU16(kern, 0);
  PutU16(kern, 0);
  for (const auto& [key, value] : pairs) {
    // The 4-byte key is the left glyph in the upper half and the right glyph in the lower.
    PutU32(kern, key);
    PutU16(kern, static_cast<std::uint16_t>(value));
  }
  return kern;
}

}  // namespace

Bytes BuildSfnt(std::uint32_t version, const std::vector<Table>& tables) {
  Bytes out;
  WriteSfntInto(out, version, tables);
  return out;
}

Bytes BuildCollection(const std::vector<Bytes>& faces) {
  Bytes out;
  PutU32(out, 0x74746366);  // "ttcf"
  PutU32(out, 0x00010000);
  PutU32(out, static_cast<std::uint32_t>(faces.size()));
  const std::size_t list = out.size();
  // The list of face offsets is reserved here and filled in as each face is placed.
  out.resize(list + 4 * faces.size(), 0);
  Pad4(out);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // Table offsets of a face are from the start of the file, so they move with the face.
    const std::size_t base = out.size();
    Bytes face = faces[i];
    const std::uint32_t numTables = GetU16(face, 4);
    for (std::uint32_t t = 0; t < numTables; ++t) {
      const std::size_t record = 12 + 16 * t;
      // A table at byte 44 of a face placed at byte 1000 gets the offset 1044. Only the copy is
      // changed, so the caller's face stays valid as a file of its own.
      SetU32(face, record + 8, GetU32(face, record + 8) + static_cast<std::uint32_t>(base));
    }
    out.insert(out.end(), face.begin(), face.end());
    SetU32(out, list + 4 * i, static_cast<std::uint32_t>(base));
  }
  return out;
}

// Units are written high byte first; characters outside the basic plane stay as their two
// surrogates.
Bytes Utf16(std::u16string_view text) {
  Bytes out;
  for (char16_t unit : text) PutU16(out, unit);
  return out;
}

Bytes Latin1(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes NameTable(const std::vector<NameRecord>& records) {
  Bytes table;
  PutU16(table, 0);
  PutU16(table, static_cast<std::uint32_t>(records.size()));
  // Strings start after the 6-byte header and the 12-byte records: at byte 30 for two records.
  PutU16(table, static_cast<std::uint32_t>(6 + 12 * records.size()));
  Bytes strings;
  for (const NameRecord& r : records) {
    PutU16(table, r.platform);
    PutU16(table, r.encoding);
    PutU16(table, r.language);
    PutU16(table, r.nameId);
    PutU16(table, static_cast<std::uint32_t>(r.text.size()));
    // Taken before the text is appended, so it is the start of this string, counted from the start
    // of the string area.
    PutU16(table, static_cast<std::uint32_t>(strings.size()));
    strings.insert(strings.end(), r.text.begin(), r.text.end());
  }
  table.insert(table.end(), strings.begin(), strings.end());
  return table;
}

Bytes SimpleNameTable(std::u16string_view family, std::u16string_view style) {
  // Both records are for Windows with UTF-16 text in US English; name 1 is the family and name 2
  // the style.
  return NameTable({{3, 1, 0x0409, 1, Utf16(family)}, {3, 1, 0x0409, 2, Utf16(style)}});
}

Bytes BuildTrueType(const TrueTypeSpec& spec) {
  Bytes glyf, loca, hmtx;
  // The leading 0 gives loca one entry more than there are glyphs, so each glyph has both a start
  // and an end.
  PutU32(loca, 0);
  for (const GlyphSpec& glyph : spec.glyphs) {
    const Bytes record = GlyphRecord(glyph);
    glyf.insert(glyf.end(), record.begin(), record.end());
    // Records are not padded and may have an odd length. That needs the long offsets chosen by
    // Head(1), as short ones can hold only even positions.
    PutU32(loca, static_cast<std::uint32_t>(glyf.size()));
    PutU16(hmtx, static_cast<std::uint32_t>(glyph.advance));
    PutU16(hmtx, 0);
  }
  Bytes maxp;
  // This version of maxp has just the glyph count after it, so no outline limits need to be worked
  // out.
  PutU32(maxp, 0x00005000);
  PutU16(maxp, static_cast<std::uint32_t>(spec.glyphs.size()));
  std::vector<Table> tables = {{"cmap", Cmap(spec.cmap)}, {"glyf", glyf},       {"head", Head(1)},
                               {"hhea", Hhea(spec)},       {"hmtx", hmtx},       {"loca", loca},
                               {"maxp", maxp},             {"name", SimpleNameTable(spec.family, spec.style)}};
  if (!spec.kernPairs.empty()) tables.push_back({"kern", Kern(spec.kernPairs)});
  return BuildSfnt(0x00010000, tables);
}

// For a face in a collection, faceOffset is where its header starts; the table offsets returned
// still count from the start of the file.
std::map<std::string, TableLocation> FindTables(const Bytes& font, std::size_t faceOffset) {
  std::map<std::string, TableLocation> tables;
  const std::uint32_t numTables = GetU16(font, faceOffset + 4);
  for (std::uint32_t i = 0; i < numTables; ++i) {
    const std::size_t record = faceOffset + 12 + 16 * i;
    const std::string tag(font.begin() + static_cast<std::ptrdiff_t>(record),
                          font.begin() + static_cast<std::ptrdiff_t>(record + 4));
    // When a tag occurs twice, the first record is kept.
    tables.try_emplace(tag, TableLocation{record, GetU32(font, record + 8), GetU32(font, record + 12)});
  }
  return tables;
}

// Appends a new table and points the existing record at it, so no other table moves and offsets
// found earlier stay valid. The old name bytes remain in the file, unused. Throws when the font
// has no name table.
void Rename(Bytes& font, std::u16string_view family, std::u16string_view style) {
  const TableLocation name = FindTables(font).at("name");
  Pad4(font);
  // Read after the padding and before the insertion, so it is the aligned start of the new table.
  const std::size_t offset = font.size();
  const Bytes table = SimpleNameTable(family, style);
  font.insert(font.end(), table.begin(), table.end());
  SetU32(font, name.record + 8, static_cast<std::uint32_t>(offset));
  SetU32(font, name.record + 12, static_cast<std::uint32_t>(table.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempFolder::TempFolder() {
  std::random_device device;
  // Two random numbers in the name keep test processes that run at the same time out of each
  // other's folders.
  path_ = std::filesystem::temp_directory_path() / ("plenora-text-" + std::to_string(device()) + "-" + std::to_string(device()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code error;
  // The overload with an error code does not report failures by throwing, which matters because an
  // exception leaving a destructor would end the program.
  std::filesystem::remove_all(path_, error);
}

}  // namespace text::testing
