// Project file names, whole-file reads and replace-through-temporary writes.
#include "document/ProjectFile.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "document/ProjectFormat.h"
#include "platform/DurableFile.h"
#include "platform/RegularFile.h"

namespace document {
namespace {

constexpr std::string_view kProjectExtension = ".plen";
/// Files of this many bytes (0x7FFFFFFF) or more are refused.
constexpr std::uint64_t kProjectFileSizeLimit = std::uint64_t{kMaxProjectBytes} + 1;

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string ReadRefusal(platform::ReadFileError error, const std::filesystem::path& path) {
  switch (error) {
    case platform::ReadFileError::CannotOpen:
      break;
    case platform::ReadFileError::TooLarge:
      return "Project exceeds the supported file size";
    case platform::ReadFileError::ReadFailed:
      return "Could not read the complete project";
  }
  return fmt::format("Could not open project '{}'", path.string());
}

}  // namespace

bool IsProjectPath(const std::filesystem::path& path) {
  return AsciiLower(path.extension().string()) == kProjectExtension;
}

std::expected<std::filesystem::path, std::string> ValidateProjectFilename(std::filesystem::path path) {
  if (path.empty() || path.filename().empty()) {
    return std::unexpected(std::string("A project filename is required"));
  }
  if (!path.has_extension()) path += kProjectExtension;
  if (!IsProjectPath(path)) {
    return std::unexpected(std::string("Project output must use the .plen extension"));
  }
  return path;
}

std::expected<ProjectContents, std::string> ReadProjectFile(const std::filesystem::path& path) {
  auto bytes = platform::ReadRegularFile(path, kProjectFileSizeLimit);
  if (!bytes) return std::unexpected(ReadRefusal(bytes.error(), path));
  return ReadProject(*bytes);
}

std::expected<void, std::string> WriteProjectFile(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes) {
  auto validated = ValidateProjectFilename(target);
  if (!validated) return std::unexpected(std::move(validated.error()));
  try {
    const auto replaced = platform::ReplaceFileContents(*validated, bytes);
    if (replaced) return {};
    switch (replaced.error()) {
      case platform::ReplaceError::NoTemporary:
        return std::unexpected(std::string("Could not create a temporary file beside the project"));
      case platform::ReplaceError::WriteFailed:
        break;
    }
    return std::unexpected(
        std::string("Could not write or replace project; the existing file was preserved"));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Could not create a project temporary file: {}", e.what()));
  }
}

}  // namespace document
