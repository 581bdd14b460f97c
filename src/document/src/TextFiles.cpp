// Reading and replacing whole text files.
#include "document/TextFiles.h"

#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <span>

#include <fmt/format.h>

#include "platform/DurableFile.h"

namespace document {

std::string ReadTextFile(const std::filesystem::path& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return {};
    return text;
  } catch (const std::exception&) {
    return {};  // a folder or a device that fails while it is read
  }
}

std::expected<void, std::string> WriteTextFile(const std::filesystem::path& path,
                                               std::string_view text) {
  const std::string shown = path.string();
  try {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const auto replaced = platform::ReplaceFileContents(path, bytes);
    if (replaced) return {};
    switch (replaced.error()) {
      case platform::ReplaceError::NoTemporary:
        return std::unexpected(fmt::format("Could not create a temporary file beside '{}'", shown));
      case platform::ReplaceError::WriteFailed:
        return std::unexpected(
            fmt::format("Could not write or replace '{}'; the existing file was preserved", shown));
    }
    return std::unexpected(fmt::format("Could not write '{}'", shown));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Could not write '{}': {}", shown, e.what()));
  }
}

}  // namespace document
