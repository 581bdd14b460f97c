// The package digest: one SHA-256 over every file's path, a zero byte, its length and bytes.
#include <array>

#include "document/Sha256.h"
#include "scripting/PluginPackage.h"

namespace scripting {

std::string HashPluginFiles(std::span<const PackageFile> files) {
  util::Sha256 hash;
  for (const PackageFile& file : files) {
    hash.Update(file.path);
    std::array<std::uint8_t, 9> separator{};  // the zero byte, then the length little-endian
    std::uint64_t length = file.contents.size();
    for (std::size_t i = 1; i < separator.size(); ++i) {
      separator[i] = static_cast<std::uint8_t>(length & 0xFF);
      length >>= 8;
    }
    hash.Update(std::span<const std::uint8_t>(separator));
    hash.Update(file.contents);
  }
  std::array<std::uint8_t, util::Sha256::kDigestSize> digest{};
  hash.Final(digest);
  return util::ToHex(digest);
}

}  // namespace scripting
