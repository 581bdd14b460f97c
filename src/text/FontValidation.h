// Validation of an installed font face before stb_truetype reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace text {

/// What the validation learned of one face.
struct FontFileInfo {
  /// The face's 'CFF ' table within the file bytes; meaningful only when isCff is set.
  std::span<const std::uint8_t> cffData;
  /// The face has no 'glyf' table; its outlines come from 'CFF '.
  bool isCff = false;
  /// numGlyphs of the 'maxp' table (never 0).
  std::uint32_t numGlyphs = 0;
  /// The face has a 'kern' table whose first subtable's pairs lie inside the table.
  bool kernUsable = false;
};

/// Count of a CFF INDEX and whether its offsets stay inside the buffer.
struct CffIndexCheck {
  std::uint32_t count = 0;
  bool ok = false;
};

/// Range-checks face `faceIndex` of the whole file `bytes`: the table directory, the metric
/// tables, 'cmap', and either every 'glyf' record with its 'loca' entries and composite
/// nesting or the 'CFF ' header. Nothing when any check fails. Reads only inside `bytes`.
[[nodiscard]] std::optional<FontFileInfo> ParseFontFile(std::span<const std::uint8_t> bytes,
                                                        std::uint32_t faceIndex);

/// Checks the CFF structures that stb_truetype walks when it opens `cffData` (the Top DICT,
/// CharStrings with at least `numGlyphs` entries, FDArray, Private DICT and local Subrs).
[[nodiscard]] bool CheckCffStructures(std::span<const std::uint8_t> cffData, std::uint32_t numGlyphs);

/// Checks the CFF INDEX at `offset` of `buffer`.
[[nodiscard]] CffIndexCheck CheckCffIndex(std::span<const std::uint8_t> buffer, std::uint64_t offset);

}  // namespace text
