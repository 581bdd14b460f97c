// Fuzz entry over the font file checks: face validation, the CFF structure check, the face
// probe and the 'name' reader, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>

#include "text/FontReader.h"
#include "text/FontValidation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // The first faces of a collection, and one face index past any single font.
  for (std::uint32_t face = 0; face < 4; ++face) {
    if (const auto info = text::ParseFontFile(bytes, face)) {
      if (info->isCff) (void)text::CheckCffStructures(info->cffData, info->numGlyphs);
    }
  }
  (void)text::CheckCffStructures(bytes, 1);
  (void)text::CheckCffIndex(bytes, 0);
  (void)text::ReadFontNames(bytes);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  (void)text::ProbeFontFaces(in, size);
  return 0;
}
