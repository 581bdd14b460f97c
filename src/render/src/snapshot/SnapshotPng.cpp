// Snapshot pixels as PNG through the image codecs.
#include "render/ImageCodec.h"
#include "render/SnapshotFiles.h"
#include "render/SnapshotTarget.h"

namespace render {

// Encodes RGBA pixels as PNG, either from memory, from a snapshot target or right through to a
// file. The file writer builds on the target encoder, which reads back, optionally divides by
// alpha and then calls the pixel encoder. Size checks therefore sit in one place and cover all
// three routes.
std::expected<std::vector<std::uint8_t>, std::string> EncodeSnapshotPng(std::span<const std::uint8_t> pixels,
                                                                        std::int32_t width, std::int32_t height) {
  // Signs are tested first, since a negative side would turn into a huge unsigned value in the
  // product.
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4) {
    return std::unexpected(std::string("PNG pixels do not match the image size"));
  }
  // The raw rows with their filter bytes must stay below 1 GiB.
  if ((static_cast<std::uint64_t>(width) * 4 + 1) * static_cast<std::uint64_t>(height) >= (std::uint64_t{1} << 30)) {
    // At width 16384 a row takes 65537 bytes, so 16383 rows pass and 16384 rows are refused.
    return std::unexpected(std::string("image is too large to encode as PNG"));
  }
  // The bitmap takes its own copy of the pixels, so memory briefly holds the image twice.
  drawing::ImageBitmap bitmap{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                              {pixels.begin(), pixels.end()}};
  auto png = drawing::EncodePng(bitmap);
  if (!png) return std::unexpected(std::string("could not encode snapshot as PNG"));
  return png;
}

std::expected<std::vector<std::uint8_t>, std::string> EncodeSnapshotTargetPng(const SnapshotTarget& target,
                                                                                AlphaMode alpha) {
  auto pixels = ReadSnapshotPixels(target);
  if (!pixels) return std::unexpected(pixels.error());
  // Changes only the copy just read back; the target's image keeps its values.
  if (alpha == AlphaMode::DividedByAlpha) UnpremultiplyAlpha(*pixels);
  const auto [width, height] = target.Size();
  return EncodeSnapshotPng(*pixels, width, height);
}

std::expected<void, std::string> WritePngSnapshot(const SnapshotTarget& target, const std::filesystem::path& path,
                                                  AlphaMode alpha) {
  // Checked before the readback and encoding, so a wrong folder fails without that cost.
  if (auto folder = CheckSnapshotDirectory(path); !folder) return folder;
  auto png = EncodeSnapshotTargetPng(target, alpha);
  if (!png) return std::unexpected(png.error());
  return WriteSnapshotFile(path, *png, "PNG");
}

}  // namespace render
