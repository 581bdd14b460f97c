// The image codec functions: format dispatch, limits, transparency, shrinking and PNG output.
#include "render/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Check.h"
#include "render/src/image/Codecs.h"

namespace drawing {
namespace detail {

// Tests the longest signature first, each behind a size check of its own, so an empty or very
// short input falls through to nullopt without a read past its end. A match says only which reader
// to try: the rest of the header is left to that reader.
std::optional<ImageFormat> DetectFormat(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) return ImageFormat::Png;
  if (bytes.size() >= sizeof kJpeg && std::memcmp(bytes.data(), kJpeg, sizeof kJpeg) == 0) return ImageFormat::Jpeg;
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ImageFormat::Bmp;
  return std::nullopt;
}

}  // namespace detail

namespace {

// ProbeImageSize and DecodeImage share this gate, so both turn away the same empty or oversized
// inputs before looking at a byte.
bool IsAcceptedByteCount(std::span<const std::uint8_t> bytes) {
  return !bytes.empty() && bytes.size() <= kMaxEncodedBytes;
}

/// The source rows (or columns) [first, last) that destination row `i` of `count` covers
/// out of `total`, with the step between samples.
struct SampleSpan {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t step = 1;
};

// Shrinking 10 rows to 4 gives the spans [0, 2), [2, 5), [5, 7) and [7, 10): they meet without
// gaps or overlaps, because each one's end is computed as the next one's start.
SampleSpan SpanOf(std::uint64_t i, std::uint64_t count, std::uint64_t total) {
  SampleSpan s;
  s.first = i * total / count;
  // At least one row is always covered, so the sample count that DownscaleToFit divides by cannot
  // be zero.
  s.last = std::max(s.first + 1, (i + 1) * total / count);
  // Bounds the work per pixel to at most 15 samples a side: a span of 15 still has step 1, a span
  // of 16 has step 2 and takes 8, and a span of 40 has step 5 and takes 8.
  s.step = std::max<std::uint64_t>(1, (s.last - s.first) / 8);
  return s;
}

}  // namespace

// Alpha is every fourth byte, starting at index 3. The scan stops at the first value below 255,
// and a bitmap without pixels counts as opaque.
bool HasTransparency(const ImageBitmap& bitmap) {
  for (std::size_t i = 3; i < bitmap.pixels.size(); i += 4) {
    if (bitmap.pixels[i] != 0xFF) return true;
  }
  return false;
}

std::optional<ImageSize> ProbeImageSize(std::span<const std::uint8_t> bytes) {
  if (!IsAcceptedByteCount(bytes)) return std::nullopt;
  const auto format = detail::DetectFormat(bytes);
  if (!format) return std::nullopt;
  switch (*format) {
    case detail::ImageFormat::Png: return detail::ReadPngSize(bytes);
    case detail::ImageFormat::Jpeg: return detail::ReadJpegSize(bytes);
    case detail::ImageFormat::Bmp: return detail::ReadBmpSize(bytes);
  }
  return std::nullopt;
}

std::expected<ImageBitmap, image::DecodeError> DecodeImage(std::span<const std::uint8_t> bytes) {
  if (!IsAcceptedByteCount(bytes)) return std::unexpected(image::DecodeError::Unrecognised);
  const auto format = detail::DetectFormat(bytes);
  if (!format) return std::unexpected(image::DecodeError::Unrecognised);
  switch (*format) {
    case detail::ImageFormat::Png: return detail::DecodePng(bytes);
    case detail::ImageFormat::Jpeg: return detail::DecodeJpeg(bytes);
    case detail::ImageFormat::Bmp: return detail::DecodeBmp(bytes);
  }
  return std::unexpected(image::DecodeError::Unrecognised);
}

ImageBitmap DownscaleToFit(const ImageBitmap& source, int maxSide) {
  const std::int64_t w = source.width;
  const std::int64_t h = source.height;
  // An image that already fits comes back at its own size: nothing is ever enlarged, and the
  // well-formed check below applies only when pixels are about to be read.
  if (w <= maxSide && h <= maxSide) return source;
  CHECK(source.IsWellFormed(), "only a well-formed image can be shrunk");
  const double s = static_cast<double>(maxSide) / static_cast<double>(std::max(w, h));
  ImageBitmap out;
  // Both sides share one scale, and neither may round down to nothing: 4000 × 1 fitted to 100 has
  // a scale of 0.025, so the height of 0.025 rounds to 0 and is raised to 1.
  out.width = static_cast<std::uint32_t>(std::max<long>(1, std::lround(static_cast<double>(w) * s)));
  out.height = static_cast<std::uint32_t>(std::max<long>(1, std::lround(static_cast<double>(h) * s)));
  out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const SampleSpan rows = SpanOf(y, out.height, source.height);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const SampleSpan columns = SpanOf(x, out.width, source.width);
      std::uint64_t sum[4] = {0, 0, 0, 0};
      std::uint64_t n = 0;
      for (std::uint64_t sy = rows.first; sy < rows.last; sy += rows.step) {
        for (std::uint64_t sx = columns.first; sx < columns.last; sx += columns.step) {
          const std::uint8_t* p = source.pixels.data() + (sy * source.width + sx) * 4;
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
          ++n;
        }
      }
      std::uint8_t* d = out.pixels.data() + (std::size_t{y} * out.width + x) * 4;
      // Adding half the count rounds to the nearest value instead of down: a sum of 5 over 2
      // samples gives (5 + 1) / 2 = 3.
      for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> EncodePng(const ImageBitmap& bitmap) {
  // The signed cast rejects zero and also sides above 0x7FFFFFFF, which turn negative.
  const bool sized = static_cast<std::int32_t>(bitmap.width) >= 1 && static_cast<std::int32_t>(bitmap.height) >= 1;
  // The width limit is WritePng's precondition: at four bytes a pixel, 0x1FFFFFFF pixels make a
  // row of 0x7FFFFFFC bytes, which still fits a signed 32-bit integer.
  if (!sized || !bitmap.IsWellFormed() || bitmap.width > 0x1FFFFFFF) {
    return std::unexpected("the image has no pixels, or not as many as its size needs");
  }
  auto png = detail::WritePng(bitmap);
  if (!png) return std::unexpected("could not encode the image as PNG");
  return png;
}

}  // namespace drawing
