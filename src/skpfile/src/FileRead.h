// Reading a ".skp" file into memory, with the reader's own checks and messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace skpfile {

/// The path names a folder, a pipe or a device: its message says which, naming the path.
class NotAFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The whole file. Throws std::filesystem::filesystem_error ("File not found", or from
/// `absolute`), std::invalid_argument "Expected a .skp file, got: " + extension, and
/// NotAFileError "'<path>' is a folder" or "'<path>' is not a regular file", and
/// std::runtime_error "Cannot open: ", "Cannot read: ". A pipe or a device is refused
/// without waiting and without being read.
[[nodiscard]] std::vector<std::uint8_t> read_skp_file(const std::filesystem::path& path);

}  // namespace skpfile
