// Checks shared by the face validation files (private to the text layer).
#pragma once

#include <cstdint>
#include <optional>

#include "text/src/BigEndian.h"

namespace text::detail {

// CffValidation.cpp
/// The 'CFF ' header and its Name, Top DICT, String and Global Subr INDEXes, for the table at
/// `offset` of `length` bytes within the file.
[[nodiscard]] bool CheckCffHeader(Bytes file, std::uint64_t offset, std::uint64_t length);

// GlyfValidation.cpp
struct GlyfTables {
  std::uint64_t locaOffset = 0, locaLength = 0;
  std::uint64_t glyfOffset = 0, glyfLength = 0;
  std::uint16_t indexToLocFormat = 0;
  std::uint32_t numGlyphs = 0;
};
/// Every 'loca' entry, every glyph record and the nesting of composite glyphs.
[[nodiscard]] bool CheckGlyphs(Bytes file, const GlyfTables& tables);

// CmapValidation.cpp
/// The encoding records and the subtables that stb_truetype can look glyphs up in.
[[nodiscard]] bool CheckCmap(Bytes file, std::uint64_t offset, std::uint64_t length);

}  // namespace text::detail
