// Reads a ".skp" file whole.
#include "skpfile/src/FileRead.h"

#include <limits>
#include <system_error>

#include "platform/RegularFile.h"

namespace skpfile {

namespace {

[[noreturn]] void ThrowNotAFile(const std::filesystem::path& path, bool folder) {
  const std::u8string named = path.u8string();
  const std::string shown(named.begin(), named.end());
  throw NotAFileError("'" + shown + (folder ? "' is a folder" : "' is not a regular file"));
}

}  // namespace

std::vector<std::uint8_t> read_skp_file(const std::filesystem::path& path) {
  const std::filesystem::path a = std::filesystem::absolute(path);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(a, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    throw std::filesystem::filesystem_error("File not found", a,
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
  // What the path names comes before its name: a folder or a pipe is never opened as a model.
  if (std::filesystem::is_directory(status)) ThrowNotAFile(path, true);
  if (!error && !std::filesystem::is_regular_file(status)) ThrowNotAFile(path, false);
  std::string extension = a.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension != ".skp") throw std::invalid_argument("Expected a .skp file, got: " + extension);
  // The kind is tested again on the opened file, which may have been replaced meanwhile.
  auto bytes = platform::ReadRegularFile(a, std::numeric_limits<std::uint64_t>::max());
  if (bytes) return std::move(*bytes);
  switch (bytes.error()) {
    case platform::ReadFileError::Folder:
      ThrowNotAFile(path, true);
    case platform::ReadFileError::NotRegular:
      ThrowNotAFile(path, false);
    case platform::ReadFileError::CannotOpen:
      throw std::runtime_error("Cannot open: " + a.string());
    case platform::ReadFileError::TooLarge:
    case platform::ReadFileError::ReadFailed:
      break;
  }
  throw std::runtime_error("Cannot read: " + a.string());
}

}  // namespace skpfile
