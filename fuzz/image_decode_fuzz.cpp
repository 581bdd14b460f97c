// Fuzz entry point: image decoding over arbitrary bytes. A decoded image must be well formed
// and within the size limits, agree with the probe, and survive a PNG round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "render/ImageCodec.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "image_decode_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto probed = drawing::ProbeImageSize(bytes);
  const auto decoded = drawing::DecodeImage(bytes);
  if (!decoded) {
    if (decoded.error() == image::DecodeError::TooLarge &&
        (!probed || (probed->width <= drawing::kMaxImageSide && probed->height <= drawing::kMaxImageSide))) {
      Fail("TooLarge without a probed size past the limit");
    }
    return 0;
  }
  const drawing::ImageBitmap& bitmap = *decoded;
  if (!bitmap.IsWellFormed()) Fail("a decoded image is not well formed");
  if (bitmap.width > drawing::kMaxImageSide || bitmap.height > drawing::kMaxImageSide) Fail("past the size limit");
  if (!probed || probed->width != bitmap.width || probed->height != bitmap.height) Fail("the probe disagrees");
  const auto png = drawing::EncodePng(bitmap);
  if (!png) Fail("a decoded image could not be encoded");
  const auto again = drawing::DecodeImage(*png);
  if (!again || *again != bitmap) Fail("the PNG round trip changed the pixels");
  return 0;
}
