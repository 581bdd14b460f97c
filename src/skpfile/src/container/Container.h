// The raw parse of a ".skp" file: header, routing, the zip container and its entries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "skpfile/ParseOptions.h"
#include "skpfile/RawParsed.h"
#include "skpfile/src/container/ZipEntries.h"

namespace skpfile {

/// Where the archive's first local-file signature lies among the first 4096 offsets.
[[nodiscard]] std::optional<std::size_t> find_zip_start(std::span<const std::uint8_t> bytes);

/// The raw parse: header test, legacy routing, the archive's materials, styles, model data
/// and units. Throws SkpParseError for the header and container errors, the entry limits and
/// a failing record; what the stages let through passes unchanged.
[[nodiscard]] RawParsed read_container(std::span<const std::uint8_t> bytes,
                                       const ParseOptions& options,
                                       const EntryLimits& limits = {});

}  // namespace skpfile
