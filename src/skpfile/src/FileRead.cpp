// Reads a ".skp" file whole.
#include "skpfile/src/FileRead.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace skpfile {

std::vector<std::uint8_t> read_skp_file(const std::filesystem::path& path) {
  const std::filesystem::path a = std::filesystem::absolute(path);
  if (!std::filesystem::exists(a)) {
    throw std::filesystem::filesystem_error("File not found", a,
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
  std::string extension = a.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension != ".skp") throw std::invalid_argument("Expected a .skp file, got: " + extension);
  std::ifstream file(a, std::ios::binary | std::ios::ate);
  if (!file) throw std::runtime_error("Cannot open: " + a.string());
  const std::streamoff size = file.tellg();
  if (size < 0) throw std::runtime_error("Cannot determine file size");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!file && size != 0) throw std::runtime_error("Cannot read: " + a.string());
  return bytes;
}

}  // namespace skpfile
