// The reader of legacy ".skp" files (class archives of major versions below 21).
#pragma once

#include <cstdint>
#include <span>

#include "skpfile/ParseOptions.h"
#include "skpfile/RawParsed.h"

namespace skpfile {

/// The raw parse of a legacy file. Throws SkpParseError "legacy .skp parse failed" (stage
/// legacy_walk) with the walk's own failure as its cause.
[[nodiscard]] RawParsed parse_legacy(std::span<const std::uint8_t> bytes,
                                     const ParseOptions& options);

}  // namespace skpfile
