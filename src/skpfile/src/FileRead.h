// Reading a ".skp" file into memory, with the reader's own checks and messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace skpfile {

/// The whole file. Throws std::filesystem::filesystem_error ("File not found", or from
/// `absolute`), std::invalid_argument "Expected a .skp file, got: " + extension, and
/// std::runtime_error "Cannot open: ", "Cannot determine file size", "Cannot read: ".
[[nodiscard]] std::vector<std::uint8_t> read_skp_file(const std::filesystem::path& path);

}  // namespace skpfile
