// Snapshot pixels as PNG or JPEG bytes, and snapshot files written through a temporary
// sibling so that a failed write leaves the old file as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace render {

class SnapshotTarget;

/// Whether partly transparent pixels are turned from premultiplied to straight colour.
enum class AlphaMode { AsDrawn, DividedByAlpha };

/// RGBA8 rows, top first, as PNG. Fails with "PNG pixels do not match the image size",
/// "image is too large to encode as PNG" (raw rows with filter bytes of 1 GiB or more) or
/// "could not encode snapshot as PNG".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> EncodeSnapshotPng(
    std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height);

/// RGBA8 rows, top first, as a baseline JPEG of the red, green and blue channels; the
/// quality is clamped to 1..100. Fails with "JPEG pixels do not match the image size",
/// "image is too large to encode as JPEG" (a side above 65500 or 2^29 pixels or more) or
/// "could not encode snapshot as JPEG".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> EncodeSnapshotJpeg(
    std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height, std::int32_t quality);

/// Colour divided by alpha in every pixel whose alpha is neither 0 nor 255.
void UnpremultiplyAlpha(std::span<std::uint8_t> pixels);

/// Reads the target back and encodes it as PNG.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> EncodeSnapshotTargetPng(
    const SnapshotTarget& target, AlphaMode alpha);

/// Succeeds for a bare file name or an existing parent folder; otherwise "snapshot parent
/// directory does not exist: " and the folder.
[[nodiscard]] std::expected<void, std::string> CheckSnapshotDirectory(const std::filesystem::path& path);

/// Replaces `path` with `bytes` through a temporary sibling. Fails with "could not write " +
/// kind + " file '" + path + "'"; the old file is then untouched.
[[nodiscard]] std::expected<void, std::string> WriteSnapshotFile(const std::filesystem::path& path,
                                                                 std::span<const std::uint8_t> bytes,
                                                                 std::string_view kind);

/// Folder check, readback, PNG, file: the first failure stops the rest, so nothing is read
/// back when the folder is missing.
[[nodiscard]] std::expected<void, std::string> WritePngSnapshot(const SnapshotTarget& target,
                                                                const std::filesystem::path& path, AlphaMode alpha);
/// The same as JPEG; colour is never divided by alpha.
[[nodiscard]] std::expected<void, std::string> WriteJpegSnapshot(const SnapshotTarget& target,
                                                                 const std::filesystem::path& path,
                                                                 std::int32_t quality);

}  // namespace render
