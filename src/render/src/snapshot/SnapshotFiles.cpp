// Snapshot encoding around the codecs, the folder check and the file writes.
#include "render/SnapshotFiles.h"

#include <algorithm>

#include "platform/DurableFile.h"
#include "render/SnapshotTarget.h"

namespace render {

// Turns a snapshot target into image files and holds the steps the JPEG and PNG writers share. A
// writer checks the folder first, then reads pixels back, encodes them and hands the bytes to one
// replacing write. Each step returns an error text that is passed up unchanged, so a failure
// before the write leaves the destination untouched. The alpha division works in place on RGBA
// bytes.
void UnpremultiplyAlpha(std::span<std::uint8_t> pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned a = pixels[i + 3];
    // Zero alpha would divide by zero, and full alpha changes nothing.
    if (a == 0 || a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      // Adding a / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap
      // handles colour above alpha, as 200 at alpha 100 gives 510.
      pixels[i + c] = static_cast<std::uint8_t>(std::min(255u, (pixels[i + c] * 255u + a / 2) / a));
    }
  }
}

std::expected<void, std::string> CheckSnapshotDirectory(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  // A bare file name has no parent and means the working directory.
  if (parent.empty()) return {};
  std::error_code error;
  if (std::filesystem::is_directory(parent, error)) return {};
  return std::unexpected("snapshot parent directory does not exist: " + parent.string());
}

std::expected<void, std::string> WriteSnapshotFile(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes, std::string_view kind) {
  if (!platform::ReplaceFileContents(path, bytes)) {
    return std::unexpected("could not write " + std::string(kind) + " file '" + path.string() + "'");
  }
  return {};
}

std::expected<void, std::string> WriteJpegSnapshot(const SnapshotTarget& target, const std::filesystem::path& path,
                                                   std::int32_t quality) {
  if (auto folder = CheckSnapshotDirectory(path); !folder) return folder;
  auto pixels = ReadSnapshotPixels(target);
  if (!pixels) return std::unexpected(pixels.error());
  const auto [width, height] = target.Size();
  auto jpeg = EncodeSnapshotJpeg(*pixels, width, height, quality);
  if (!jpeg) return std::unexpected(jpeg.error());
  return WriteSnapshotFile(path, *jpeg, "JPEG");
}

}  // namespace render
