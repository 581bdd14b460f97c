// Parsing the bytes of a ".skp" file: the raw parse, the assembly of the parsed model, and
// the two together.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "skpfile/ParseError.h"
#include "skpfile/ParseOptions.h"
#include "skpfile/RawParsed.h"
#include "skpfile/SkpModel.h"

namespace skpfile {

/// The parsed model of a whole file, zip-based or legacy. A failure is the parse error with
/// its stage and context; any other failure inside the reader arrives as a parse error with
/// that failure's text and as its cause. Memory and work are bounded by the file's size and
/// the entry limits (at most 2147483648 unpacked bytes per parse).
[[nodiscard]] std::expected<SkpModel, SkpParseError> parse(std::span<const std::uint8_t> bytes,
                                                          const ParseOptions& options = {});

/// The raw parse alone, with the same failures.
[[nodiscard]] std::expected<RawParsed, SkpParseError> parse_raw(
    std::span<const std::uint8_t> bytes, const ParseOptions& options = {});

/// The parsed model from a raw parse, which it consumes. Layer ids of faces and instances
/// become names (a text that reads as no number is kept and logged as a warning), colours
/// are clamped to 0..255, and material ids are indexed. Cannot fail short of memory.
[[nodiscard]] SkpModel build_model(RawParsed&& raw, const ParseOptions& options = {});

/// One drawing context of the parsed model from a raw definition, whose contents it moves.
[[nodiscard]] SkpDefinition build_definition(std::int64_t id, RawDefinition& raw);

}  // namespace skpfile
