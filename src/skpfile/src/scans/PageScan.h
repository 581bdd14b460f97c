// Pages (saved scenes) of the pages record, and camera values.
#pragma once

#include <cstdint>
#include <vector>

#include "skpfile/Pages.h"
#include "skpfile/TlvNode.h"

namespace skpfile {

/// Pages in file order; null gives none. A hidden-layer item wider than 8 bytes throws
/// std::overflow_error (the caller drops every page then).
[[nodiscard]] std::vector<RawPage> scan_pages(const TlvNode* pages);

/// Defaults for every field that is missing or of the wrong size.
[[nodiscard]] RawCamera decode_camera(const std::vector<std::uint8_t>& value);

}  // namespace skpfile
