// Reading font files as the catalog sees them: the face probe and the 'name' table reader.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace text {

/// Family and style of one face, UTF-8 and trimmed. The family is never empty; the style is
/// "Regular" when the table names none.
struct FontNames {
  std::string family;
  std::string style;
  friend bool operator==(const FontNames&, const FontNames&) = default;
};

/// Exactly `count` bytes at `offset` of `in`, or nothing when the stream cannot give them
/// (also a read past the end). Clears the stream's error state first. Memory grows only with
/// the bytes actually read, so a wrong count never reserves more than the stream holds.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadFileRange(std::istream& in,
                                                                     std::uint64_t offset,
                                                                     std::uint64_t count);

/// The usable faces of a font file or collection, in face-index order, with their names.
/// `fileSize` is the size the file system reports; no table may reach past it. Faces that
/// fail (bad header, missing tables, unreadable or unnamed 'name' table, a family starting
/// with '.') are left out; reads are bounded by the header, directory and one 'name' table.
[[nodiscard]] std::vector<std::pair<std::uint32_t, FontNames>> ProbeFontFaces(std::istream& in,
                                                                              std::uint64_t fileSize);

/// Family and style from the bytes of a 'name' table, or nothing when it names no family.
[[nodiscard]] std::optional<FontNames> ReadFontNames(std::span<const std::uint8_t> table);

/// Appends the UTF-8 form (one to four bytes) of `codePoint` to `out`.
void AppendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace text
