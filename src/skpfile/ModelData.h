// Reading the model data ("model.dat") of a zip-based ".skp" file into the raw parse record.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "skpfile/ParseError.h"
#include "skpfile/ParseOptions.h"
#include "skpfile/RawParsed.h"

namespace skpfile {

/// The whole walk over one model data buffer: records, scans, style selection, pages,
/// dimensions and the default layer. A failed record gives the parse error with its stage,
/// record number, tag and offset; no input exhausts the stack, and work and memory grow
/// with the input.
[[nodiscard]] std::expected<RawParsed, SkpParseError> read_model_data(
    const std::vector<std::uint8_t>& bytes, const ParseOptions& options = {});

}  // namespace skpfile
