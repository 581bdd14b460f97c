// The pages (saved scenes) of a legacy file: the page list after the root entities, and the
// fallback scan of page records by their byte pattern.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "skpfile/Pages.h"
#include "skpfile/src/legacy/Archive.h"

namespace skpfile::detail {

/// The pages behind position `end` (where the root entities ended), read with the walk's
/// tables. A page list that does not read cleanly falls back to the scan, and a failing scan
/// gives no pages.
[[nodiscard]] std::vector<RawPage> read_legacy_pages(Archive& walk, std::uint64_t end);

/// Page records found by their pattern from `start` on: names and hidden layers, no cameras.
/// None when the scan cannot go on (a header number beyond int); a candidate cut off by the
/// end of the file ends the scan with the pages found before it.
[[nodiscard]] std::vector<RawPage> scan_pages_for_layers(Archive& table, std::uint64_t start);

}  // namespace skpfile::detail
