// The major version of a legacy file from the first 96 bytes of its header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "skpfile/src/legacy/LegacyError.h"

namespace skpfile::detail {

/// The number behind the first "{" and before a "." among the header's non-zero bytes, or
/// nothing when there is none. A number beyond int is the range error "stoi argument out of
/// range".
[[nodiscard]] LegacyResult<std::optional<std::int32_t>> find_legacy_major(std::span<const std::uint8_t> bytes);

/// As find_legacy_major; none is the format error "invalid stoi argument".
[[nodiscard]] LegacyResult<std::int32_t> legacy_major(std::span<const std::uint8_t> bytes);

}  // namespace skpfile::detail
