// Reading and replacing whole text files.
#include "document/TextFiles.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <random>
#include <span>

#include <fmt/format.h>

#include "platform/DurableFile.h"

namespace document {
namespace {

constexpr int kTemporaryNameAttempts = 32;

// Keeps the temporary names of one process apart; the random part keeps them apart from other
// processes and from leftovers of earlier runs.
std::atomic<std::uint64_t> temporaryCounter{0};

std::filesystem::path TemporarySibling(const std::filesystem::path& target,
                                       std::random_device& random) {
  std::filesystem::path name = target;
  name += fmt::format(".tmp-{}-{}", static_cast<std::uint32_t>(random()),
                      temporaryCounter.fetch_add(1));
  return name;
}

}  // namespace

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
    std::random_device random;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      const std::filesystem::path temporary = TemporarySibling(path, random);
      const auto written = platform::WriteNewFile(temporary, bytes);
      if (!written && written.error() == platform::NewFileError::Exists) continue;
      if (!written && written.error() == platform::NewFileError::CannotCreate) break;
      if (written && platform::ReplaceFile(temporary, path)) return {};
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return std::unexpected(
          fmt::format("Could not write or replace '{}'; the existing file was preserved", shown));
    }
    return std::unexpected(fmt::format("Could not create a temporary file beside '{}'", shown));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Could not write '{}': {}", shown, e.what()));
  }
}

}  // namespace document
