// The major version of a legacy file from the first 96 bytes of its header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace skpfile::detail {

/// The number behind the first "{" and before a "." among the header's non-zero bytes, or
/// nothing when there is none. Throws std::out_of_range "stoi argument out of range" for a
/// number beyond int.
[[nodiscard]] std::optional<std::int32_t> find_legacy_major(std::span<const std::uint8_t> bytes);

/// As find_legacy_major; none throws std::invalid_argument "invalid stoi argument".
[[nodiscard]] std::int32_t legacy_major(std::span<const std::uint8_t> bytes);

}  // namespace skpfile::detail
