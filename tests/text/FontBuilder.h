// Hand-made font files for the text tests: sfnt containers, 'name' tables, small TrueType
// fonts with chosen glyphs, and helpers to find and patch tables of real font files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text::testing {

using Bytes = std::vector<std::uint8_t>;

void PutU16(Bytes& out, std::uint32_t value);
void PutU32(Bytes& out, std::uint32_t value);
void SetU16(Bytes& bytes, std::size_t offset, std::uint32_t value);
void SetU32(Bytes& bytes, std::size_t offset, std::uint32_t value);
[[nodiscard]] std::uint16_t GetU16(const Bytes& bytes, std::size_t offset);
[[nodiscard]] std::uint32_t GetU32(const Bytes& bytes, std::size_t offset);

struct Table {
  std::string tag;  // four characters
  Bytes data;
};

/// An sfnt file: header, one record per table (in the given order) and the tables, 4-aligned.
[[nodiscard]] Bytes BuildSfnt(std::uint32_t version, const std::vector<Table>& tables);

/// A collection of the given faces (each a complete sfnt as BuildSfnt makes it).
[[nodiscard]] Bytes BuildCollection(const std::vector<Bytes>& faces);

struct NameRecord {
  std::uint16_t platform = 3, encoding = 1, language = 0x0409, nameId = 1;
  Bytes text;
};
/// UTF-16BE bytes of a UTF-16 string.
[[nodiscard]] Bytes Utf16(std::u16string_view text);
[[nodiscard]] Bytes Latin1(std::string_view text);
[[nodiscard]] Bytes NameTable(const std::vector<NameRecord>& records);
/// A 'name' table with Windows US-English family and subfamily records.
[[nodiscard]] Bytes SimpleNameTable(std::u16string_view family, std::u16string_view style);

/// A point of a TrueType contour.
struct GlyphPoint {
  int x = 0, y = 0;
  bool onCurve = true;
};
struct Component {
  std::uint16_t glyph = 0;
  std::uint16_t flags = 0x0002;  // ARGS_ARE_XY_VALUES, byte arguments
  Bytes extra;                   // argument and transform bytes as written
};
struct GlyphSpec {
  std::vector<std::vector<GlyphPoint>> contours;  // a simple glyph
  std::vector<Component> components;              // a composite glyph when not empty
  Bytes raw;                                      // used as the record when not empty
  int advance = 500;
};
struct TrueTypeSpec {
  std::vector<GlyphSpec> glyphs;                   // glyph 0 first
  std::map<std::uint32_t, std::uint16_t> cmap;     // code points up to U+FFFF to glyphs
  std::vector<std::pair<std::uint32_t, std::int16_t>> kernPairs;  // (left << 16 | right, value)
  std::u16string family = u"Test Sans";
  std::u16string style = u"Regular";
  int ascent = 800, descent = -200, lineGap = 0;
};
/// A TrueType font (glyf outlines, loca format 1, cmap format 4, 1000 units per em).
[[nodiscard]] Bytes BuildTrueType(const TrueTypeSpec& spec);

struct TableLocation {
  std::size_t record = 0;  // file offset of the table record
  std::size_t offset = 0;
  std::size_t length = 0;
};
/// The first record of each tag of the face at `faceOffset`.
[[nodiscard]] std::map<std::string, TableLocation> FindTables(const Bytes& font, std::size_t faceOffset = 0);

/// Appends a fresh 'name' table naming `family`/`style` and points the face's 'name' record at it.
void Rename(Bytes& font, std::u16string_view family, std::u16string_view style);

[[nodiscard]] Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

/// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace text::testing
