// The reader of legacy ".skp" files (class archives of major versions below 21).
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "skpfile/ParseError.h"
#include "skpfile/ParseOptions.h"
#include "skpfile/RawParsed.h"

namespace skpfile {

/// The raw parse of a legacy file, or the SkpParseError "legacy .skp parse failed: <reason>"
/// (stage legacy_walk) with the walk's own failure as its cause: std::out_of_range for a
/// read past the end, else std::runtime_error.
[[nodiscard]] std::expected<RawParsed, SkpParseError> read_legacy(std::span<const std::uint8_t> bytes,
                                                                  const ParseOptions& options);

/// read_legacy for the container's reader, whose failures are exceptions: throws the error.
[[nodiscard]] RawParsed parse_legacy(std::span<const std::uint8_t> bytes, const ParseOptions& options);

}  // namespace skpfile
