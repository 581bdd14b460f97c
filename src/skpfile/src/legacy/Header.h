// The ".skp" header: magic, version text and the legacy test, and the unit text of the
// container's metadata entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace skpfile {

/// At least 4 bytes, and they are FF FE FF 0E.
[[nodiscard]] bool has_skp_magic(std::span<const std::uint8_t> bytes);

/// The version text with its braces ("{21.0.339}") from the header's UTF-16 text within
/// the first 512 bytes, or "unknown".
[[nodiscard]] std::string read_version_string(std::span<const std::uint8_t> bytes);

/// The magic is there and the version's major number is below 21. Never throws.
[[nodiscard]] bool is_legacy_container(std::span<const std::uint8_t> bytes);

/// The length-unit text of "meta/meta.dat": the payload of the first "6D00" record, looked
/// for inside the first "6400" record as long as a level has one; empty when there is none.
[[nodiscard]] std::optional<std::string> read_meta_units(std::span<const std::uint8_t> bytes);

}  // namespace skpfile
