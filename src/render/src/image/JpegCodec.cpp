// JPEG through libjpeg-turbo. Its errors leave by longjmp, so each setjmp sits in a function
// of its own whose locals are all trivial; what lives across the jump belongs to the caller.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

#include "render/src/image/Codecs.h"

namespace drawing::detail {
namespace {

/// Progressive files may hold any number of scans, each a full pass over the image; past
/// this many the file is refused rather than decoded for minutes.
constexpr int kMaxJpegScans = 500;

struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
  /// The data ended before the image did: libjpeg fills the rest with grey and warns.
  bool truncated = false;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  std::longjmp(errors->jump, 1);
}

/// Warnings are silent; the one for missing data is remembered.
void NoteWarning(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level == -1 && errors->manager.msg_code == JWRN_JPEG_EOF) errors->truncated = true;
}

void LimitScans(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->is_decompressor && d->input_scan_number > kMaxJpegScans) {
    d->err->msg_code = JERR_UNKNOWN_MARKER;  // any error code: the jump is all that matters
    d->err->error_exit(info);
  }
}

class JpegReader {
 public:
  explicit JpegReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    info_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = &JumpOnError;
    errors_.manager.emit_message = &NoteWarning;
    progress_.progress_monitor = &LimitScans;
  }
  ~JpegReader() {
    if (created_) jpeg_destroy_decompress(&info_);
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  std::span<const std::uint8_t> bytes_;
  jpeg_decompress_struct info_{};
  JpegErrors errors_;
  jpeg_progress_mgr progress_{};
  bool created_ = false;
  ImageSize size_;
  /// The decoder's rows: RGBA, or CMYK for four-channel files.
  std::vector<std::uint8_t>* pixels_ = nullptr;
};

bool ReadHeader(JpegReader& r) {
  if (setjmp(r.errors_.jump)) return false;
  jpeg_create_decompress(&r.info_);
  r.created_ = true;
  r.info_.progress = &r.progress_;
  jpeg_mem_src(&r.info_, r.bytes_.data(), static_cast<unsigned long>(r.bytes_.size()));
  if (jpeg_read_header(&r.info_, TRUE) != JPEG_HEADER_OK) return false;
  r.size_ = {r.info_.image_width, r.info_.image_height};
  return true;
}

bool IsFourChannel(const JpegReader& r) {
  return r.info_.jpeg_color_space == JCS_CMYK || r.info_.jpeg_color_space == JCS_YCCK;
}

bool ReadPixels(JpegReader& r) {
  if (setjmp(r.errors_.jump)) return false;
  r.info_.out_color_space = IsFourChannel(r) ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&r.info_);
  if (r.info_.output_components != 4 || r.info_.output_width != r.size_.width ||
      r.info_.output_height != r.size_.height) {
    return false;
  }
  const std::size_t stride = std::size_t{r.size_.width} * 4;
  while (r.info_.output_scanline < r.info_.output_height) {
    JSAMPROW row = r.pixels_->data() + std::size_t{r.info_.output_scanline} * stride;
    jpeg_read_scanlines(&r.info_, &row, 1);
  }
  jpeg_finish_decompress(&r.info_);
  return !r.errors_.truncated;
}

/// Four-channel files store inverted CMYK (as the common writers do): red is C · K / 255.
void CmykToRgba(std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned k = pixels[i + 3];
    for (std::size_t c = 0; c < 3; ++c) pixels[i + c] = static_cast<std::uint8_t>((pixels[i + c] * k + 127) / 255);
    pixels[i + 3] = 0xFF;
  }
}

}  // namespace

std::optional<ImageSize> ReadJpegSize(std::span<const std::uint8_t> bytes) {
  JpegReader reader(bytes);
  if (!ReadHeader(reader)) return std::nullopt;
  return reader.size_;
}

std::expected<ImageBitmap, image::DecodeError> DecodeJpeg(std::span<const std::uint8_t> bytes) {
  JpegReader reader(bytes);
  if (!ReadHeader(reader)) return std::unexpected(image::DecodeError::Unrecognised);
  if (!IsWithinSizeLimits(reader.size_)) return std::unexpected(image::DecodeError::TooLarge);

  ImageBitmap bitmap{reader.size_.width, reader.size_.height, {}};
  bitmap.pixels.resize(std::size_t{bitmap.width} * bitmap.height * 4);
  reader.pixels_ = &bitmap.pixels;
  if (!ReadPixels(reader)) return std::unexpected(image::DecodeError::DecodeFailed);
  if (IsFourChannel(reader)) CmykToRgba(bitmap.pixels);
  return bitmap;
}

}  // namespace drawing::detail
