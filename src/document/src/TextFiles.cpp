// Reading and replacing whole text files.
#include "document/TextFiles.h"

#include <fmt/format.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <span>

#include "platform/DurableFile.h"
#include "platform/RegularFile.h"

namespace document {

// An empty string stands for a failed read as well as for an empty file, so a caller cannot tell
// the two apart from the result.
std::string ReadTextFile(const std::filesystem::path& path) {
  const auto bytes = platform::ReadRegularFile(path, std::numeric_limits<std::uint64_t>::max());
  if (!bytes) return {};  // also a folder, a pipe or a device, which are never read
  // Bytes become chars one for one: no decoding, no line-ending conversion, and zero bytes are
  // kept.
  return {bytes->begin(), bytes->end()};
}

std::expected<void, std::string> WriteTextFile(const std::filesystem::path& path, std::string_view text) {
  // Made before the try block because the handler below names the path too.
  const std::string shown = path.string();
  try {
    // A view of the caller's text, not a copy; its length comes from `size()`, so `text` needs no
    // terminator and may contain zero bytes.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const auto replaced = platform::ReplaceFileContents(path, bytes);
    if (replaced) return {};
    switch (replaced.error()) {
      case platform::ReplaceError::NoTemporary:
        return std::unexpected(fmt::format("Could not create a temporary file beside '{}'", shown));
      case platform::ReplaceError::WriteFailed:
        return std::unexpected(fmt::format("Could not write or replace '{}'; the existing file was preserved", shown));
      case platform::ReplaceError::DiskFull:
        return std::unexpected(
            fmt::format("Could not write or replace '{}' (the disk is full); the existing file was preserved", shown));
      case platform::ReplaceError::ReadOnly:
        return std::unexpected(fmt::format(
            "Could not write or replace '{}' (the folder is read-only); the existing file was preserved", shown));
    }
    // Reached only by an error value that matches none of the cases, since each of them returns.
    return std::unexpected(fmt::format("Could not write '{}'", shown));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Could not write '{}': {}", shown, e.what()));
  }
}

}  // namespace document
